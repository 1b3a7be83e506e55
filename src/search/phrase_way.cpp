#include "search/search_ways.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "core/time.h"
#include "core/unicode.h"
#include "search/phrase_rank.h"
#include "search/phrase_scan.h"
#include "search/phrase_snippet.h"
#include "search/search_query.h"
#include "search/way_rows.h"

namespace teroa::search {
namespace {

// Threads for the phrase way's ranking and snippets: a common word matches thousands of long
// texts, and walking their places is most of its time. Past four, waking and joining more
// threads cost more than their share of the work saves (measured on 10,000 documents).
std::size_t search_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4); }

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

// Whether any full-text row holds the phrase: one step on this connection, which a miss takes
// instead of a ranking on the readers and a content scan.
constexpr const char* phrase_anywhere_sql =
    "SELECT 1 FROM local_file_fts WHERE local_file_fts MATCH ?1 LIMIT 1";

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

Result<RankedMatches> rank_matches(sqlite::Connection& db, const PhraseQuery& query,
                                   const SearchReaders& readers) {
    if (query.scanned.has_value())
        return scan_phrase_matches(db, "local_file_fts", *query.scanned, indexed_columns(), content_column,
                                   kept_places);
    const std::string& phrase = query.phrase;
    if (readers.usable())
        return rank_phrase_matches(*readers.pool, readers.threads, "local_file_fts", phrase, content_column,
                                   kept_places);
    return rank_phrase_matches(db, "local_file_fts", phrase, content_column, kept_places);
}

// Every place of the phrase in one row's content, for a snippet that needs more than were kept.
Result<std::vector<int>> every_place_of(sqlite::Connection& db, const PhraseQuery& query,
                                        std::int64_t rowid) {
    if (query.scanned.has_value())
        return scanned_phrase_places_of_row(db, "local_file_fts", *query.scanned, indexed_columns(),
                                            content_column, rowid);
    return phrase_places_of_row(db, "local_file_fts", query.phrase, content_column, rowid);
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
                                                            const RankedMatches& ranked,
                                                            const std::vector<RankedRow>& taken,
                                                            const SearchReaders& readers) {
    std::vector<std::optional<std::string>> snippets(taken.size());
    const auto share = [&](sqlite::Connection& connection, std::size_t first, std::size_t stride) -> Status {
        TEROA_TRY(sqlite::Statement contents, prepare_contents(connection));
        for (std::size_t k = first; k < taken.size(); k += stride) {
            const RankedMatch& match = ranked.rows[taken[k].match];
            PhraseSnippetRequest request;
            request.matches = ranked.column_matches(match);
            request.matches_cut = match.places_cut();
            request.last_match = match.last_place;
            request.phrase_tokens = ranked.phrase_tokens;
            request.column_tokens = match.column_tokens;
            TEROA_TRY(snippets[k], phrase_snippet_of_row(contents, match.rowid, std::move(request), [&] {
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
Result<std::vector<FoundFile>> ranked_phrase_search(sqlite::Connection& db, const PhraseQuery& phrase,
                                                    std::int64_t limit, const SearchReaders& readers,
                                                    std::size_t* matching_rows = nullptr) {
    // Prepared first, so that a table the way needs but does not have fails it before any work.
    TEROA_CHECK(prepare_contents(db));
    const auto prepare_file_lookup = [&]() -> Result<sqlite::Statement> {
        if (Result<sqlite::Statement> by_keys = db.prepare(ranked_file_by_keys_sql); by_keys.ok())
            return by_keys;
        return db.prepare(ranked_file_sql);
    };
    TEROA_TRY(sqlite::Statement file_of, prepare_file_lookup());
    TEROA_TRY(RankedMatches ranked, rank_matches(db, phrase, readers));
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
            const RankedMatch& match = ranked.rows[order[i].second];
            TEROA_CHECK(file_of.reset());
            TEROA_CHECK(file_of.bind(1, match.rowid));
            TEROA_TRY(const bool has_file, file_of.step());
            if (!has_file) continue;
            RankedRow next;
            next.match = order[i].second;
            next.row.fts_rowid = match.rowid;
            TEROA_TRY(next.row.file.local_file_id, file_of.text(0));
            TEROA_TRY(next.row.file.name, file_of.text(1));
            TEROA_TRY(next.row.file.path, file_of.text(2));
            TEROA_TRY(next.updated, file_of.integer(3));
            next.row.file.updated_at = unix_millis_to_rfc3339(next.updated);
            tied.push_back(std::move(next));
        }
        std::stable_sort(tied.begin(), tied.end(),
                         [](const RankedRow& a, const RankedRow& b) { return a.updated > b.updated; });
        for (RankedRow& r : tied)
            if (static_cast<std::int64_t>(taken.size()) < limit) taken.push_back(std::move(r));
        tied.clear();
    }
    TEROA_TRY(std::vector<std::optional<std::string>> snippets,
              snippets_of(db, phrase, ranked, taken, readers));
    std::vector<FoundFile> items;
    items.reserve(taken.size());
    for (std::size_t k = 0; k < taken.size(); ++k) {
        RankedRow& r = taken[k];
        if (snippets[k].has_value() && !unicode::is_blank(*snippets[k]))
            r.row.file.matched_text = std::move(snippets[k]);
        items.push_back(std::move(r.row.file));
    }
    return items;
}

// The ranked way as one consistent read. The readers read what this connection sees only while
// no other connection (a folder watcher) commits, so a split read that saw a commit, or whose
// readers failed, is done again on this connection alone.
Result<std::vector<FoundFile>> consistent_ranked_phrase_search(sqlite::Connection& db,
                                                               const PhraseQuery& phrase, std::int64_t limit,
                                                               const SearchReaders& readers) {
    // A scan reads on this connection alone.
    if (phrase.scanned.has_value()) return ranked_phrase_search(db, phrase, limit, SearchReaders{});
    if (!readers.usable()) return ranked_phrase_search(db, phrase, limit, readers);
    const Result<std::int64_t> before = store::data_version(db);
    if (before.ok()) {
        Result<std::vector<FoundFile>> split = ranked_phrase_search(db, phrase, limit, readers);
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
    return db.prepare(phrase_rows_sql).ok() && db.prepare(content_rows_sql).ok() &&
           db.prepare(content_sql).ok();
}

// Whether a phrase that matches no row means that the content way finds none either: every text
// that holds q under LIKE (q has no wildcard, ASCII letters folded) holds it under the
// trigram tokenizer's folding too, and so matches the phrase, which needs three characters.
bool content_needs_phrase_match(sqlite::Connection& db, std::string_view q) {
    return q.find_first_of("%_") == std::string_view::npos && unicode::is_valid_utf8(q) &&
           least_characters(q) >= 3 && q.size() + 2 <= static_cast<std::size_t>(db.like_pattern_limit());
}

Result<std::vector<FoundFile>> phrase_search(sqlite::Connection& db, std::string_view q, std::int64_t limit,
                                             const SearchReaders& readers) {
    if (Result<std::vector<FoundFile>> ranked =
            consistent_ranked_phrase_search(db, PhraseQuery{fts_phrase(q), std::nullopt}, limit, readers);
        ranked.ok())
        return ranked;
    const std::string phrase = fts_phrase(q);
    TEROA_TRY(sqlite::Statement plain, db.prepare(phrase_rows_sql));
    TEROA_TRY(sqlite::Statement snippets,
              db.prepare(ensure_phrase_snippet(db).ok() ? phrase_snippet_sql : snippet_sql));
    Result<sqlite::Statement> by_keys = db.prepare(phrase_rows_by_keys_sql);
    sqlite::Statement& query = by_keys.ok() ? *by_keys : plain;
    TEROA_CHECK(query.bind_all(phrase, limit));
    TEROA_CHECK(snippets.bind(2, phrase));
    TEROA_TRY(std::vector<Row> rows, read_rows(query));
    std::vector<FoundFile> items;
    items.reserve(rows.size());
    for (Row& row : rows) {
        TEROA_TRY(std::optional<std::optional<std::string>> snippet, column_for(snippets, row.fts_rowid));
        if (snippet.has_value() && snippet->has_value() && !unicode::is_blank(**snippet))
            row.file.matched_text = std::move(*snippet);
        items.push_back(std::move(row.file));
    }
    return items;
}

// The phrase way for a phrase that the full-text query serves badly: the same rows, ranks and
// snippets from a scan of the candidate rows (see phrase_scan.h). The plain statements are
// prepared first, so that a table they need and do not find fails the way as it would fail them.
struct ScannedPhrase {
    std::vector<FoundFile> items;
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

}  // namespace

Result<PhraseFound> phrase_way(sqlite::Connection& db, const SearchQuery& query, store::ReaderPool* readers) {
    const std::string_view q = query.text;
    PhraseFound found;
    if (!query.phrase_can_match) {
        TEROA_CHECK(db.prepare(phrase_rows_sql));
        return found;
    }
    // Readers see what this connection does only when it has nothing uncommitted.
    SearchReaders split;
    if (readers != nullptr && !db.in_transaction()) split = {readers, search_threads()};
    if (phrase_wants_scan(q)) {
        TEROA_TRY(ScannedPhrase phrase, scanned_phrase_search(db, q, query.limit));
        found.files = std::move(phrase.items);
        found.rules_out_content = found.files.empty() && phrase.matching_rows == 0 &&
                                  content_needs_phrase_match(db, q) && db.prepare(content_rows_sql).ok() &&
                                  db.prepare(content_sql).ok();
        return found;
    }
    if (phrase_matches_no_row(db, q)) {
        found.rules_out_content = content_needs_phrase_match(db, q);
        return found;
    }
    TEROA_TRY(found.files, phrase_search(db, q, query.limit, split));
    return found;
}

}  // namespace teroa::search
