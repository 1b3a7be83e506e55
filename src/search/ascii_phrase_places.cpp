#include "search/ascii_phrase_places.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "search/border_table.h"

namespace teroa::search {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ull;
constexpr std::uint64_t low_ones = 0x0101010101010101ull;

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether every byte is ASCII and none is NUL.
bool plain_ascii(std::string_view text) {
    std::size_t i = 0;
    std::uint64_t bad = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        bad |= word | ((word - low_ones) & ~word & high_bits);
        if ((bad & high_bits) != 0) return false;
    }
    for (; i < text.size(); ++i)
        if (text[i] == '\0' || (static_cast<unsigned char>(text[i]) & 0x80) != 0) return false;
    return true;
}

// Places from `from` on, one byte at a time.
void count_from(std::string_view text, std::string_view phrase, std::size_t from, AsciiPlaces& places) {
    BorderSearch<std::string_view> search(phrase);
    // Fed from the start of the phrase's first possible place, so that no earlier one is counted.
    for (std::size_t i = from; i < text.size(); ++i) {
        if (!search.feed(folded(text[i]))) continue;
        ++places.count;
        places.last = static_cast<int>(i + 1 - phrase.size());
    }
}

#if defined(__SSE2__)
__m128i folded_block(const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
    return _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
}
#endif

}  // namespace

std::optional<AsciiPlaces> ascii_phrase_places(std::string_view text, std::string_view folded_phrase) {
    if (!plain_ascii(text)) return std::nullopt;
    AsciiPlaces places;
    const std::size_t m = folded_phrase.size();
    if (m == 0 || m > text.size()) return places;
    std::size_t i = 0;
#if defined(__SSE2__)
    // A short phrase is compared at sixteen places at once, one of its bytes at a time.
    constexpr std::size_t block = 16;
    if (m <= block) {
        for (; i + block + m - 1 <= text.size(); i += block) {
            __m128i all = _mm_set1_epi8(-1);
            for (std::size_t j = 0; j < m; ++j)
                all = _mm_and_si128(all, _mm_cmpeq_epi8(folded_block(text.data() + i + j), _mm_set1_epi8(folded_phrase[j])));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(all));
            if (mask == 0) continue;
            places.count += static_cast<std::size_t>(std::popcount(mask));
            places.last = static_cast<int>(i) + 31 - std::countl_zero(mask);
        }
        // The places left, each tested on its own.
        for (; i + m <= text.size(); ++i) {
            std::size_t j = 0;
            while (j < m && folded(text[i + j]) == folded_phrase[j])
                ++j;
            if (j < m) continue;
            ++places.count;
            places.last = static_cast<int>(i);
        }
        return places;
    }
#endif
    count_from(text, folded_phrase, i, places);
    return places;
}

std::optional<std::string> folded_ascii_phrase(std::string_view match) {
    if (match.size() < 2 || match.front() != '"' || match.back() != '"') return std::nullopt;
    std::string phrase;
    for (std::size_t i = 1; i + 1 < match.size(); ++i) {
        const char c = match[i];
        if (c == '"') {
            // Inside the phrase a quote stands doubled; a single one would end it.
            if (i + 2 >= match.size() || match[i + 1] != '"') return std::nullopt;
            ++i;
        }
        if (c == '\0' || (static_cast<unsigned char>(c) & 0x80) != 0) return std::nullopt;
        phrase.push_back(folded(c));
    }
    if (phrase.size() < 3) return std::nullopt;
    return phrase;
}

}  // namespace teroa::search
