#pragma once

#include <optional>
#include <string_view>

// Substring tests whose cost grows with the text plus the needle, never with their product: a
// needle of thousands of one letter against a text of millions of it costs a plain search, or
// the database's LIKE, thousands of comparisons a place.
namespace teroa::store {

// Whether `needle` stands in `text`, byte for byte.
bool contains_bytes(std::string_view text, std::string_view needle);

// Whether `text` LIKE '%' || q || '%', as the database's LIKE answers it (its reading of UTF-8,
// the text up to its first NUL, ASCII letters folded, "%" for any run and "_" for any one
// character).
bool like_contains(std::string_view text, std::string_view q);

}  // namespace teroa::store
