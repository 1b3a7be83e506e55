#include "search/search_ways.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "core/unicode.h"
#include "search/linear_search.h"
#include "search/pattern_grams.h"
#include "search/phrase_scan.h"
#include "search/search_query.h"
#include "search/way_rows.h"

namespace teroa::search {
namespace {

// Candidates of the side index in the content way's order, each confirmed by the same LIKE. A
// text shorter in bytes than the pattern's characters other than "%" cannot hold it.
constexpr const char* gram_candidates_sql =
    "SELECT k.fts_rowid, f.id, f.file_name, f.local_path, f.updated_at "
    "FROM local_file_search_grams g JOIN local_file_search_keys k ON k.fts_rowid = g.rowid "
    "JOIN local_files f ON f.id = k.local_file_id "
    "WHERE local_file_search_grams MATCH ?1 AND k.text_bytes >= ?2 ORDER BY f.updated_at DESC, k.fts_rowid";
constexpr const char* all_candidates_sql =
    "SELECT k.fts_rowid, f.id, f.file_name, f.local_path, f.updated_at "
    "FROM local_file_search_keys k JOIN local_files f ON f.id = k.local_file_id "
    "WHERE k.text_bytes >= ?2 ORDER BY f.updated_at DESC, k.fts_rowid";
constexpr const char* confirm_sql = "SELECT content FROM local_file_fts WHERE rowid = ?1 AND content LIKE ?2";

std::optional<std::string> line_of(const std::optional<std::string>& content, std::string_view needle) {
    if (!content.has_value()) return std::nullopt;
    return matched_line(*content, needle);
}

Result<std::vector<FoundFile>> plain_content_search(sqlite::Connection& db, std::string_view q,
                                                    std::int64_t limit) {
    TEROA_TRY(sqlite::Statement query, db.prepare(content_rows_sql));
    TEROA_TRY(sqlite::Statement contents, db.prepare(content_sql));
    // Not escaped: "%" and "_" in a query act as wildcards.
    TEROA_CHECK(query.bind_all(like_pattern(q), limit));
    TEROA_TRY(std::vector<Row> rows, read_rows(query));
    const std::string needle = unicode::to_lower(q);
    std::vector<FoundFile> items;
    items.reserve(rows.size());
    for (Row& row : rows) {
        TEROA_TRY(std::optional<std::optional<std::string>> content, column_for(contents, row.fts_rowid));
        if (content.has_value()) row.file.matched_text = line_of(*content, needle);
        items.push_back(std::move(row.file));
    }
    return items;
}

// Whether the text of a full-text row holds q as the content LIKE tests it, read as the database
// gives it to LIKE (NULL or no row: no). The database's own LIKE would cost the text's length
// times the pattern's for a long run of "_" parts.
Result<bool> holds_pattern(sqlite::Statement& contents, std::int64_t rowid, std::string_view q) {
    TEROA_CHECK(contents.reset());
    TEROA_CHECK(contents.bind(1, rowid));
    TEROA_TRY(const bool found, contents.step());
    if (!found || sqlite3_column_type(contents.handle(), 0) == SQLITE_NULL) return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(contents.handle(), 0));
    if (text == nullptr) return fail("out of memory");
    return like_contains(
        std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(contents.handle(), 0))), q);
}

// The content way through the side index, for patterns whose literal runs are all shorter than a
// trigram (the full-text table would read every text). None when the side index is not there.
Result<std::optional<std::vector<FoundFile>>> gram_content_search(sqlite::Connection& db, std::string_view q,
                                                                  std::int64_t limit) {
    using Found = std::optional<std::vector<FoundFile>>;
    // The plain statement is prepared (not run) so that a missing table fails the way as it would.
    TEROA_CHECK(db.prepare(content_rows_sql));
    // Prepared for the same reason; the LIKE itself runs on the text as read (see holds_pattern).
    TEROA_CHECK(db.prepare(confirm_sql));
    TEROA_TRY(sqlite::Statement contents, prepare_contents(db));
    const std::string pattern = like_pattern(q);
    const PatternGrams grams = pattern_grams(pattern);
    Result<sqlite::Statement> candidates =
        db.prepare(grams.terms.empty() ? all_candidates_sql : gram_candidates_sql);
    if (!candidates.ok()) return Found{};
    const auto percent = static_cast<std::int64_t>(std::count(q.begin(), q.end(), '%'));
    TEROA_CHECK(candidates->bind(2, static_cast<std::int64_t>(least_characters(q)) - percent));
    if (!grams.terms.empty()) {
        std::string match;
        for (const std::string& term : grams.terms) {
            if (!match.empty()) match += " AND ";
            match += "\"" + term + "\"";
        }
        TEROA_CHECK(candidates->bind(1, match));
    }
    const std::string needle = unicode::to_lower(q);
    std::vector<FoundFile> items;
    while (static_cast<std::int64_t>(items.size()) < limit) {
        TEROA_TRY(const bool found, candidates->step());
        if (!found) break;
        TEROA_TRY(Row row, read_row(*candidates));
        TEROA_TRY(const bool holds, holds_pattern(contents, row.fts_rowid, q));
        if (!holds) continue;
        TEROA_TRY(std::optional<std::optional<std::string>> content, column_for(contents, row.fts_rowid));
        if (!content.has_value()) continue;
        row.file.matched_text = line_of(*content, needle);
        items.push_back(std::move(row.file));
    }
    return Found{std::move(items)};
}

// The literal runs of a pattern, between its wildcards.
std::vector<std::string_view> literal_runs(std::string_view q) {
    std::vector<std::string_view> runs;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= q.size(); ++i) {
        if (i < q.size() && q[i] != '%' && q[i] != '_') continue;
        if (i > start) runs.push_back(q.substr(start, i - start));
        start = i + 1;
    }
    return runs;
}

// Whether the full-text table's narrowing of a LIKE would read too much: it makes a phrase of
// every literal run of three or more characters and follows each trigram of each on its own.
bool content_wants_scan(std::string_view q) {
    std::size_t trigrams = 0;
    for (const std::string_view run : literal_runs(q)) {
        if (phrase_wants_scan(run)) return true;
        const std::size_t chars = least_characters(run);
        trigrams += chars > 2 ? chars - 2 : 0;
    }
    return trigrams > 64;
}

// Candidates of the content way in its order: rows that hold a few distinct trigrams of the
// pattern's longest literal run, which every row whose content holds the pattern does.
constexpr const char* content_candidates_sql =
    "SELECT local_file_fts.rowid, f.id, f.file_name, f.local_path, f.updated_at "
    "FROM local_file_fts JOIN local_files f ON f.id = local_file_fts.local_file_id "
    "WHERE local_file_fts MATCH ?1 ORDER BY f.updated_at DESC, local_file_fts.rowid";
// The same rows with the file id taken from the side index, without loading each row's content.
constexpr const char* content_candidates_by_keys_sql =
    "SELECT local_file_fts.rowid, f.id, f.file_name, f.local_path, f.updated_at "
    "FROM local_file_fts JOIN local_file_search_keys k ON k.fts_rowid = local_file_fts.rowid "
    "JOIN local_files f ON f.id = k.local_file_id "
    "WHERE local_file_fts MATCH ?1 ORDER BY f.updated_at DESC, local_file_fts.rowid";

// The content of a full-text row, read as column_for reads it, when it holds q as the content
// LIKE tests it; none when it does not or there is none. Valid UTF-8 text, as nearly every
// content is, is tested where the database holds it and copied only when it matches (a text of
// megabytes would be copied for each candidate); anything else goes through column_for, whose
// answer or error it then is.
Result<std::optional<std::string>> matching_content(sqlite::Statement& contents, std::int64_t rowid,
                                                    std::string_view q) {
    TEROA_CHECK(contents.reset());
    TEROA_CHECK(contents.bind(1, rowid));
    TEROA_TRY(const bool found, contents.step());
    if (!found) return std::optional<std::string>{};
    if (contents.column_count() > 0 && sqlite3_column_type(contents.handle(), 0) == SQLITE_TEXT) {
        if (const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(contents.handle(), 0))) {
            const std::string_view text(bytes,
                                        static_cast<std::size_t>(sqlite3_column_bytes(contents.handle(), 0)));
            if (unicode::is_valid_utf8(text)) {
                if (!like_contains(text, q)) return std::optional<std::string>{};
                return std::optional<std::string>{std::string(text)};
            }
        }
    }
    TEROA_TRY(std::optional<std::optional<std::string>> content, column_for(contents, rowid));
    if (!content.has_value() || !content->has_value() || !like_contains(**content, q))
        return std::optional<std::string>{};
    return std::move(*content);
}

// The content way for a pattern whose literal runs the full-text table narrows badly: the
// candidates come from a few distinct trigrams, and each is confirmed by a LIKE whose cost grows
// with the text's length, not with its product with the pattern's.
Result<std::vector<FoundFile>> scanned_content_search(sqlite::Connection& db, std::string_view q,
                                                      std::int64_t limit) {
    // Prepared (not run) so that a missing table fails the way as it would.
    TEROA_CHECK(db.prepare(content_rows_sql));
    TEROA_TRY(sqlite::Statement contents, prepare_contents(db));
    std::string_view longest;
    for (const std::string_view run : literal_runs(q))
        if (least_characters(run) > least_characters(longest)) longest = run;
    constexpr std::size_t candidate_trigrams = 8;
    // In any column: the LIKE confirms the content, and limiting the trigrams to one column makes
    // the index filter every place of a trigram that stands millions of times in one text.
    const std::string match = phrase_candidates_query(longest, candidate_trigrams);
    if (match.empty()) return plain_content_search(db, q, limit);
    Result<sqlite::Statement> by_keys = db.prepare(content_candidates_by_keys_sql);
    TEROA_TRY(sqlite::Statement candidates,
              by_keys.ok() ? std::move(by_keys) : db.prepare(content_candidates_sql));
    TEROA_CHECK(candidates.bind(1, match));
    const std::string needle = unicode::to_lower(q);
    std::vector<FoundFile> items;
    while (static_cast<std::int64_t>(items.size()) < limit) {
        TEROA_TRY(const bool found, candidates.step());
        if (!found) break;
        TEROA_TRY(Row row, read_row(candidates));
        TEROA_TRY(const std::optional<std::string> content, matching_content(contents, row.fts_rowid, q));
        if (!content.has_value()) continue;
        row.file.matched_text = line_of(content, needle);
        items.push_back(std::move(row.file));
    }
    return items;
}

Result<std::vector<FoundFile>> content_search(sqlite::Connection& db, std::string_view q,
                                              std::int64_t limit) {
    const PatternGrams grams = pattern_grams(like_pattern(q));
    // A pattern past the database's limit fails on the first row LIKE tests; the full-text
    // table decides which rows those are, so it runs as the plain way does.
    const bool within_limit = q.size() + 2 <= static_cast<std::size_t>(db.like_pattern_limit());
    if (grams.longest_run_chars < 3 && within_limit) {
        TEROA_TRY(std::optional<std::vector<FoundFile>> found, gram_content_search(db, q, limit));
        if (found.has_value()) return std::move(*found);
    }
    if (within_limit && content_wants_scan(q)) return scanned_content_search(db, q, limit);
    return plain_content_search(db, q, limit);
}

}  // namespace

Result<std::vector<FoundFile>> content_way(sqlite::Connection& db, const SearchQuery& query) {
    if (!query.content_can_match) {
        TEROA_CHECK(db.prepare(content_rows_sql));
        return std::vector<FoundFile>{};
    }
    return content_search(db, query.text, query.limit);
}

}  // namespace teroa::search
