#include "search/wildcard_part_search.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "search/border_table.h"
#include "search/fast_fourier.h"
#include "search/progression_search.h"

namespace teroa::search {
namespace {

// Characters are hashed to this many bits and weighted by as many: the largest sum, a part of
// 50,000 characters, stays below 2^45, where the transform's rounding error is far below one
// half; a place that does not match passes with a chance of about 2^-13 (two distinct
// characters of equal hash, or weights that cancel), and is then refused by the confirmation.
constexpr int value_bits = 14;
constexpr std::size_t smallest_block = 1024;
// The most words per 64 places the bitmaps of a part's progressions may cost to be chosen over
// the transform, which costs about a hundred times as much per place; and to be chosen from the
// start, over the place-by-place test, which reads a character or more per place.
constexpr std::size_t most_progression_cost = 1024;
constexpr std::size_t most_first_progression_cost = 64;
// A part of more progressions than that is first narrowed by its longest ones, as many as this
// cost allows; each place they pass is tested on its own, until that has cost a few times the
// text again.
constexpr std::size_t most_filter_cost = 512;

std::uint64_t mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::uint32_t char_at(const std::vector<std::uint32_t>& text, std::size_t i) { return text[i]; }
std::uint32_t char_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

double value_of(std::uint32_t c) { return static_cast<double>((c * 0x9E3779B1U) >> (32 - value_bits)); }

// Whether the part stands at `at`; `work` counts the characters compared.
template <class Text>
bool stands_at(const Text& text, std::size_t at, const std::vector<std::uint32_t>& part,
               const std::vector<std::size_t>& literals, std::size_t& work) {
    for (const std::size_t j : literals) {
        ++work;
        if (char_at(text, at + j) != part[j]) return false;
    }
    return true;
}

// Every place from `from` to `last` at once, a block at a time.
template <class Text>
std::size_t transform_search(const Text& text, std::size_t from, std::size_t last,
                             const std::vector<std::uint32_t>& part, const std::vector<std::size_t>& literals) {
    const std::size_t n = text.size();
    const std::size_t m = part.size();
    // Blocks of `size` characters give size - m + 1 places each; two blocks go through one
    // complex transform, one as its real part and one as its imaginary part, since the part's
    // weights are real.
    const std::size_t places = last - from + 1;
    const std::size_t size = std::max(smallest_block, std::min(std::bit_ceil(4 * m), std::bit_ceil(m + places)));
    const std::size_t step = size - m + 1;
    const FastFourier fourier(size);

    // The part reversed with its weights, transformed once: the block's convolution with it is,
    // at index m - 1 + i, the weighted sum over the part of the text's values from place i.
    std::vector<double> kernel_re(size, 0.0);
    std::vector<double> kernel_im(size, 0.0);
    std::int64_t expected = 0;
    for (const std::size_t j : literals) {
        const auto weight = static_cast<std::int64_t>((mixed(j) >> (64 - value_bits)) | 1);
        kernel_re[m - 1 - j] = static_cast<double>(weight);
        expected += weight * static_cast<std::int64_t>(value_of(part[j]));
    }
    fourier.forward(kernel_re.data(), kernel_im.data());
    const auto sum = static_cast<double>(expected);  // exact: below 2^53

    std::vector<double> re(size);
    std::vector<double> im(size);
    std::size_t work = 0;
    for (std::size_t block = from; block <= last; block += 2 * step) {
        const std::size_t second = block + step;
        for (std::size_t t = 0; t < size; ++t) {
            re[t] = block + t < n ? value_of(char_at(text, block + t)) : 0.0;
            im[t] = second + t < n ? value_of(char_at(text, second + t)) : 0.0;
        }
        fourier.forward(re.data(), im.data());
        for (std::size_t k = 0; k < size; ++k) {
            const double r = re[k] * kernel_re[k] - im[k] * kernel_im[k];
            const double i = re[k] * kernel_im[k] + im[k] * kernel_re[k];
            re[k] = r;
            im[k] = i;
        }
        fourier.inverse(re.data(), im.data());
        for (const auto& [start, sums] : {std::pair{block, &re}, std::pair{second, &im}}) {
            for (std::size_t i = 0; i < step && start + i <= last; ++i) {
                if (std::abs((*sums)[m - 1 + i] - sum) >= 0.5) continue;
                if (stands_at(text, start + i, part, literals, work)) return start + i;
            }
        }
    }
    return n;
}

template <class Text>
std::size_t find_part(const Text& text, std::size_t from, const std::vector<std::uint32_t>& part) {
    const std::size_t n = text.size();
    const std::size_t m = part.size();
    if (from > n || n - from < m) return n;
    std::vector<std::size_t> literals;
    for (std::size_t j = 0; j < m; ++j)
        if (part[j] != any_one_character) literals.push_back(j);
    if (literals.empty()) return from;
    const std::size_t last = n - m;  // the last place where the part fits
    if (const std::optional<ProgressionPlan> plan = plan_progressions(part, most_first_progression_cost))
        return find_by_progressions(text, from, *plan);

    // Most texts hold the part's longest literal run in few places: each is tested on its own
    // until that has cost twice the text (reading it costs once), and the progressions or the
    // transform take the places after it.
    std::size_t run_start = 0;
    std::size_t run_length = 0;
    for (std::size_t j = 0; j < m;) {
        std::size_t k = j;
        while (k < m && part[k] != any_one_character)
            ++k;
        if (k - j > run_length) {
            run_start = j;
            run_length = k - j;
        }
        j = k + 1;
    }
    const std::vector<std::uint32_t> run(part.begin() + static_cast<std::ptrdiff_t>(run_start),
                                         part.begin() + static_cast<std::ptrdiff_t>(run_start + run_length));
    const std::vector<std::size_t> border = borders_of(run);
    const std::size_t budget = 2 * (n - from) + m;
    std::size_t work = 0;
    std::size_t k = 0;
    for (std::size_t i = from + run_start; i < n; ++i) {
        ++work;
        while (k > 0 && char_at(text, i) != run[k]) {
            k = border[k - 1];
            ++work;
        }
        if (char_at(text, i) == run[k]) ++k;
        if (k < run.size()) continue;
        k = border[k - 1];
        const std::size_t at = i + 1 - run.size() - run_start;
        if (at > last) return n;
        if (stands_at(text, at, part, literals, work)) return at;
        if (work <= budget) continue;
        if (at == last) return n;
        if (const std::optional<ProgressionPlan> plan = plan_progressions(part, most_progression_cost))
            return find_by_progressions(text, at + 1, *plan);
        std::size_t from_transform = at + 1;
        if (const std::optional<ProgressionPlan> filter = filter_progressions(part, most_filter_cost)) {
            std::size_t tested = 0;
            const std::size_t most_tested = 4 * (n - at) + m;
            const FilteredFind found = find_by_filter(text, at + 1, *filter, [&](std::size_t place) {
                if (stands_at(text, place, part, literals, tested)) return Verdict::accepted;
                return tested > most_tested ? Verdict::given_up : Verdict::refused;
            });
            if (!found.given_up) return found.at;
            if (found.at == last) return n;
            from_transform = found.at + 1;
        }
        return transform_search(text, from_transform, last, part, literals);
    }
    return n;
}

}  // namespace

std::size_t find_wildcard_part(const std::vector<std::uint32_t>& text, std::size_t from,
                               const std::vector<std::uint32_t>& part) {
    return find_part(text, from, part);
}

std::size_t find_wildcard_part(std::string_view folded_ascii, std::size_t from,
                               const std::vector<std::uint32_t>& part) {
    return find_part(folded_ascii, from, part);
}

}  // namespace teroa::search
