/*
 * Splits a LIKE pattern at its wildcards and gathers each literal run's grams, without duplicates
 * and in first-seen order, along with the longest run's length.
 */
#include "search/pattern_grams.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "store/search_grams.h"

namespace teroa::search {
namespace {

bool continues(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

PatternGrams pattern_grams(std::string_view pattern) {
    PatternGrams grams;
    std::unordered_set<std::string> seen;
    auto add = [&](std::string term) {
        if (seen.insert(term).second) grams.terms.push_back(std::move(term));
    };
    std::size_t start = 0;
    // The extra pass at i == size closes the last run, which no wildcard ends.
    for (std::size_t i = 0; i <= pattern.size(); ++i) {
        if (i < pattern.size() && pattern[i] != '%' && pattern[i] != '_') continue;
        const std::string_view run = pattern.substr(start, i - start);
        start = i + 1;
        const std::size_t run_chars = static_cast<std::size_t>(std::count_if(
            run.begin(), run.end(), [](char b) { return !continues(static_cast<unsigned char>(b)); }));
        grams.longest_run_chars = std::max(grams.longest_run_chars, run_chars);
        const std::vector<std::uint32_t> chars = store::like_characters(run);
        // "ab%c_" gives the bigram ab, the unigram c and a longest run of 2; the empty run after
        // "_" adds nothing.
        if (chars.size() == 1) add(store::unigram_term(chars[0]));
        // Written k + 1 < size because size - 1 would wrap for an empty run.
        for (std::size_t k = 0; k + 1 < chars.size(); ++k)
            add(store::bigram_term(chars[k], chars[k + 1]));
    }
    return grams;
}

}  // namespace teroa::search
