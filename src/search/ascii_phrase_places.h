#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Where a phrase stands in a text as a trigram full-text table finds it, read from the text
// instead of from the table's position list, for the common case where both are plain ASCII:
// each byte is then one character and one token position, and only ASCII letters fold. A phrase
// standing millions of times in one text costs the position list an interface call a place; the
// text costs a few instructions a byte.
namespace teroa::search {

struct AsciiPlaces {
    std::size_t count = 0;  // every place, overlapping ones included
    int last = -1;          // the last place; -1 when none
};

// The phrase's places in `text`; none when the text holds a NUL or a byte past ASCII, whose
// characters the table reads otherwise. `folded_phrase` is what folded_ascii_phrase() gives.
std::optional<AsciiPlaces> ascii_phrase_places(std::string_view text, std::string_view folded_phrase);

// The phrase of a full-text query of one quoted phrase ("..." with each quote doubled), ASCII
// letters folded, when it is ASCII without NUL and has three characters or more; none otherwise.
std::optional<std::string> folded_ascii_phrase(std::string_view match);

}  // namespace teroa::search
