#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "store/sqlite.h"

// A side index of the full-text table for queries the trigram index cannot serve. For every row
// of local_file_fts (by its rowid) it keeps the row's file id, the byte length of its longer text
// column, and each single character and pair of adjacent characters of its content, seen as the
// database's LIKE sees them: the text up to its first NUL, ASCII letters folded to lower case.
// A row holds a substring under LIKE only if it holds every character and pair of it, so the
// index selects candidates that LIKE itself then confirms; it never decides a match alone.
namespace teroa::store {

// Tables: local_file_search_keys (fts_rowid, local_file_id, text_bytes) and the contentless
// full-text table local_file_search_grams, whose row with the same rowid holds the gram terms.
inline constexpr const char* search_grams_schema = R"sql(
CREATE TABLE IF NOT EXISTS local_file_search_keys (
    fts_rowid INTEGER PRIMARY KEY,
    local_file_id,
    text_bytes INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_local_file_search_keys_bytes ON local_file_search_keys(text_bytes);
CREATE INDEX IF NOT EXISTS idx_local_file_search_keys_file ON local_file_search_keys(local_file_id);
CREATE VIRTUAL TABLE IF NOT EXISTS local_file_search_grams USING fts5(
    grams,
    content = '',
    contentless_delete = 1,
    detail = 'none',
    tokenize = 'ascii'
);
)sql";

// The characters of a text as SQLite's LIKE reads them (its lenient UTF-8 reading), up to the
// first NUL, ASCII letters folded.
std::vector<std::uint32_t> like_characters(std::string_view text);

// The gram terms of a content, space-separated, each once.
std::string content_gram_terms(std::string_view content);

// The terms that stand for one character and for a pair of adjacent characters.
std::string unigram_term(std::uint32_t c);
std::string bigram_term(std::uint32_t first, std::uint32_t second);

// Keeps the side index in step with one full-text row written or deleted. Callers run them in
// the same transaction or savepoint as the full-text statement. `gram_terms`, when given, is
// content_gram_terms(content) computed beforehand (a scan does it on its reader threads, so
// that the writer holding the lock does not).
Status add_search_grams(sqlite::Connection& db, std::int64_t fts_rowid, std::string_view file_id,
                        std::string_view file_name, std::string_view content,
                        std::optional<std::string_view> gram_terms = std::nullopt);
Status remove_search_grams(sqlite::Connection& db, std::int64_t fts_rowid);

// The full-text rowids the side index holds for a file, found through its file id index; none
// when the side index is missing, so the caller reads the full-text table instead.
Result<std::optional<std::vector<std::int64_t>>> search_gram_rowids_of_file(sqlite::Connection& db,
                                                                            std::string_view file_id);

// Creates the side index and fills it from every full-text row when it is missing (a database
// written before it existed), or adds what an older side index lacks (its file id index). A
// failed fill removes it again, so searches use the plain ways.
Status ensure_search_grams(sqlite::Connection& db);

}  // namespace teroa::store
