#include "files/local_file_search.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

#include <sqlite3.h>

#include "core/time.h"
#include "core/unicode.h"
#include "store/linear_search.h"
#include "store/phrase_rank.h"
#include "store/phrase_scan.h"
#include "store/phrase_snippet.h"
#include "store/search_grams.h"

namespace teroa::files {
namespace {

// Threads for the phrase way's ranking and snippets: a common word matches thousands of long
// texts, and walking their places is most of its time. Past four, waking and joining more
// threads cost more than their share of the work saves (measured on 10,000 documents).
std::size_t search_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4); }

// The ways below pick their rows with the same joins, filters and order as the plain statements
// of each way, but select only the narrow columns; the snippet or the content is then read for
// the chosen rows alone. The order of rows that tie on every sort key is the order in which the
// full-text table yields them (ascending rowid), which the narrow statements keep.

constexpr const char* phrase_rows_sql =
    "SELECT local_file_fts.rowid, f.id, f.file_name, f.local_path, f.updated_at "
    "FROM local_file_fts JOIN local_files f ON f.id = local_file_fts.local_file_id "
    "WHERE local_file_fts MATCH ?1 ORDER BY rank, f.updated_at DESC LIMIT ?2";
// The same rows and order with the file id taken from the side index: reading it from the
// full-text table would load every matching row's whole content.
constexpr const char* phrase_rows_by_keys_sql =
    "SELECT local_file_fts.rowid, f.id, f.file_name, f.local_path, f.updated_at "
    "FROM local_file_fts JOIN local_file_search_keys k ON k.fts_rowid = local_file_fts.rowid "
    "JOIN local_files f ON f.id = k.local_file_id "
    "WHERE local_file_fts MATCH ?1 ORDER BY rank, f.updated_at DESC, local_file_fts.rowid LIMIT ?2";
constexpr const char* snippet_sql =
    "SELECT snippet(local_file_fts, 2, '[', ']', '...', 12) FROM local_file_fts "
    "WHERE rowid = ?1 AND local_file_fts MATCH ?2";
// The same snippet without tokenizing the whole text of every row.
constexpr const char* phrase_snippet_sql =
    "SELECT phrase_snippet(local_file_fts, 2, '[', ']', '...', 12) FROM local_file_fts "
    "WHERE rowid = ?1 AND local_file_fts MATCH ?2";
// A ranked row's file, through the side index or, without it, the full-text row itself (which
// loads its whole content).
constexpr const char* ranked_file_by_keys_sql =
    "SELECT f.id, f.file_name, f.local_path, f.updated_at FROM local_file_search_keys k "
    "JOIN local_files f ON f.id = k.local_file_id WHERE k.fts_rowid = ?1";
constexpr const char* ranked_file_sql =
    "SELECT f.id, f.file_name, f.local_path, f.updated_at FROM local_file_fts "
    "JOIN local_files f ON f.id = local_file_fts.local_file_id WHERE local_file_fts.rowid = ?1";
constexpr const char* content_rows_sql =
    "SELECT local_file_fts.rowid, f.id, f.file_name, f.local_path, f.updated_at "
    "FROM local_file_fts JOIN local_files f ON f.id = local_file_fts.local_file_id "
    "WHERE local_file_fts.content LIKE ?1 ORDER BY f.updated_at DESC LIMIT ?2";
constexpr const char* content_sql = "SELECT content FROM local_file_fts WHERE rowid = ?1";
// The same text from the full-text table's own store of its columns (content is its third).
constexpr const char* stored_content_sql = "SELECT c2 FROM local_file_fts_content WHERE id = ?1";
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

// Whether any full-text row holds the phrase: one step on this connection, which a miss takes
// instead of a ranking on the readers and a content scan.
constexpr const char* phrase_anywhere_sql = "SELECT 1 FROM local_file_fts WHERE local_file_fts MATCH ?1 LIMIT 1";

// Past this many bytes a query is checked against the longest indexed text before any
// full-text statement runs: a phrase longer than every text cannot match, and building it for
// a query of megabytes would hold the connection for seconds.
constexpr std::size_t long_query_bytes = 1024;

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

void report_unprepared(sqlite::Connection& db, const char* sql, const char* line) {
    Result<sqlite::Statement> query = db.prepare(sql);
    if (!query.ok()) report(line, query.error());
}

struct Row {
    std::int64_t fts_rowid = 0;
    LocalFileSearchItem item;
};

// Reads fts rowid, id, file_name, local_path and updated_at.
Result<Row> read_row(const sqlite::Statement& query) {
    Row row;
    TEROA_TRY(row.fts_rowid, query.integer(0));
    TEROA_TRY(row.item.local_file_id, query.text(1));
    TEROA_TRY(row.item.name, query.text(2));
    TEROA_TRY(row.item.path, query.text(3));
    TEROA_TRY(const std::int64_t updated, query.integer(4));
    row.item.updated_at = unix_millis_to_rfc3339(updated);
    return row;
}

Result<std::vector<Row>> read_rows(sqlite::Statement& query) {
    std::vector<Row> rows;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return rows;
        TEROA_TRY(Row row, read_row(query));
        rows.push_back(std::move(row));
    }
}

// The one text column of a statement keyed by a full-text rowid; none when no row comes back.
Result<std::optional<std::optional<std::string>>> column_for(sqlite::Statement& query, std::int64_t rowid) {
    TEROA_CHECK(query.reset());
    TEROA_CHECK(query.bind(1, rowid));
    TEROA_TRY(const bool found, query.step());
    if (!found) return std::optional<std::optional<std::string>>{};
    TEROA_TRY(std::optional<std::string> value, query.optional_text(0));
    return std::optional<std::optional<std::string>>{std::move(value)};
}

std::string like_pattern(std::string_view q) { return "%" + std::string(q) + "%"; }

// Bytes that start a character: never more than the characters a reader finds in them.
std::size_t least_characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char b) { return (b & 0xC0) != 0x80; }));
}

// The byte length of the longest file name or content in the index; none when the side index is
// not there to say.
std::optional<std::int64_t> longest_indexed_text(sqlite::Connection& db) {
    Result<sqlite::Statement> query = db.prepare("SELECT max(text_bytes) FROM local_file_search_keys");
    if (!query.ok()) return std::nullopt;
    Result<bool> found = query->step();
    if (!found.ok() || !*found) return std::nullopt;
    Result<std::optional<std::int64_t>> longest = query->optional_integer(0);
    if (!longest.ok()) return std::nullopt;
    return longest->value_or(0);
}

// The text straight from the table that stores it: through the full-text table every text would
// be copied once more.
Result<sqlite::Statement> prepare_contents(sqlite::Connection& db) {
    if (Result<sqlite::Statement> stored = db.prepare(stored_content_sql); stored.ok()) return stored;
    return db.prepare(content_sql);
}

// Readers beside the shared connection, when the phrase way may split its work across threads.
struct SearchReaders {
    store::ReaderPool* pool = nullptr;
    std::size_t threads = 1;

    bool usable() const { return pool != nullptr && threads > 1; }
};

// The full-text table's columns that it indexes, and the one snippets are taken from.
constexpr int file_name_column = 1;
constexpr int content_column = 2;

// The phrase as the full-text query gives it, and, for a phrase that query serves badly, the
// query's text for a scan of the candidate rows instead.
struct PhraseQuery {
    std::string phrase;
    std::optional<std::string_view> scanned;
};

const std::vector<int>& indexed_columns() {
    static const std::vector<int> columns{file_name_column, content_column};
    return columns;
}

// Places kept of each row for its snippet: a window is mostly found among the first few, and a
// row whose snippet reaches past them has all of its places read again (see snippets_of).
constexpr std::size_t kept_places = 4096;

Result<store::RankedMatches> rank_matches(sqlite::Connection& db, const PhraseQuery& query,
                                          const SearchReaders& readers) {
    if (query.scanned.has_value())
        return store::scan_phrase_matches(db, "local_file_fts", *query.scanned, indexed_columns(), content_column,
                                          kept_places);
    const std::string& phrase = query.phrase;
    if (readers.usable())
        return store::rank_phrase_matches(*readers.pool, readers.threads, "local_file_fts", phrase,
                                          content_column, kept_places);
    return store::rank_phrase_matches(db, "local_file_fts", phrase, content_column, kept_places);
}

// Every place of the phrase in one row's content, for a snippet that needs more than were kept.
Result<std::vector<int>> every_place_of(sqlite::Connection& db, const PhraseQuery& query, std::int64_t rowid) {
    if (query.scanned.has_value())
        return store::scanned_phrase_places_of_row(db, "local_file_fts", *query.scanned, indexed_columns(),
                                                   content_column, rowid);
    return store::phrase_places_of_row(db, "local_file_fts", query.phrase, content_column, rowid);
}

struct RankedRow {
    std::int64_t updated = 0;
    std::size_t match = 0;  // into RankedMatches::rows
    Row row;
};

// The snippets of the rows taken, in their order; each thread reads its share of the texts on a
// reader of its own when there are readers, else all are read on `db`. A failure of the readers
// is the caller's to answer (see consistent_ranked_phrase_search).
Result<std::vector<std::optional<std::string>>> snippets_of(sqlite::Connection& db, const PhraseQuery& query,
                                                            const store::RankedMatches& ranked,
                                                            const std::vector<RankedRow>& taken,
                                                            const SearchReaders& readers) {
    std::vector<std::optional<std::string>> snippets(taken.size());
    const auto share = [&](sqlite::Connection& connection, std::size_t first, std::size_t stride) -> Status {
        TEROA_TRY(sqlite::Statement contents, prepare_contents(connection));
        for (std::size_t k = first; k < taken.size(); k += stride) {
            const store::RankedMatch& match = ranked.rows[taken[k].match];
            store::PhraseSnippetRequest request;
            request.matches = ranked.column_matches(match);
            request.matches_cut = match.places_cut();
            request.last_match = match.last_place;
            request.phrase_tokens = ranked.phrase_tokens;
            request.column_tokens = match.column_tokens;
            TEROA_TRY(snippets[k], store::phrase_snippet_of_row(contents, match.rowid, std::move(request), [&] {
                          return every_place_of(connection, query, match.rowid);
                      }));
        }
        return {};
    };
    if (readers.usable() && taken.size() > 1) {
        const std::size_t threads = std::min(readers.threads, taken.size());
        TEROA_CHECK(readers.pool->run(threads, threads, [&](std::size_t t, sqlite::Connection& reader) {
            return share(reader, t, threads);
        }));
        return snippets;
    }
    TEROA_CHECK(share(db, 0, 1));
    return snippets;
}

// The phrase way's rows: every match ranked in one pass, then taken in rank order. Rows of one
// rank are put in the plain statement's order (updated_at descending, then the full-text rowid)
// before any of them is taken, and a row without its file row is passed over as the join would.
// Snippets are computed for the rows taken only, from the match places the pass collected. A
// failure here leaves the answer to the statements below, whose failures are the way's.
Result<std::vector<LocalFileSearchItem>> ranked_phrase_search(sqlite::Connection& db,
                                                              const PhraseQuery& phrase, std::int64_t limit,
                                                              const SearchReaders& readers,
                                                              std::size_t* matching_rows = nullptr) {
    // Prepared first, so that a table the way needs but does not have fails it before any work.
    TEROA_CHECK(prepare_contents(db));
    const auto prepare_file_lookup = [&]() -> Result<sqlite::Statement> {
        if (Result<sqlite::Statement> by_keys = db.prepare(ranked_file_by_keys_sql); by_keys.ok())
            return by_keys;
        return db.prepare(ranked_file_sql);
    };
    TEROA_TRY(sqlite::Statement file_of, prepare_file_lookup());
    TEROA_TRY(store::RankedMatches ranked, rank_matches(db, phrase, readers));
    if (matching_rows != nullptr) *matching_rows = ranked.rows.size();
    // Rows come in rowid order, so their index breaks ties of rank as the rowid does.
    std::vector<std::pair<double, std::size_t>> order;
    order.reserve(ranked.rows.size());
    for (std::size_t i = 0; i < ranked.rows.size(); ++i)
        order.emplace_back(ranked.rows[i].rank, i);
    // Only the head is put in order at first; the rest is sorted only when rows passed over or a
    // tie reach past it (every row of the rest ranks at or after the head's last).
    std::size_t sorted = std::min(order.size(), static_cast<std::size_t>(limit) * 2 + 16);
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(sorted), order.end());
    const auto rank_at = [&](std::size_t i) {
        if (i >= sorted) {
            std::sort(order.begin() + static_cast<std::ptrdiff_t>(sorted), order.end());
            sorted = order.size();
        }
        return order[i].first;
    };
    std::vector<RankedRow> taken;
    std::vector<RankedRow> tied;
    for (std::size_t i = 0; i < order.size() && static_cast<std::int64_t>(taken.size()) < limit;) {
        const double rank = rank_at(i);
        for (; i < order.size() && rank_at(i) == rank; ++i) {
            const store::RankedMatch& match = ranked.rows[order[i].second];
            TEROA_CHECK(file_of.reset());
            TEROA_CHECK(file_of.bind(1, match.rowid));
            TEROA_TRY(const bool has_file, file_of.step());
            if (!has_file) continue;
            RankedRow next;
            next.match = order[i].second;
            next.row.fts_rowid = match.rowid;
            TEROA_TRY(next.row.item.local_file_id, file_of.text(0));
            TEROA_TRY(next.row.item.name, file_of.text(1));
            TEROA_TRY(next.row.item.path, file_of.text(2));
            TEROA_TRY(next.updated, file_of.integer(3));
            next.row.item.updated_at = unix_millis_to_rfc3339(next.updated);
            tied.push_back(std::move(next));
        }
        std::stable_sort(tied.begin(), tied.end(),
                         [](const RankedRow& a, const RankedRow& b) { return a.updated > b.updated; });
        for (RankedRow& r : tied)
            if (static_cast<std::int64_t>(taken.size()) < limit) taken.push_back(std::move(r));
        tied.clear();
    }
    TEROA_TRY(std::vector<std::optional<std::string>> snippets, snippets_of(db, phrase, ranked, taken, readers));
    std::vector<LocalFileSearchItem> items;
    items.reserve(taken.size());
    for (std::size_t k = 0; k < taken.size(); ++k) {
        RankedRow& r = taken[k];
        if (snippets[k].has_value() && !unicode::is_blank(*snippets[k]))
            r.row.item.matched_text = std::move(snippets[k]);
        items.push_back(std::move(r.row.item));
    }
    return items;
}

// The ranked way as one consistent read. The readers read what this connection sees only while
// no other connection (a folder watcher) commits, so a split read that saw a commit, or whose
// readers failed, is done again on this connection alone.
Result<std::vector<LocalFileSearchItem>> consistent_ranked_phrase_search(sqlite::Connection& db,
                                                                         const PhraseQuery& phrase,
                                                                         std::int64_t limit,
                                                                         const SearchReaders& readers) {
    // A scan reads on this connection alone.
    if (phrase.scanned.has_value()) return ranked_phrase_search(db, phrase, limit, SearchReaders{});
    if (!readers.usable()) return ranked_phrase_search(db, phrase, limit, readers);
    const Result<std::int64_t> before = store::data_version(db);
    if (before.ok()) {
        Result<std::vector<LocalFileSearchItem>> split = ranked_phrase_search(db, phrase, limit, readers);
        const Result<std::int64_t> after = store::data_version(db);
        if (split.ok() && after.ok() && *after == *before) return split;
    }
    return ranked_phrase_search(db, phrase, limit, SearchReaders{});
}

// True when no full-text row matches the phrase and both ways' statements prepare, so that the
// phrase way would succeed without rows; false when a row matches or anything fails, and the
// ways then run as they are.
bool phrase_matches_no_row(sqlite::Connection& db, std::string_view q) {
    Result<sqlite::Statement> query = db.prepare(phrase_anywhere_sql);
    if (!query.ok() || !query->bind(1, fts_phrase(q)).ok()) return false;
    const Result<bool> found = query->step();
    if (!found.ok() || *found) return false;
    // A table the ways need but the check does not (the file rows) must still fail them.
    return db.prepare(phrase_rows_sql).ok() && db.prepare(content_rows_sql).ok() && db.prepare(content_sql).ok();
}

// Whether a phrase that matches no row means that the content way finds none either: every text
// that holds q under LIKE (q has no wildcard, ASCII letters folded) holds it under the
// trigram tokenizer's folding too, and so matches the phrase, which needs three characters.
bool content_needs_phrase_match(sqlite::Connection& db, std::string_view q) {
    return q.find_first_of("%_") == std::string_view::npos && unicode::is_valid_utf8(q) &&
           least_characters(q) >= 3 && q.size() + 2 <= static_cast<std::size_t>(db.like_pattern_limit());
}

Result<std::vector<LocalFileSearchItem>> phrase_search(sqlite::Connection& db, std::string_view q,
                                                       std::int64_t limit, const SearchReaders& readers) {
    if (Result<std::vector<LocalFileSearchItem>> ranked =
            consistent_ranked_phrase_search(db, PhraseQuery{fts_phrase(q), std::nullopt}, limit, readers);
        ranked.ok())
        return ranked;
    const std::string phrase = fts_phrase(q);
    TEROA_TRY(sqlite::Statement plain, db.prepare(phrase_rows_sql));
    TEROA_TRY(sqlite::Statement snippets,
              db.prepare(store::ensure_phrase_snippet(db).ok() ? phrase_snippet_sql : snippet_sql));
    Result<sqlite::Statement> by_keys = db.prepare(phrase_rows_by_keys_sql);
    sqlite::Statement& query = by_keys.ok() ? *by_keys : plain;
    TEROA_CHECK(query.bind_all(phrase, limit));
    TEROA_CHECK(snippets.bind(2, phrase));
    TEROA_TRY(std::vector<Row> rows, read_rows(query));
    std::vector<LocalFileSearchItem> items;
    items.reserve(rows.size());
    for (Row& row : rows) {
        TEROA_TRY(std::optional<std::optional<std::string>> snippet, column_for(snippets, row.fts_rowid));
        if (snippet.has_value() && snippet->has_value() && !unicode::is_blank(**snippet))
            row.item.matched_text = std::move(*snippet);
        items.push_back(std::move(row.item));
    }
    return items;
}

// The phrase way for a phrase that the full-text query serves badly: the same rows, ranks and
// snippets from a scan of the candidate rows (see store/phrase_scan.h). The plain statements are
// prepared first, so that a table they need and do not find fails the way as it would fail them.
struct ScannedPhrase {
    std::vector<LocalFileSearchItem> items;
    std::size_t matching_rows = 0;
};

Result<ScannedPhrase> scanned_phrase_search(sqlite::Connection& db, std::string_view q, std::int64_t limit) {
    TEROA_CHECK(db.prepare(phrase_rows_sql));
    TEROA_CHECK(db.prepare(snippet_sql));
    ScannedPhrase found;
    TEROA_TRY(found.items, ranked_phrase_search(db, PhraseQuery{fts_phrase(q), q}, limit, SearchReaders{},
                                                &found.matching_rows));
    return found;
}

std::optional<std::string> line_of(const std::optional<std::string>& content, std::string_view needle) {
    if (!content.has_value()) return std::nullopt;
    return matched_line(*content, needle);
}

Result<std::vector<LocalFileSearchItem>> plain_content_search(sqlite::Connection& db, std::string_view q,
                                                              std::int64_t limit) {
    TEROA_TRY(sqlite::Statement query, db.prepare(content_rows_sql));
    TEROA_TRY(sqlite::Statement contents, db.prepare(content_sql));
    // Not escaped: "%" and "_" in a query act as wildcards.
    TEROA_CHECK(query.bind_all(like_pattern(q), limit));
    TEROA_TRY(std::vector<Row> rows, read_rows(query));
    const std::string needle = unicode::to_lower(q);
    std::vector<LocalFileSearchItem> items;
    items.reserve(rows.size());
    for (Row& row : rows) {
        TEROA_TRY(std::optional<std::optional<std::string>> content, column_for(contents, row.fts_rowid));
        if (content.has_value()) row.item.matched_text = line_of(*content, needle);
        items.push_back(std::move(row.item));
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
    return store::like_contains(
        std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(contents.handle(), 0))), q);
}

// The content way through the side index, for patterns whose literal runs are all shorter than a
// trigram (the full-text table would read every text). None when the side index is not there.
Result<std::optional<std::vector<LocalFileSearchItem>>> gram_content_search(sqlite::Connection& db,
                                                                            std::string_view q,
                                                                            std::int64_t limit) {
    using Found = std::optional<std::vector<LocalFileSearchItem>>;
    // The plain statement is prepared (not run) so that a missing table fails the way as it would.
    TEROA_CHECK(db.prepare(content_rows_sql));
    // Prepared for the same reason; the LIKE itself runs on the text as read (see holds_pattern).
    TEROA_CHECK(db.prepare(confirm_sql));
    TEROA_TRY(sqlite::Statement contents, prepare_contents(db));
    const std::string pattern = like_pattern(q);
    const store::PatternGrams grams = store::pattern_grams(pattern);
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
    std::vector<LocalFileSearchItem> items;
    while (static_cast<std::int64_t>(items.size()) < limit) {
        TEROA_TRY(const bool found, candidates->step());
        if (!found) break;
        TEROA_TRY(Row row, read_row(*candidates));
        TEROA_TRY(const bool holds, holds_pattern(contents, row.fts_rowid, q));
        if (!holds) continue;
        TEROA_TRY(std::optional<std::optional<std::string>> content, column_for(contents, row.fts_rowid));
        if (!content.has_value()) continue;
        row.item.matched_text = line_of(*content, needle);
        items.push_back(std::move(row.item));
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
        if (store::phrase_wants_scan(run)) return true;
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
            const std::string_view text(bytes, static_cast<std::size_t>(sqlite3_column_bytes(contents.handle(), 0)));
            if (unicode::is_valid_utf8(text)) {
                if (!store::like_contains(text, q)) return std::optional<std::string>{};
                return std::optional<std::string>{std::string(text)};
            }
        }
    }
    TEROA_TRY(std::optional<std::optional<std::string>> content, column_for(contents, rowid));
    if (!content.has_value() || !content->has_value() || !store::like_contains(**content, q))
        return std::optional<std::string>{};
    return std::move(*content);
}

// The content way for a pattern whose literal runs the full-text table narrows badly: the
// candidates come from a few distinct trigrams, and each is confirmed by a LIKE whose cost grows
// with the text's length, not with its product with the pattern's.
Result<std::vector<LocalFileSearchItem>> scanned_content_search(sqlite::Connection& db, std::string_view q,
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
    const std::string match = store::phrase_candidates_query(longest, candidate_trigrams);
    if (match.empty()) return plain_content_search(db, q, limit);
    Result<sqlite::Statement> by_keys = db.prepare(content_candidates_by_keys_sql);
    TEROA_TRY(sqlite::Statement candidates,
              by_keys.ok() ? std::move(by_keys) : db.prepare(content_candidates_sql));
    TEROA_CHECK(candidates.bind(1, match));
    const std::string needle = unicode::to_lower(q);
    std::vector<LocalFileSearchItem> items;
    while (static_cast<std::int64_t>(items.size()) < limit) {
        TEROA_TRY(const bool found, candidates.step());
        if (!found) break;
        TEROA_TRY(Row row, read_row(candidates));
        TEROA_TRY(const std::optional<std::string> content, matching_content(contents, row.fts_rowid, q));
        if (!content.has_value()) continue;
        row.item.matched_text = line_of(content, needle);
        items.push_back(std::move(row.item));
    }
    return items;
}

Result<std::vector<LocalFileSearchItem>> content_search(sqlite::Connection& db, std::string_view q,
                                                        std::int64_t limit) {
    const store::PatternGrams grams = store::pattern_grams(like_pattern(q));
    // A pattern past the database's limit fails on the first row LIKE tests; the full-text
    // table decides which rows those are, so it runs as the plain way does.
    const bool within_limit = q.size() + 2 <= static_cast<std::size_t>(db.like_pattern_limit());
    if (grams.longest_run_chars < 3 && within_limit) {
        TEROA_TRY(std::optional<std::vector<LocalFileSearchItem>> found, gram_content_search(db, q, limit));
        if (found.has_value()) return std::move(*found);
    }
    if (within_limit && content_wants_scan(q)) return scanned_content_search(db, q, limit);
    return plain_content_search(db, q, limit);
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
    TEROA_CHECK(query.bind_all(like_pattern(q), limit));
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
        items.push_back(std::move(item));
    }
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

std::size_t longest_search_query_bytes(const sqlite::Connection& db) {
    const int pattern_limit = db.like_pattern_limit();
    return pattern_limit > 2 ? static_cast<std::size_t>(pattern_limit) - 2 : 0;  // the two "%"
}

std::string fts_phrase(std::string_view query) {
    std::string phrase = "\"";
    for (const char c : query) {
        if (c == '"') phrase.push_back('"');
        phrase.push_back(c);
    }
    phrase.push_back('"');
    return phrase;
}

Result<std::vector<LocalFileSearchItem>> search_file_index(sqlite::Connection& db,
                                                           const LocalFileSearchInput& input,
                                                           store::ReaderPool* readers) {
    const std::int64_t limit = input.limit.has_value()
                                   ? std::clamp<std::int64_t>(*input.limit, 1, max_search_limit)
                                   : default_search_limit;
    const std::string_view q = unicode::trim(input.query);
    // Past the database's limit of a LIKE pattern no way can test a text against the query, so no
    // stored text can match it: refused before any statement, which would only hold the
    // connection for seconds to fail.
    if (const std::size_t longest = longest_search_query_bytes(db); q.size() > longest)
        return fail("search query too long: " + std::to_string(q.size()) + " bytes, at most " +
                    std::to_string(longest));
    // No indexed text holds U+0000 where a query could reach it (the database reads a bound
    // pattern or phrase only up to it), so such a query matches nothing in any way.
    if (q.find('\0') != std::string_view::npos) return std::vector<LocalFileSearchItem>{};
    if (!q.empty()) {
        bool phrase_can_match = true;
        bool content_can_match = true;
        if (q.size() > long_query_bytes) {
            if (const std::optional<std::int64_t> longest = longest_indexed_text(db)) {
                const auto longest_bytes = static_cast<std::size_t>(std::max<std::int64_t>(*longest, 0));
                phrase_can_match = least_characters(q) <= longest_bytes;
                // A literal run of three or more characters narrows the LIKE through the
                // full-text table: longer than every text, it leaves no row for LIKE to test.
                const std::size_t run = store::pattern_grams(like_pattern(q)).longest_run_chars;
                content_can_match = run < 3 || run <= longest_bytes;
            }
        }
        // A way that cannot match still prepares its statement, so that a missing table is
        // reported as the way's failure.
        if (!phrase_can_match) report_unprepared(db, phrase_rows_sql, phrase_failed_line);
        if (phrase_can_match) {
            // Readers see what this connection does only when it has nothing uncommitted.
            SearchReaders split;
            if (readers != nullptr && !db.in_transaction()) split = {readers, search_threads()};
            if (store::phrase_wants_scan(q)) {
                Result<ScannedPhrase> phrase = scanned_phrase_search(db, q, limit);
                if (!phrase.ok()) {
                    report(phrase_failed_line, phrase.error());
                } else if (!phrase->items.empty()) {
                    return std::move(phrase->items);
                } else if (phrase->matching_rows == 0 && content_needs_phrase_match(db, q) &&
                           db.prepare(content_rows_sql).ok() && db.prepare(content_sql).ok()) {
                    content_can_match = false;
                }
            } else if (phrase_matches_no_row(db, q)) {
                if (content_needs_phrase_match(db, q)) content_can_match = false;
            } else {
                Result<std::vector<LocalFileSearchItem>> phrase = phrase_search(db, q, limit, split);
                if (!phrase.ok()) {
                    report(phrase_failed_line, phrase.error());
                } else if (!phrase->empty()) {
                    return phrase;
                }
            }
        }
        // (Both statements were prepared when the phrase's miss decided it.)
        if (!content_can_match) report_unprepared(db, content_rows_sql, content_failed_line);
        if (content_can_match) {
            Result<std::vector<LocalFileSearchItem>> content = content_search(db, q, limit);
            if (!content.ok()) {
                report(content_failed_line, content.error());
            } else if (!content->empty()) {
                return content;
            }
        }
    }
    return name_search(db, q, limit);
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
