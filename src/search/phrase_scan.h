#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "search/phrase_rank.h"
#include "store/sqlite.h"

// The rows of a trigram full-text table that a one-phrase query matches, with the ranks and
// places rank_phrase_matches() gives, found without the module's phrase query. That query reads
// the position list of every trigram of the phrase on its own, repeats included: a phrase of a
// thousand times one letter against a text of millions of that letter reads the same list a
// thousand times over, for minutes and gigabytes. Here the index only narrows the rows (a few of
// the phrase's distinct trigrams, each once), and each candidate's text is run through the
// table's own tokenizer into a linear-time search for the phrase's folded characters.
namespace teroa::search {

// Whether a phrase is one the phrase query serves badly: a trigram of it stands in it twice, or
// it has more trigrams than the index is asked to follow at once.
bool phrase_wants_scan(std::string_view phrase);

// A full-text query that every row holding the phrase (as the trigram tokenizer folds it)
// matches: up to `most` of its distinct trigrams, each as a phrase of its own, joined by AND,
// each limited to `column` when one is named. Empty when the phrase has fewer than three
// characters.
std::string phrase_candidates_query(std::string_view phrase, std::size_t most, std::string_view column = {});

// Every row of `table` where `phrase` stands in one of `indexed_columns` (the table's columns
// that are not UNINDEXED), with the rank bm25() gives it and the phrase's places in `column`, in
// rowid order: the same answer as rank_phrase_matches() for the query of that one phrase, with
// at most `kept_places` places kept a row. `table` and the columns are our own, never outside
// input.
Result<RankedMatches> scan_phrase_matches(sqlite::Connection& db, std::string_view table,
                                          std::string_view phrase, const std::vector<int>& indexed_columns,
                                          int column, std::size_t kept_places = every_place);

// Every place of the phrase in `column` of the row `rowid` (none when the row does not hold it).
Result<std::vector<int>> scanned_phrase_places_of_row(sqlite::Connection& db, std::string_view table,
                                                      std::string_view phrase,
                                                      const std::vector<int>& indexed_columns, int column,
                                                      std::int64_t rowid);

}  // namespace teroa::search
