#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "search/matched_line.h"
#include "store/reader_pool.h"
#include "store/sqlite.h"

// The search of the file index in three ways, each tried when the one before found nothing: a
// full-text phrase, then the extracted text under LIKE, then file names and paths.
namespace teroa::search {

inline constexpr std::int64_t default_search_limit = 50;
inline constexpr std::int64_t max_search_limit = 500;

// A file found, with the text that shows why (a snippet or the matched line) when it has one.
struct FoundFile {
    std::string local_file_id;
    std::optional<std::string> matched_text;
    std::string name;
    std::string path;
    std::string updated_at;
};

// A query as every way takes it.
struct SearchQuery {
    std::string_view text;  // trimmed, into the caller's string
    std::int64_t limit = default_search_limit;
    // It holds U+0000, which no indexed text holds where a query could reach it (the database
    // reads a bound pattern or phrase only up to it): no way finds anything.
    bool matches_nothing = false;
    // Whether a way can find rows at all; a way that cannot still prepares its statement, so
    // that a missing table is reported as its failure.
    bool phrase_can_match = true;
    bool content_can_match = true;
};

// The longest query, in bytes after trimming, that a search takes on this connection; a longer
// one is refused.
std::size_t longest_search_query_bytes(const sqlite::Connection& db);

// The query as one FTS5 phrase: double quotes doubled, the whole enclosed in quotes, so that no
// character of it acts as query syntax.
std::string fts_phrase(std::string_view query);

// The trimmed query with the limit it runs to; fails for a query too long to test.
Result<SearchQuery> prepare_search_query(sqlite::Connection& db, std::string_view query,
                                         std::optional<std::int64_t> limit);

// What the phrase way found. With no rows, the phrase's miss may also mean that the content way
// can find none.
struct PhraseFound {
    std::vector<FoundFile> files;
    bool rules_out_content = false;
};

// The full-text phrase way, ranked as the table's rank orders and with each row's snippet. With
// `readers` it reads on threads beside `db`; the caller holds `db`'s lock meanwhile, or `db` is
// itself a reader.
Result<PhraseFound> phrase_way(sqlite::Connection& db, const SearchQuery& query, store::ReaderPool* readers);

// The extracted text under LIKE ("%" and "_" in the query act as wildcards), newest first, with
// each file's matched line.
Result<std::vector<FoundFile>> content_way(sqlite::Connection& db, const SearchQuery& query);

// File names under LIKE, and paths too when the query looks like one, newest first.
Result<std::vector<FoundFile>> name_way(sqlite::Connection& db, const SearchQuery& query);

}  // namespace teroa::search
