#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The forms of a query that the ways share.
namespace teroa::search {

// The query as the LIKE pattern of a substring.
std::string like_pattern(std::string_view q);

// Bytes that start a character: never more than the characters a reader finds in them.
std::size_t least_characters(std::string_view text);

}  // namespace teroa::search
