#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "store/sqlite.h"

// A full-text auxiliary function that answers exactly as the built-in snippet() does for a query
// of one phrase on a table with the trigram tokenizer, at a fraction of its cost. snippet()
// tokenizes the whole text twice for every row (once to find where sentences begin, once to
// highlight) and scores every match against every other; this one takes the phrase's places from
// the index and reads the text only around them. Same arguments as snippet():
//   phrase_snippet(table, column, open, close, ellipsis, tokens)
namespace teroa::search {

inline constexpr const char* phrase_snippet_function = "phrase_snippet";

// Registers phrase_snippet() on this connection once; later calls do nothing.
Status ensure_phrase_snippet(sqlite::Connection& db);

// What the function computes for one row, given what the index says of it: the text of the
// column (absent for NULL), the token offsets of the phrase's matches in that column in
// ascending order, the phrase's length in tokens and the column's length in tokens. A failure
// is an SQLite result code (a match past the column's end is a corrupt index).
struct PhraseSnippetRequest {
    const char* text = nullptr;  // NUL-terminated after `text_bytes` bytes, as SQLite gives it
    int text_bytes = 0;
    std::vector<int> matches;
    // Whether `matches` is only the first of them; the last of all is then `last_match`.
    bool matches_cut = false;
    int last_match = -1;
    int phrase_tokens = 1;
    int column_tokens = 0;
    std::string_view open = "[";
    std::string_view close = "]";
    std::string_view ellipsis = "...";
    int tokens = 12;
};
struct PhraseSnippet {
    int code = 0;       // SQLITE_OK when `text` holds the answer
    bool null = false;  // the answer is NULL (the column is NULL)
    // The matches were cut and the answer needs some past them; `text` holds nothing.
    bool needs_every_match = false;
    std::string text;
};
PhraseSnippet compute_phrase_snippet(const PhraseSnippetRequest& request);

// The snippet of one row whose matches are already known, its text read by `text_query` (one
// column, the row's rowid bound as ?1) without copying it. None when the query finds no row or
// the text is NULL; `request.text` is filled in here. Cut matches that do not suffice are
// replaced by what `every_match` reads.
Result<std::optional<std::string>> phrase_snippet_of_row(
    sqlite::Statement& text_query, std::int64_t rowid, PhraseSnippetRequest request,
    const std::function<Result<std::vector<int>>()>& every_match);

}  // namespace teroa::search
