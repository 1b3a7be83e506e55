#include "store/linear_search.h"

#include <cstdint>
#include <vector>

#include "store/search_grams.h"

namespace teroa::store {
namespace {

constexpr std::size_t short_needle_bytes = 16;

// The first place at or after `from` where `needle` stands in `text` (Knuth-Morris-Pratt), or
// text.size() when it stands nowhere; `needle` is not empty.
template <class Sequence>
std::size_t find_from(const Sequence& text, std::size_t from, const Sequence& needle) {
    std::vector<std::size_t> border(needle.size(), 0);
    for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k])
            k = border[k - 1];
        if (needle[i] == needle[k]) ++k;
        border[i] = k;
    }
    for (std::size_t i = from, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != needle[k])
            k = border[k - 1];
        if (text[i] == needle[k]) ++k;
        if (k == needle.size()) return i + 1 - needle.size();
    }
    return text.size();
}

}  // namespace

bool contains_bytes(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    if (needle.size() > text.size()) return false;
    // A short needle costs the plain search at most its length a place, and it is faster.
    if (needle.size() <= short_needle_bytes) return text.find(needle) != std::string_view::npos;
    return find_from(text, 0, needle) != text.size();
}

std::optional<bool> like_contains(std::string_view text, std::string_view q) {
    if (q.find('_') != std::string_view::npos) return std::nullopt;
    const std::vector<std::uint32_t> pattern = like_characters(q);
    const std::vector<std::uint32_t> characters = like_characters(text);
    // With "%" on both ends, the parts between wildcards match where each first stands after the
    // one before it.
    std::size_t at = 0;
    std::vector<std::uint32_t> part;
    for (std::size_t i = 0; i <= pattern.size(); ++i) {
        if (i < pattern.size() && pattern[i] != '%') {
            part.push_back(pattern[i]);
            continue;
        }
        if (part.empty()) continue;
        if (part.size() > characters.size() - at) return false;
        const std::size_t found = find_from(characters, at, part);
        if (found == characters.size()) return false;
        at = found + part.size();
        part.clear();
    }
    return true;
}

}  // namespace teroa::store
