#include "files/local_file_search.h"

#include <algorithm>
#include <cstdio>

#include "core/time.h"
#include "core/unicode.h"
#include "text/text_helpers.h"

namespace teroa::files {
namespace {

constexpr std::size_t matched_line_chars = 180;

// Reads rows of id, file_name, local_path, updated_at and one more column that `matched`
// turns into the item's matched text.
template <class Matched>
Result<std::vector<LocalFileSearchItem>> read_items(sqlite::Statement& query, Matched matched) {
    std::vector<LocalFileSearchItem> items;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return items;
        LocalFileSearchItem item;
        TEROA_TRY(item.local_file_id, query.text(0));
        TEROA_TRY(item.name, query.text(1));
        TEROA_TRY(item.path, query.text(2));
        TEROA_TRY(const std::int64_t updated, query.integer(3));
        item.updated_at = unix_millis_to_rfc3339(updated);
        TEROA_TRY(item.matched_text, matched(query));
        items.push_back(std::move(item));
    }
}

Result<std::vector<LocalFileSearchItem>> phrase_search(sqlite::Connection& db, std::string_view q,
                                                       std::int64_t limit) {
    TEROA_TRY(sqlite::Statement query,
              db.prepare("SELECT f.id, f.file_name, f.local_path, f.updated_at, "
                         "snippet(local_file_fts, 2, '[', ']', '...', 12) "
                         "FROM local_file_fts JOIN local_files f ON f.id = local_file_fts.local_file_id "
                         "WHERE local_file_fts MATCH ?1 ORDER BY rank, f.updated_at DESC LIMIT ?2"));
    TEROA_CHECK(query.bind_all(fts_phrase(q), limit));
    return read_items(query, [](const sqlite::Statement& row) -> Result<std::optional<std::string>> {
        TEROA_TRY(std::optional<std::string> snippet, row.optional_text(4));
        if (snippet.has_value() && unicode::is_blank(*snippet)) snippet.reset();
        return snippet;
    });
}

Result<std::vector<LocalFileSearchItem>> content_search(sqlite::Connection& db, std::string_view q,
                                                        std::int64_t limit) {
    TEROA_TRY(sqlite::Statement query,
              db.prepare("SELECT f.id, f.file_name, f.local_path, f.updated_at, local_file_fts.content "
                         "FROM local_file_fts JOIN local_files f ON f.id = local_file_fts.local_file_id "
                         "WHERE local_file_fts.content LIKE ?1 ORDER BY f.updated_at DESC LIMIT ?2"));
    // Not escaped: "%" and "_" in a query act as wildcards.
    TEROA_CHECK(query.bind_all("%" + std::string(q) + "%", limit));
    const std::string needle = unicode::to_lower(q);
    return read_items(query, [&needle](const sqlite::Statement& row) -> Result<std::optional<std::string>> {
        TEROA_TRY(const std::optional<std::string> content, row.optional_text(4));
        if (!content.has_value()) return std::optional<std::string>{};
        return matched_line(*content, needle);
    });
}

Result<std::vector<LocalFileSearchItem>> name_search(sqlite::Connection& db, std::string_view q,
                                                     std::int64_t limit) {
    const bool path_like =
        q.find_first_of("/\\") != std::string_view::npos || (!q.empty() && q.front() == '~');
    TEROA_TRY(
        sqlite::Statement query,
        db.prepare(path_like
                       ? "SELECT id, file_name, local_path, updated_at FROM local_files "
                         "WHERE file_name LIKE ?1 OR local_path LIKE ?1 ORDER BY updated_at DESC LIMIT ?2"
                       : "SELECT id, file_name, local_path, updated_at FROM local_files "
                         "WHERE file_name LIKE ?1 ORDER BY updated_at DESC LIMIT ?2"));
    TEROA_CHECK(query.bind_all("%" + std::string(q) + "%", limit));
    return read_items(query, [](const sqlite::Statement&) -> Result<std::optional<std::string>> {
        return std::optional<std::string>{};
    });
}

}  // namespace

std::string fts_phrase(std::string_view query) {
    std::string phrase = "\"";
    for (const char c : query) {
        if (c == '"') phrase.push_back('"');
        phrase.push_back(c);
    }
    phrase.push_back('"');
    return phrase;
}

std::optional<std::string> matched_line(std::string_view content, std::string_view needle) {
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r' && end < content.size()) line.remove_suffix(1);
        if (unicode::to_lower(line).find(needle) != std::string::npos) {
            std::string cut = text::truncate_chars(unicode::trim(line), matched_line_chars);
            if (unicode::is_blank(cut)) return std::nullopt;
            return cut;
        }
        pos = end + 1;
    }
    return std::nullopt;
}

Result<std::vector<LocalFileSearchItem>> search_file_index(sqlite::Connection& db,
                                                           const LocalFileSearchInput& input) {
    const std::int64_t limit = input.limit.has_value()
                                   ? std::clamp<std::int64_t>(*input.limit, 1, max_search_limit)
                                   : default_search_limit;
    const std::string_view q = unicode::trim(input.query);
    if (!q.empty()) {
        Result<std::vector<LocalFileSearchItem>> phrase = phrase_search(db, q, limit);
        if (!phrase.ok()) {
            std::fprintf(stderr, "local file FTS search failed; falling back to LIKE: %s\n",
                         phrase.error().c_str());
        } else if (!phrase->empty()) {
            return phrase;
        }
        Result<std::vector<LocalFileSearchItem>> content = content_search(db, q, limit);
        if (!content.ok()) {
            std::fprintf(stderr,
                         "local file content LIKE search failed; falling back to file name/path: %s\n",
                         content.error().c_str());
        } else if (!content->empty()) {
            return content;
        }
    }
    return name_search(db, q, limit);
}

Result<LocalFileSearchResult> search_local_files(store::LocalDbState& state,
                                                 const LocalFileSearchInput& input) {
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    TEROA_TRY(std::vector<LocalFileSearchItem> items, search_file_index(*lock, input));
    return LocalFileSearchResult{std::move(items)};
}

}  // namespace teroa::files
