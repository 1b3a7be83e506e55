#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Knuth-Morris-Pratt over any sequence of comparable characters (bytes, code points, folded
// characters): a needle is found in one pass over the text, however often its prefixes repeat.
namespace teroa::search {

// For each i, the length of the longest proper prefix of needle[0..i] that also ends there.
template <class Sequence>
std::vector<std::size_t> borders_of(const Sequence& needle) {
    std::vector<std::size_t> border(needle.size(), 0);
    for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k])
            k = border[k - 1];
        if (needle[i] == needle[k]) ++k;
        border[i] = k;
    }
    return border;
}

// A search for `needle` (not empty) fed the text one character at a time; nothing of the text
// is kept.
template <class Sequence>
struct BorderSearch {
    Sequence needle;
    std::vector<std::size_t> border;
    std::size_t matched = 0;
    // Bit c % 64 of each of the needle's characters: a character without its bit stands nowhere
    // in the needle, and a match then starts over at once instead of through every border.
    std::uint64_t present = 0;

    BorderSearch() = default;
    explicit BorderSearch(Sequence part) : needle(std::move(part)), border(borders_of(needle)) {
        for (const auto c : needle)
            present |= std::uint64_t{1} << (static_cast<std::uint64_t>(c) & 63);
    }

    void restart() { matched = 0; }

    // True when the needle ends with this character.
    template <class Character>
    bool feed(Character c) {
        if (((present >> (static_cast<std::uint64_t>(c) & 63)) & 1) == 0) {
            matched = 0;
            return false;
        }
        while (matched > 0 && needle[matched] != c)
            matched = border[matched - 1];
        if (needle[matched] == c) ++matched;
        if (matched < needle.size()) return false;
        matched = border[matched - 1];
        return true;
    }
};

}  // namespace teroa::search
