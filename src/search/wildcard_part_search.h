#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The first place where a part of a LIKE pattern with "_" in it stands in a text, at a cost that
// grows with the text times the logarithm of the part, never with their product. A part of
// thousands of characters against a text of millions costs a character-by-character test, or a
// bit-parallel one, thousands of steps a place; here every place is tested at once through a
// fast Fourier transform of the text in blocks (a sum over the part's characters that is
// exact where the part stands and, for hashed characters with random weights, almost never
// exact where it does not), and each place that passes is confirmed character by character. A
// part of few progressions of equal characters (see progression_search.h) takes their bitmaps
// instead, which cost a few words per 64 places.
namespace teroa::search {

// The wildcard character of a part, as like_characters() gives it.
inline constexpr std::uint32_t any_one_character = '_';

// The first i >= from such that every character of `part` other than "_" equals text[i + j];
// text.size() when there is none. `part` is not empty.
std::size_t find_wildcard_part(const std::vector<std::uint32_t>& text, std::size_t from,
                               const std::vector<std::uint32_t>& part);
// The same for a text of ASCII characters without NUL, letters folded: one byte a character.
std::size_t find_wildcard_part(std::string_view folded_ascii, std::size_t from,
                               const std::vector<std::uint32_t>& part);

}  // namespace teroa::search
