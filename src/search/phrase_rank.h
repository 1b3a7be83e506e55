#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "store/reader_pool.h"
#include "store/sqlite.h"

// The rank that a full-text table's built-in bm25() gives every row of a query of one phrase,
// computed in one pass over the matches. bm25() first runs the phrase over the whole table a
// second time only to count the rows it matches; that count is the number of rows the query
// itself yields, so it is taken from the pass instead. The ranks are the same doubles bm25()
// returns, bit for bit.
namespace teroa::search {

struct RankedMatch {
    std::int64_t rowid = 0;
    double rank = 0;  // as `rank` orders: lower is better
    // What a snippet of the row needs from the index: the column's length in tokens and where
    // the phrase matches in it (RankedMatches::offsets[first_offset..+offset_count], ascending).
    int column_tokens = 0;
    std::size_t first_offset = 0;
    std::size_t offset_count = 0;
    // Every place of the phrase in the column, of which the first offset_count are kept, and the
    // last of them (-1: none).
    std::size_t column_places = 0;
    int last_place = -1;

    bool places_cut() const { return offset_count < column_places; }
};
struct RankedMatches {
    std::vector<RankedMatch> rows;  // in rowid order
    std::vector<int> offsets;
    int phrase_tokens = 0;

    std::vector<int> column_matches(const RankedMatch& row) const {
        const auto first = offsets.begin() + static_cast<std::ptrdiff_t>(row.first_offset);
        return {first, first + static_cast<std::ptrdiff_t>(row.offset_count)};
    }
};

// Places kept of each row unless a caller asks for fewer: all of them.
inline constexpr std::size_t every_place = static_cast<std::size_t>(-1);

// Every row of `table` that the one-phrase query `match` matches, with its rank and the
// phrase's places in `column`, at most `kept_places` of them a row (the first ones; a phrase
// that stands millions of times in one text would otherwise be kept in as many integers, when a
// snippet mostly needs the first few). `table` is one of our own full-text tables, never
// outside input.
Result<RankedMatches> rank_phrase_matches(sqlite::Connection& db, std::string_view table,
                                          const std::string& match, int column,
                                          std::size_t kept_places = every_place);

// The same answer, the table read in rowid ranges on up to `threads` threads with readers of
// the pool (see ReaderPool for what they see).
Result<RankedMatches> rank_phrase_matches(store::ReaderPool& readers, std::size_t threads,
                                          std::string_view table, const std::string& match, int column,
                                          std::size_t kept_places = every_place);

// Every place of the phrase in `column` of the row `rowid`, in order: what a row whose places
// were cut needs when its snippet reaches past them.
Result<std::vector<int>> phrase_places_of_row(sqlite::Connection& db, std::string_view table,
                                              const std::string& match, int column, std::int64_t rowid);

// What bm25() reads of one row and of its table.
struct PhraseRankInputs {
    std::int64_t instances = 0;     // the phrase's matches in the row, all columns
    std::int64_t row_tokens = 0;    // the row's tokens, all columns
    std::int64_t table_rows = 0;    // rows in the table
    std::int64_t table_tokens = 0;  // tokens in the table, all columns
};

// bm25()'s rank of a row with the default column weights, when `matching_rows` rows of the
// table match the phrase.
double phrase_bm25_rank(const PhraseRankInputs& row, std::int64_t matching_rows);

}  // namespace teroa::search
