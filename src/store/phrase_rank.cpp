/*
 * Ranks the rows matching an FTS5 phrase by computing bm25 outside the query, and gathers the
 * match offsets of one column in the same pass. rank_phrase_matches() runs a query that calls
 * collect() for each matching row, filling a Sink that lives on its stack. Scores come only
 * afterwards, because the formula needs the number of matching rows, which is known once the query
 * has ended.
 */
#include "store/phrase_rank.h"

#include <sqlite3.h>

#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "store/fts5_api.h"

namespace teroa::store {
namespace {

constexpr const char* collect_function = "teroa_phrase_rank_inputs";
// SQLite hands the pointer back only when the type string given at binding equals the one asked
// for in collect().
constexpr const char* sink_type = "teroa_phrase_rank_sink";

struct CollectedRow {
    std::int64_t rowid = 0;
    std::int64_t instances = 0;
    std::int64_t row_tokens = 0;
    int column_tokens = 0;
    std::size_t first_offset = 0;  // into Sink::offsets
    std::size_t offset_count = 0;
};

struct Sink {
    int column = 0;
    std::vector<CollectedRow> rows;
    std::vector<int> offsets;  // every row's column matches, one after another
    int phrase_tokens = 0;
    std::int64_t table_rows = 0;
    std::int64_t table_tokens = 0;
    bool totals_read = false;
};

// teroa_phrase_rank_inputs(table, sink): adds the row's bm25() inputs and its matches in the
// sink's column to the sink bound as a pointer, and the table's totals once. Answers NULL.
void collect(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int argc,
             sqlite3_value** argv) {
    // FTS5 takes the table argument itself, so argv holds only what follows it.
    auto* sink = argc == 1 ? static_cast<Sink*>(sqlite3_value_pointer(argv[0], sink_type)) : nullptr;
    if (sink == nullptr) {
        sqlite3_result_error(context, "teroa_phrase_rank_inputs() needs its sink", -1);
        return;
    }
    int rc = SQLITE_OK;
    if (!sink->totals_read) {
        sqlite3_int64 rows = 0;
        sqlite3_int64 tokens = 0;
        rc = api->xRowCount(fts, &rows);
        // Column -1 means the total over all columns, as in the row's own size below.
        if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
        sink->table_rows = rows;
        sink->table_tokens = tokens;
        // Only phrase 0 is measured, while the instance count below spans every phrase of the
        // query, so the match expression has to be a single phrase.
        sink->phrase_tokens = api->xPhraseSize(fts, 0);
        sink->totals_read = rc == SQLITE_OK;
    }
    int instances = 0;
    int tokens = 0;
    int column_tokens = 0;
    if (rc == SQLITE_OK) rc = api->xInstCount(fts, &instances);
    if (rc == SQLITE_OK) rc = api->xColumnSize(fts, -1, &tokens);
    if (rc == SQLITE_OK) rc = api->xColumnSize(fts, sink->column, &column_tokens);
    // The vectors may throw, and an exception must not travel through SQLite's C frames.
    try {
        // The slice starts where the shared offsets end now: with 5 stored and 2 matches in this
        // row's column, it gets first_offset 5 and offset_count 2.
        CollectedRow row{api->xRowid(fts), instances, tokens, column_tokens, sink->offsets.size(), 0};
        for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
            int phrase = 0;
            int in_column = 0;
            int offset = 0;
            rc = api->xInst(fts, i, &phrase, &in_column, &offset);
            // Matches in other columns still count towards the score through instances, but leave
            // no offset.
            if (rc == SQLITE_OK && in_column == sink->column) sink->offsets.push_back(offset);
        }
        row.offset_count = sink->offsets.size() - row.first_offset;
        if (rc == SQLITE_OK) sink->rows.push_back(row);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    sqlite3_result_null(context);
}

std::string quoted_identifier(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) {
        // An embedded quote is doubled, so a"b becomes "a""b" and stays one identifier.
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

}  // namespace

double phrase_bm25_rank(const PhraseRankInputs& row, std::int64_t matching_rows) {
    // bm25()'s own steps and constants, in its order of operations, so that the doubles agree.
    const double k1 = 1.2;
    const double b = 0.75;
    const double avgdl = static_cast<double>(row.table_tokens) / static_cast<double>(row.table_rows);
    double idf = std::log((static_cast<double>(row.table_rows - matching_rows) + 0.5) /
                   (static_cast<double>(matching_rows) + 0.5));
    // A phrase in half the rows or more gives a logarithm of zero or below: 5 of 10 rows is
    // log(5.5 / 5.5) = 0. The small positive floor keeps more matches ranking better even then.
    if (idf <= 0.0) idf = 1e-6;
    const double freq = static_cast<double>(row.instances);
    const double D = static_cast<double>(row.row_tokens);
    double score = 0.0;
    // For a row of average length the bracket reduces to 1, so 2 instances score idf * 4.4 / 3.2,
    // or 1.375 idf. Longer rows score less.
    score += idf * ((freq * (k1 + 1.0)) / (freq + k1 * (1 - b + b * D / avgdl)));
    // Negated so that ascending order puts the best match first.
    return -1.0 * score;
}

Result<RankedMatches> rank_phrase_matches(sqlite::Connection& db, std::string_view table,
                                          const std::string& match, int column) {
    TEROA_CHECK(ensure_fts5_function(db, collect_function, collect));
    const std::string name = quoted_identifier(table);
    const std::string sql = "SELECT " + std::string(collect_function) + "(" + name + ", ?2) FROM " + name +
                            " WHERE " + name + " MATCH ?1";
    TEROA_TRY(sqlite::Statement query, db.prepare(sql));
    TEROA_CHECK(query.bind(1, match));
    Sink sink;
    sink.column = column;
    // The null destructor leaves the sink owned by this function.
    if (sqlite3_bind_pointer(query.handle(), 2, &sink, sink_type, nullptr) != SQLITE_OK)
        return fail(db.error_text());
    // The selected values are all NULL; the query runs for what collect() stores. With no match
    // collect() is never called, and the result has no rows and phrase_tokens 0.
    TEROA_CHECK(query.run());
    const auto matching = static_cast<std::int64_t>(sink.rows.size());
    RankedMatches ranked;
    ranked.phrase_tokens = sink.phrase_tokens;
    ranked.rows.reserve(sink.rows.size());
    for (const CollectedRow& row : sink.rows) {
        RankedMatch& out = ranked.rows.emplace_back();
        out.rowid = row.rowid;
        out.rank = phrase_bm25_rank({row.instances, row.row_tokens, sink.table_rows, sink.table_tokens}, matching);
        out.column_tokens = row.column_tokens;
        out.first_offset = row.first_offset;
        out.offset_count = row.offset_count;
    }
    // Moved whole and in order, so each row's first_offset indexes ranked.offsets unchanged.
    ranked.offsets = std::move(sink.offsets);
    return ranked;
}

}  // namespace teroa::store
