#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

// Substring tests whose cost grows with the text plus the needle, never with their product: a
// needle of thousands of one letter against a text of millions of it costs a plain search, or
// the database's LIKE, thousands of comparisons a place.
namespace teroa::search {

// Whether `needle` stands in `text`, byte for byte.
bool contains_bytes(std::string_view text, std::string_view needle);

// The same test of one needle against many texts, its table built once.
class NeedleSearch {
public:
    explicit NeedleSearch(std::string_view needle);
    bool in(std::string_view text) const;

private:
    std::string needle_;
    std::vector<std::size_t> border_;  // for a needle past a few bytes
};

// Whether `text` LIKE '%' || q || '%', as the database's LIKE answers it (its reading of UTF-8,
// the text up to its first NUL, ASCII letters folded, "%" for any run and "_" for any one
// character).
bool like_contains(std::string_view text, std::string_view q);

}  // namespace teroa::search
