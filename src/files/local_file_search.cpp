#include "files/local_file_search.h"

#include <cstdio>
#include <functional>
#include <utility>

#include <sqlite3.h>

#include "search/search_ways.h"

namespace teroa::files {
namespace {

constexpr const char* phrase_failed_line = "local file FTS search failed; falling back to LIKE: ";
constexpr const char* content_failed_line =
    "local file content LIKE search failed; falling back to file name/path: ";

// While a search reads beside the shared connection, its lines are kept here and written only
// when its answer is the one given (see search_beside).
thread_local std::string* held_reports = nullptr;

void report(const char* line, const std::string& error) {
    if (held_reports != nullptr) {
        *held_reports += std::string(line) + error + "\n";
        return;
    }
    std::fprintf(stderr, "%s%s\n", line, error.c_str());
}

// The engine's files as the command answers them.
std::vector<LocalFileSearchItem> items_of(std::vector<search::FoundFile> found) {
    std::vector<LocalFileSearchItem> items;
    items.reserve(found.size());
    for (search::FoundFile& file : found)
        items.push_back(LocalFileSearchItem{std::move(file.local_file_id), std::move(file.matched_text),
                                            std::move(file.name), std::move(file.path),
                                            std::move(file.updated_at)});
    return items;
}

std::function<void()>& after_read_beside_hook() {
    static std::function<void()> hook;
    return hook;
}

// The search on a reader beside the shared connection, whose lock is not held meanwhile: none
// when the reader fails, the search fails, or anything was committed while it read (the readers
// may then have read different states), and the caller searches again under the lock. With no
// transaction open on the shared connection, a reader sees what it sees, and the answer is the
// one it would give.
std::optional<std::vector<LocalFileSearchItem>> search_beside(store::ReaderPool& readers,
                                                              const LocalFileSearchInput& input,
                                                              int like_pattern_limit) {
    std::optional<std::vector<LocalFileSearchItem>> found;
    std::string reports;
    const Status read = readers.read_alone([&](sqlite::Connection& reader) -> Status {
        // The shared connection's limit decides which queries are refused and which ways run.
        sqlite3_limit(reader.handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, like_pattern_limit);
        TEROA_TRY(const std::int64_t before, store::data_version(reader));
        held_reports = &reports;
        Result<std::vector<LocalFileSearchItem>> items = search_file_index(reader, input, &readers);
        held_reports = nullptr;
        if (const std::function<void()>& hook = after_read_beside_hook()) hook();
        TEROA_TRY(const std::int64_t after, store::data_version(reader));
        if (items.ok() && after == before) found = std::move(*items);
        return {};
    });
    if (read.ok() && found.has_value()) std::fputs(reports.c_str(), stderr);
    return found;
}

}  // namespace

void set_after_read_beside_for_test(std::function<void()> hook) {
    after_read_beside_hook() = std::move(hook);
}

Result<std::vector<LocalFileSearchItem>> search_file_index(sqlite::Connection& db,
                                                           const LocalFileSearchInput& input,
                                                           store::ReaderPool* readers) {
    TEROA_TRY(search::SearchQuery query, search::prepare_search_query(db, input.query, input.limit));
    if (query.matches_nothing) return std::vector<LocalFileSearchItem>{};
    if (!query.text.empty()) {
        Result<search::PhraseFound> phrase = search::phrase_way(db, query, readers);
        if (!phrase.ok()) {
            report(phrase_failed_line, phrase.error());
        } else if (!phrase->files.empty()) {
            return items_of(std::move(phrase->files));
        } else if (phrase->rules_out_content) {
            query.content_can_match = false;
        }
        Result<std::vector<search::FoundFile>> content = search::content_way(db, query);
        if (!content.ok()) {
            report(content_failed_line, content.error());
        } else if (!content->empty()) {
            return items_of(std::move(*content));
        }
    }
    TEROA_TRY(std::vector<search::FoundFile> named, search::name_way(db, query));
    return items_of(std::move(named));
}

Result<LocalFileSearchResult> search_local_files(store::LocalDbState& state,
                                                 const LocalFileSearchInput& input) {
    int like_pattern_limit = 0;
    {
        TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
        // What is uncommitted here only this connection sees: the search reads on it.
        if (lock->in_transaction()) {
            TEROA_TRY(std::vector<LocalFileSearchItem> items,
                      search_file_index(*lock, input, &state.readers()));
            return LocalFileSearchResult{std::move(items)};
        }
        like_pattern_limit = lock->like_pattern_limit();
    }
    if (std::optional<std::vector<LocalFileSearchItem>> items =
            search_beside(state.readers(), input, like_pattern_limit))
        return LocalFileSearchResult{std::move(*items)};
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    // The lock stays held while the readers work: the program's commands commit nothing meanwhile.
    TEROA_TRY(std::vector<LocalFileSearchItem> items, search_file_index(*lock, input, &state.readers()));
    return LocalFileSearchResult{std::move(items)};
}

}  // namespace teroa::files
