#include "search/linear_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "search/border_table.h"
#include "search/progression_search.h"
#include "search/wildcard_part_search.h"
#include "store/search_grams.h"
#include "store/sqlite_utf8.h"

namespace teroa::search {
namespace {

constexpr std::size_t short_needle_bytes = 16;
// Past this many characters a part with "_" costs the bit-parallel search more words a character
// than its transform costs.
constexpr std::size_t most_wildcard_part_characters = 1024;
// Past this many characters a part with "_" whose progressions cost a quarter of its bit-parallel
// search's words or less is searched through them, on the text read into an array.
constexpr std::size_t least_progression_part_characters = 256;

// A search for one part of a pattern, fed the text one character at a time. A part of literal
// characters is searched with Knuth-Morris-Pratt; one with "_", which stands for any one
// character, with shift-and (bit i of the state is set while the part's first i + 1 characters
// end at the character fed).
struct PartSearch {
    std::vector<std::uint32_t> needle;
    bool wildcard = false;
    BorderSearch<std::vector<std::uint32_t>> literal;
    std::size_t words = 0;  // wildcard
    std::vector<std::uint64_t> any;  // the "_" places
    std::unordered_map<std::uint32_t, std::vector<std::uint64_t>> of;  // each literal's places and "_"'s
    // of[c] for c below 0x80, null for any: the map's entries stay where they are when the search
    // is moved, `any` does not.
    std::vector<const std::vector<std::uint64_t>*> ascii_masks;
    std::vector<std::uint64_t> state;

    explicit PartSearch(std::vector<std::uint32_t> part) : needle(std::move(part)) {
        wildcard = std::find(needle.begin(), needle.end(), std::uint32_t{'_'}) != needle.end();
        if (!wildcard) {
            literal = BorderSearch<std::vector<std::uint32_t>>(needle);
            return;
        }
        words = (needle.size() + 63) / 64;
        any.assign(words, 0);
        state.assign(words, 0);
        for (std::size_t i = 0; i < needle.size(); ++i)
            if (needle[i] == '_') any[i / 64] |= std::uint64_t{1} << (i % 64);
        for (std::size_t i = 0; i < needle.size(); ++i) {
            if (needle[i] == '_') continue;
            const auto placed = of.try_emplace(needle[i], any).first;
            placed->second[i / 64] |= std::uint64_t{1} << (i % 64);
        }
        ascii_masks.assign(0x80, nullptr);
        for (const auto& [c, mask] : of)
            if (c < 0x80) ascii_masks[c] = &mask;
    }

    // True when the part ends at the character fed.
    bool feed(std::uint32_t c) {
        if (!wildcard) return literal.feed(c);
        const std::vector<std::uint64_t>* mask = nullptr;
        if (c < 0x80) {
            mask = ascii_masks[c] != nullptr ? ascii_masks[c] : &any;
        } else {
            const auto found = of.find(c);
            mask = found != of.end() ? &found->second : &any;
        }
        std::uint64_t carry = 1;
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint64_t next = state[w] >> 63;
            state[w] = ((state[w] << 1) | carry) & (*mask)[w];
            carry = next;
        }
        const std::size_t last = needle.size() - 1;
        return ((state[last / 64] >> (last % 64)) & 1) != 0;
    }
};

std::uint32_t char_at(const std::vector<std::uint32_t>& text, std::size_t i) { return text[i]; }
std::uint32_t char_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// The first place at or after `from` where `needle` stands in `text` (Knuth-Morris-Pratt), or
// text.size() when it stands nowhere; `needle` is not empty.
template <class Text>
std::size_t find_from(const Text& text, std::size_t from, const std::vector<std::uint32_t>& needle) {
    const std::vector<std::size_t> border = borders_of(needle);
    for (std::size_t i = from, k = 0; i < text.size(); ++i) {
        const std::uint32_t c = char_at(text, i);
        while (k > 0 && c != needle[k])
            k = border[k - 1];
        if (c == needle[k]) ++k;
        if (k == needle.size()) return i + 1 - needle.size();
    }
    return text.size();
}

// The characters LIKE reads of a text, one byte each, when they are all ASCII: the text up to its
// first NUL, letters folded. A quarter of the memory of a character array, and no reading of
// UTF-8.
std::optional<std::string> folded_ascii_like(std::string_view text) {
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    std::string out(text);
    // Eight bytes at a time: megabytes are read here. With every byte below 0x80, adding 0x80 - 'A'
    // to each sets its top bit from 'A' on, and adding 0x80 - 'Z' - 1 from past 'Z' on, without
    // carrying into the next byte.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t tops = 0x80 * ones;
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= out.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, out.data() + i, sizeof word);
        high |= word;
        const std::uint64_t upper = ((word + (0x80 - 'A') * ones) ^ (word + (0x80 - 'Z' - 1) * ones)) & tops;
        word |= upper >> 2;  // 0x20, the bit that makes a letter small
        std::memcpy(out.data() + i, &word, sizeof word);
    }
    if ((high & tops) != 0) return std::nullopt;
    for (; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 0x80) return std::nullopt;
        if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Whether the parts stand in `chars` one after another, each past the one before.
template <class Text>
bool parts_stand_in(const Text& chars, const std::vector<std::vector<std::uint32_t>>& parts) {
    std::size_t at = 0;
    for (const std::vector<std::uint32_t>& part : parts) {
        const bool wildcard = std::find(part.begin(), part.end(), any_one_character) != part.end();
        const std::size_t found = wildcard ? find_wildcard_part(chars, at, part) : find_from(chars, at, part);
        if (found == chars.size()) return false;
        at = found + part.size();
    }
    return true;
}

}  // namespace

NeedleSearch::NeedleSearch(std::string_view needle) : needle_(needle) {
    if (needle_.size() > short_needle_bytes) border_ = borders_of(needle_);
}

bool NeedleSearch::in(std::string_view text) const {
    if (needle_.empty()) return true;
    if (needle_.size() > text.size()) return false;
    // A short needle costs the plain search at most its length a place, and it is faster.
    if (needle_.size() <= short_needle_bytes) return text.find(needle_) != std::string_view::npos;
    for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != needle_[k])
            k = border_[k - 1];
        if (text[i] == needle_[k]) ++k;
        if (k == needle_.size()) return true;
    }
    return false;
}

bool contains_bytes(std::string_view text, std::string_view needle) { return NeedleSearch(needle).in(text); }

bool like_contains(std::string_view text, std::string_view q) {
    // With "%" on both ends, the parts between wildcards match where each first stands after the
    // one before it.
    std::vector<std::vector<std::uint32_t>> parts(1);
    for (const std::uint32_t c : store::like_characters(q)) {
        if (c != '%') {
            parts.back().push_back(c);
        } else if (!parts.back().empty()) {
            parts.emplace_back();
        }
    }
    if (parts.back().empty()) parts.pop_back();
    if (parts.empty()) return true;
    const auto has_wildcard = [](const std::vector<std::uint32_t>& part) {
        return std::find(part.begin(), part.end(), any_one_character) != part.end();
    };
    // A part with "_" past a few words of states, or past a few with few progressions, is found
    // through its progressions or its transform, on the text's characters read once into an
    // array; every other part on the text as it is read.
    if (std::any_of(parts.begin(), parts.end(), [&](const std::vector<std::uint32_t>& part) {
            if (!has_wildcard(part)) return false;
            if (part.size() > most_wildcard_part_characters) return true;
            return part.size() > least_progression_part_characters &&
                   plan_progressions(part, part.size() / 4).has_value();
        })) {
        if (const std::optional<std::string> ascii = folded_ascii_like(text))
            return parts_stand_in(std::string_view(*ascii), parts);
        return parts_stand_in(store::like_characters(text), parts);
    }
    std::vector<PartSearch> searches;
    for (auto& part : parts)
        searches.emplace_back(std::move(part));
    std::size_t at = 0;
    bool found = false;
    store::for_each_like_character(text, [&](std::uint32_t c) {
        if (!searches[at].feed(c)) return true;
        if (++at < searches.size()) return true;
        found = true;
        return false;
    });
    return found;
}

}  // namespace teroa::search
