#include "search/search_query.h"

#include <algorithm>

#include "core/unicode.h"
#include "search/pattern_grams.h"
#include "search/search_ways.h"

namespace teroa::search {
namespace {

// Past this many bytes a query is checked against the longest indexed text before any
// full-text statement runs: a phrase longer than every text cannot match, and building it for
// a query of megabytes would hold the connection for seconds.
constexpr std::size_t long_query_bytes = 1024;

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

}  // namespace

std::string like_pattern(std::string_view q) { return "%" + std::string(q) + "%"; }

std::size_t least_characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char b) { return (b & 0xC0) != 0x80; }));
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

Result<SearchQuery> prepare_search_query(sqlite::Connection& db, std::string_view query,
                                         std::optional<std::int64_t> limit) {
    SearchQuery prepared;
    prepared.limit =
        limit.has_value() ? std::clamp<std::int64_t>(*limit, 1, max_search_limit) : default_search_limit;
    const std::string_view q = unicode::trim(query);
    prepared.text = q;
    // Past the database's limit of a LIKE pattern no way can test a text against the query, so no
    // stored text can match it: refused before any statement, which would only hold the
    // connection for seconds to fail.
    if (const std::size_t longest = longest_search_query_bytes(db); q.size() > longest)
        return fail("search query too long: " + std::to_string(q.size()) + " bytes, at most " +
                    std::to_string(longest));
    if (q.find('\0') != std::string_view::npos) {
        prepared.matches_nothing = true;
        return prepared;
    }
    if (!q.empty() && q.size() > long_query_bytes) {
        if (const std::optional<std::int64_t> longest = longest_indexed_text(db)) {
            const auto longest_bytes = static_cast<std::size_t>(std::max<std::int64_t>(*longest, 0));
            prepared.phrase_can_match = least_characters(q) <= longest_bytes;
            // A literal run of three or more characters narrows the LIKE through the full-text
            // table: longer than every text, it leaves no row for LIKE to test.
            const std::size_t run = pattern_grams(like_pattern(q)).longest_run_chars;
            prepared.content_can_match = run < 3 || run <= longest_bytes;
        }
    }
    return prepared;
}

}  // namespace teroa::search
