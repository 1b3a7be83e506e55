#include "search/phrase_rank.h"

#include <sqlite3.h>

#include <cmath>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "search/ascii_phrase_places.h"
#include "store/fts5_api.h"

namespace teroa::search {
namespace {

constexpr const char* collect_function = "teroa_phrase_rank_inputs";
constexpr const char* sink_type = "teroa_phrase_rank_sink";

struct CollectedRow {
    std::int64_t rowid = 0;
    std::int64_t instances = 0;
    std::int64_t row_tokens = 0;
    int column_tokens = 0;
    std::size_t first_offset = 0;  // into Sink::offsets
    std::size_t offset_count = 0;
    std::size_t column_places = 0;
    int last_place = -1;
};

struct Sink {
    int column = 0;
    std::size_t kept_places = every_place;
    std::optional<std::string> ascii_phrase;  // see folded_ascii_phrase()
    std::vector<CollectedRow> rows;
    std::vector<int> offsets;  // every row's column matches, one after another
    int phrase_tokens = 0;
    std::int64_t table_rows = 0;
    std::int64_t table_tokens = 0;
    bool totals_read = false;
};

// Past the places kept, the rest of the row's places in the sink's column counted from its text
// (see ascii_phrase_places.h); false when the text is not plain ASCII, or when a later column has
// tokens and so might hold places too, and the places are then walked.
bool places_from_text(const Fts5ExtensionApi* api, Fts5Context* fts, const Sink& sink, CollectedRow& row) {
    int columns = api->xColumnCount(fts);
    for (int later = sink.column + 1; later < columns; ++later) {
        int tokens = 0;
        if (api->xColumnSize(fts, later, &tokens) != SQLITE_OK || tokens > 0) return false;
    }
    const char* text = nullptr;
    int bytes = 0;
    if (api->xColumnText(fts, sink.column, &text, &bytes) != SQLITE_OK || text == nullptr) return false;
    const std::optional<AsciiPlaces> places =
        ascii_phrase_places(std::string_view(text, static_cast<std::size_t>(bytes)), *sink.ascii_phrase);
    // Fewer than were walked: the text is not what the index holds, whose places count.
    if (!places.has_value() || places->count < row.column_places) return false;
    row.instances += static_cast<std::int64_t>(places->count - row.column_places);
    row.column_places = places->count;
    row.last_place = places->last;
    return true;
}

// teroa_phrase_rank_inputs(table, sink): adds the row's bm25() inputs and its matches in the
// sink's column to the sink bound as a pointer, and the table's totals once. Answers NULL.
void collect(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int argc,
             sqlite3_value** argv) {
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
        if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
        sink->table_rows = rows;
        sink->table_tokens = tokens;
        sink->phrase_tokens = api->xPhraseSize(fts, 0);
        sink->totals_read = rc == SQLITE_OK;
    }
    int tokens = 0;
    int column_tokens = 0;
    if (rc == SQLITE_OK) rc = api->xColumnSize(fts, -1, &tokens);
    if (rc == SQLITE_OK) rc = api->xColumnSize(fts, sink->column, &column_tokens);
    try {
        CollectedRow row{api->xRowid(fts), 0, tokens, column_tokens, sink->offsets.size(), 0};
        // The one phrase's places walked in its own position list, in the order xInst() gives
        // them: xInstCount() would first copy every place of the row into an array of its own,
        // three integers each, which for a trigram standing millions of times in one text is
        // a hundred megabytes.
        Fts5PhraseIter places{};
        int in_column = -1;
        int offset = 0;
        bool counted_from_text = false;
        if (rc == SQLITE_OK) rc = api->xPhraseFirst(fts, 0, &places, &in_column, &offset);
        for (; rc == SQLITE_OK && in_column >= 0; api->xPhraseNext(fts, &places, &in_column, &offset)) {
            ++row.instances;
            if (in_column != sink->column) continue;
            if (row.column_places++ < sink->kept_places) {
                sink->offsets.push_back(offset);
            } else if (!counted_from_text && sink->ascii_phrase.has_value()) {
                counted_from_text = true;  // tried once a row
                if (places_from_text(api, fts, *sink, row)) break;
            }
            row.last_place = offset;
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
    if (idf <= 0.0) idf = 1e-6;
    const double freq = static_cast<double>(row.instances);
    const double D = static_cast<double>(row.row_tokens);
    double score = 0.0;
    score += idf * ((freq * (k1 + 1.0)) / (freq + k1 * (1 - b + b * D / avgdl)));
    return -1.0 * score;
}

namespace {

// Rowid ranges of the table per reading thread (see rank_phrase_matches).
constexpr std::size_t ranges_per_thread = 3;

struct RowidRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// The bm25() inputs of every match of `match`, or of those with a rowid in `range` only.
Result<Sink> collect_matches(sqlite::Connection& db, std::string_view table, const std::string& match,
                             int column, std::optional<RowidRange> range, std::size_t kept_places) {
    TEROA_CHECK(store::ensure_fts5_function(db, collect_function, collect));
    const std::string name = quoted_identifier(table);
    const std::string sql = "SELECT " + std::string(collect_function) + "(" + name + ", ?2) FROM " + name +
                            " WHERE " + name + " MATCH ?1" +
                            (range.has_value() ? " AND rowid BETWEEN ?3 AND ?4" : "");
    TEROA_TRY(sqlite::Statement query, db.prepare(sql));
    TEROA_CHECK(query.bind(1, match));
    if (range.has_value()) {
        TEROA_CHECK(query.bind(3, range->first));
        TEROA_CHECK(query.bind(4, range->last));
    }
    Sink sink;
    sink.column = column;
    sink.kept_places = kept_places;
    sink.ascii_phrase = folded_ascii_phrase(match);
    if (sqlite3_bind_pointer(query.handle(), 2, &sink, sink_type, nullptr) != SQLITE_OK)
        return fail(db.error_text());
    TEROA_CHECK(query.run());
    return sink;
}

// The ranks of the rows of `parts`, which hold consecutive rowid ranges in ascending order. The
// table's totals are the same in every part that read them.
RankedMatches ranked_from(std::vector<Sink>& parts) {
    std::size_t matching = 0;
    std::size_t offsets = 0;
    std::size_t parts_with_offsets = 0;
    const Sink* totals = nullptr;
    for (const Sink& part : parts) {
        matching += part.rows.size();
        offsets += part.offsets.size();
        if (!part.offsets.empty()) ++parts_with_offsets;
        if (totals == nullptr && part.totals_read) totals = &part;
    }
    // One part's places (a phrase in one large text) are taken as they are, not copied.
    const bool one_list = parts_with_offsets <= 1;
    RankedMatches ranked;
    if (totals == nullptr) return ranked;
    ranked.phrase_tokens = totals->phrase_tokens;
    ranked.rows.reserve(matching);
    if (!one_list) ranked.offsets.reserve(offsets);
    for (Sink& part : parts) {
        const std::size_t shift = ranked.offsets.size();
        for (const CollectedRow& row : part.rows) {
            RankedMatch& out = ranked.rows.emplace_back();
            out.rowid = row.rowid;
            out.rank =
                phrase_bm25_rank({row.instances, row.row_tokens, totals->table_rows, totals->table_tokens},
                                 static_cast<std::int64_t>(matching));
            out.column_tokens = row.column_tokens;
            out.first_offset = row.first_offset + shift;
            out.offset_count = row.offset_count;
            out.column_places = row.column_places;
            out.last_place = row.last_place;
        }
        if (part.offsets.empty()) continue;
        if (one_list) {
            ranked.offsets = std::move(part.offsets);
        } else {
            ranked.offsets.insert(ranked.offsets.end(), part.offsets.begin(), part.offsets.end());
        }
    }
    return ranked;
}

// The smallest and largest rowid of the table; none when it is empty. The full-text module
// reads its rows in rowid order either way, so each end is one step.
Result<std::optional<RowidRange>> rowid_bounds(sqlite::Connection& db, std::string_view table) {
    const std::string name = quoted_identifier(table);
    RowidRange bounds;
    for (const bool last : {false, true}) {
        TEROA_TRY(sqlite::Statement query, db.prepare("SELECT rowid FROM " + name + " ORDER BY rowid " +
                                                      (last ? "DESC" : "ASC") + " LIMIT 1"));
        TEROA_TRY(const bool found, query.step());
        if (!found) return std::optional<RowidRange>{};
        TEROA_TRY(const std::int64_t rowid, query.integer(0));
        (last ? bounds.last : bounds.first) = rowid;
    }
    return std::optional<RowidRange>{bounds};
}

}  // namespace

Result<RankedMatches> rank_phrase_matches(sqlite::Connection& db, std::string_view table,
                                          const std::string& match, int column, std::size_t kept_places) {
    std::vector<Sink> parts(1);
    TEROA_TRY(parts[0], collect_matches(db, table, match, column, std::nullopt, kept_places));
    return ranked_from(parts);
}

Result<std::vector<int>> phrase_places_of_row(sqlite::Connection& db, std::string_view table,
                                              const std::string& match, int column, std::int64_t rowid) {
    TEROA_TRY(Sink sink, collect_matches(db, table, match, column, RowidRange{rowid, rowid}, every_place));
    return std::move(sink.offsets);
}

Result<RankedMatches> rank_phrase_matches(store::ReaderPool& readers, std::size_t threads,
                                          std::string_view table, const std::string& match, int column,
                                          std::size_t kept_places) {
    if (threads == 0) threads = 1;
    // A few rowid ranges a thread, the same ones each time: a thread's reader then finds the pages
    // of its ranges already mapped, and a thread the machine runs late leaves only small ranges
    // for the others to take over. The bounds are read once, by the first range that starts, so
    // that the ranges tile the span that one reader saw.
    const std::size_t ranges = threads * ranges_per_thread;
    std::vector<Sink> parts(ranges);
    std::once_flag bounds_read;
    Result<std::optional<RowidRange>> bounds = std::optional<RowidRange>{};
    TEROA_CHECK(readers.run(ranges, threads, [&](std::size_t i, sqlite::Connection& db) -> Status {
        std::call_once(bounds_read, [&] { bounds = rowid_bounds(db, table); });
        if (!bounds.ok()) return bounds.failure();
        if (!bounds->has_value()) return {};
        const RowidRange whole = **bounds;
        const std::uint64_t span =
            static_cast<std::uint64_t>(whole.last) - static_cast<std::uint64_t>(whole.first);
        const std::uint64_t count = span < ranges ? span + 1 : ranges;
        if (i >= count) return {};
        // Ends at multiples of span / count, computed without overflow for any rowids.
        const auto end_of = [&](std::uint64_t k) {
            return static_cast<std::int64_t>(static_cast<std::uint64_t>(whole.first) + span / count * k +
                                             span % count * k / count);
        };
        const RowidRange range{i == 0 ? whole.first : end_of(i) + 1,
                               i + 1 == count ? whole.last : end_of(i + 1)};
        TEROA_TRY(parts[i], collect_matches(db, table, match, column, range, kept_places));
        return {};
    }));
    return ranked_from(parts);
}

}  // namespace teroa::search
