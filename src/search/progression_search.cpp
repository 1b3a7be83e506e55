#include "search/progression_search.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "search/wildcard_part_search.h"

namespace teroa::search {
namespace {

// Places searched at once: the bitmaps of a stretch stay in the processor's cache, and a part
// that stands early is found without reading the whole text.
constexpr std::size_t smallest_chunk = std::size_t{1} << 16;
// Steps tried for each progression: the next few offsets of its character not yet covered.
constexpr int steps_tried = 4;
constexpr std::size_t bitmap_cost = 8;

using Words = std::vector<std::uint64_t>;

// Bit i of word i / 64 set where text[start + i] is c, for i < span; `words` words in all.
void fill_bitmap(const std::vector<std::uint32_t>& text, std::size_t start, std::size_t span, std::uint32_t c,
                 std::size_t words, Words& bits) {
    bits.assign(words, 0);
    const std::uint32_t* at = text.data() + start;
    for (std::size_t i = 0; i < span; ++i)
        bits[i / 64] |= static_cast<std::uint64_t>(at[i] == c) << (i % 64);
}

void fill_bitmap(std::string_view text, std::size_t start, std::size_t span, std::uint32_t c, std::size_t words,
                 Words& bits) {
    bits.assign(words, 0);
    if (c > 0x7F) return;  // not in a text of ASCII
    const auto wanted = static_cast<unsigned char>(c);
    const auto* at = reinterpret_cast<const unsigned char*>(text.data()) + start;
    const std::size_t full = span / 64;
#if defined(__SSE2__)
    // Sixteen bytes a comparison (SSE2, which every x86-64 has).
    const __m128i broadcast = _mm_set1_epi8(static_cast<char>(wanted));
    for (std::size_t w = 0; w < full; ++w) {
        std::uint64_t word = 0;
        for (unsigned b = 0; b < 64; b += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 64 * w + b));
            const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, broadcast)));
            word |= static_cast<std::uint64_t>(equal) << b;
        }
        bits[w] = word;
    }
#else
    for (std::size_t w = 0; w < full; ++w) {
        std::uint64_t word = 0;
        for (unsigned b = 0; b < 64; ++b)
            word |= static_cast<std::uint64_t>(at[64 * w + b] == wanted) << b;
        bits[w] = word;
    }
#endif
    for (std::size_t i = 64 * full; i < span; ++i)
        bits[i / 64] |= static_cast<std::uint64_t>(at[i] == wanted) << (i % 64);
}

// Bits offset .. offset + 63 of `from`, read as one word starting at word w; the words past
// `words` read as zero.
std::uint64_t shifted(const std::uint64_t* from, std::size_t words, std::size_t w, std::size_t offset) {
    const std::size_t q = w + offset / 64;
    const unsigned r = offset % 64;
    const std::uint64_t low = q < words ? from[q] : 0;
    if (r == 0) return low;
    const std::uint64_t high = q + 1 < words ? from[q + 1] : 0;
    return (low >> r) | (high << (64 - r));
}

// into[w] = from[w] & (from shifted down by offset)[w]: the doubling of a progression's run.
void double_into(const Words& from, std::size_t offset, Words& into) {
    const std::size_t words = from.size();
    into.resize(words);
    const std::size_t q = offset / 64;
    const unsigned r = offset % 64;
    // Where both words read lie inside, without the checks.
    const std::size_t inside = words > q + 1 ? words - q - 1 : 0;
    const std::uint64_t* f = from.data();
    std::uint64_t* t = into.data();
    if (r == 0) {
        for (std::size_t w = 0; w < inside; ++w)
            t[w] = f[w] & f[w + q];
    } else {
        std::size_t w = 0;
#if defined(__SSE2__)
        const __m128i right = _mm_cvtsi32_si128(static_cast<int>(r));
        const __m128i left = _mm_cvtsi32_si128(static_cast<int>(64 - r));
        for (; w + 2 <= inside; w += 2) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + w + q));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + w + q + 1));
            const __m128i word = _mm_or_si128(_mm_srl_epi64(low, right), _mm_sll_epi64(high, left));
            const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + w));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t + w), _mm_and_si128(own, word));
        }
#endif
        for (; w < inside; ++w)
            t[w] = f[w] & ((f[w + q] >> r) | (f[w + q + 1] << (64 - r)));
    }
    for (std::size_t w = inside; w < words; ++w)
        t[w] = f[w] & shifted(f, words, w, offset);
}

// acc[w] &= (from shifted down by offset)[w]; `from` holds every word read.
void and_shifted(Words& acc, const Words& from, std::size_t offset) {
    const std::size_t q = offset / 64;
    const unsigned r = offset % 64;
    const std::uint64_t* f = from.data() + q;
    std::uint64_t* a = acc.data();
    const std::size_t words = acc.size();
    if (r == 0) {
        for (std::size_t w = 0; w < words; ++w)
            a[w] &= f[w];
        return;
    }
    std::size_t w = 0;
#if defined(__SSE2__)
    // Two words at a time.
    const __m128i right = _mm_cvtsi32_si128(static_cast<int>(r));
    const __m128i left = _mm_cvtsi32_si128(static_cast<int>(64 - r));
    for (; w + 2 <= words; w += 2) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + w));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + w + 1));
        const __m128i word = _mm_or_si128(_mm_srl_epi64(low, right), _mm_sll_epi64(high, left));
        auto* at = reinterpret_cast<__m128i*>(a + w);
        _mm_storeu_si128(at, _mm_and_si128(_mm_loadu_si128(at), word));
    }
#endif
    for (; w < words; ++w)
        a[w] &= (f[w] >> r) | (f[w + 1] << (64 - r));
}

bool all_zero(const Words& acc) {
    return std::all_of(acc.begin(), acc.end(), [](std::uint64_t w) { return w == 0; });
}

// The first place from `from` on that passes the plan and that `confirm` accepts, in order.
template <class Text, class Confirm>
FilteredFind find_in(const Text& text, std::size_t from, const ProgressionPlan& plan, const Confirm& confirm) {
    const std::size_t n = text.size();
    const std::size_t m = plan.part_size;
    if (from > n || n - from < m) return {n, false};
    const std::size_t last = n - m;
    const std::size_t chunk = std::max(smallest_chunk, (4 * m + 63) / 64 * 64);
    Words acc;
    Words bits;
    Words level;
    Words next;
    for (std::size_t start = from; start <= last; start += chunk) {
        const std::size_t places = std::min(chunk, last - start + 1);
        // The text's positions a place of this stretch reads, all inside the text, and a word of
        // zeros past them for the shifted reads.
        const std::size_t span = places + m - 1;
        const std::size_t words = (span + 63) / 64 + 1;
        acc.assign((places + 63) / 64, ~std::uint64_t{0});
        if (places % 64 != 0) acc.back() = (std::uint64_t{1} << (places % 64)) - 1;
        bool empty = false;
        for (std::size_t g = 0; g < plan.groups.size() && !empty; ++g) {
            const ProgressionGroup& group = plan.groups[g];
            if (g == 0 || group.character != plan.groups[g - 1].character)
                fill_bitmap(text, start, span, group.character, words, bits);
            // `run` has bit i set where the character stands at i, i + step, ... (length places);
            // exact wherever those all lie inside the stretch, which is everywhere it is read.
            const Words* run = &bits;
            std::size_t length = 1;
            for (const Progression& p : group.progressions) {
                while (2 * length <= p.count) {
                    double_into(*run, group.step * length, next);
                    level.swap(next);
                    run = &level;
                    length *= 2;
                }
                // Two runs of `length` overlapping cover the progression's count.
                and_shifted(acc, *run, p.first);
                if (p.count > length) and_shifted(acc, *run, p.first + group.step * (p.count - length));
            }
            empty = all_zero(acc);
        }
        if (empty) continue;
        for (std::size_t w = 0; w < acc.size(); ++w) {
            for (std::uint64_t bits_left = acc[w]; bits_left != 0; bits_left &= bits_left - 1) {
                const std::size_t place = start + 64 * w + static_cast<std::size_t>(std::countr_zero(bits_left));
                const Verdict verdict = confirm(place);
                if (verdict == Verdict::accepted) return {place, false};
                if (verdict == Verdict::given_up) return {place, true};
            }
        }
    }
    return {n, false};
}

struct Placed {
    std::uint32_t character = 0;
    std::size_t step = 1;
    Progression progression;
};

// Every progression of the part, found greedily: from each offset of a character not yet
// covered, the step among the next few of its offsets that covers the most. Progressions may
// overlap; an offset is then tested twice, which changes nothing. None when the part has more
// characters than `most_characters`, or when the search for steps would cost too much.
std::optional<std::vector<Placed>> progressions_of(const std::vector<std::uint32_t>& part,
                                                   std::size_t most_characters) {
    const std::size_t m = part.size();
    std::vector<std::uint32_t> characters;  // in the order they first stand
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> offsets;
    for (std::size_t j = 0; j < m; ++j) {
        if (part[j] == any_one_character) continue;
        auto [placed, added] = offsets.try_emplace(part[j]);
        if (added) {
            characters.push_back(part[j]);
            if (characters.size() > most_characters) return std::nullopt;
        }
        placed->second.push_back(j);
    }
    if (characters.empty()) return std::nullopt;
    std::vector<Placed> found;
    std::vector<char> covered(m, 0);
    std::size_t work = 0;
    const std::size_t most_work = 16 * m + 64;
    for (const std::uint32_t c : characters) {
        const std::vector<std::size_t>& at = offsets[c];
        for (std::size_t i = 0; i < at.size(); ++i) {
            const std::size_t first = at[i];
            if (covered[first] != 0) continue;
            std::size_t best_step = 1;
            std::size_t best_count = 1;
            int tried = 0;
            for (std::size_t k = i + 1; k < at.size() && tried < steps_tried; ++k) {
                if (++work > most_work) return std::nullopt;
                if (covered[at[k]] != 0) continue;
                ++tried;
                const std::size_t step = at[k] - first;
                std::size_t count = 1;
                while (first + step * count < m && part[first + step * count] == c) {
                    ++count;
                    ++work;
                }
                if (count > best_count) {
                    best_step = step;
                    best_count = count;
                }
            }
            for (std::size_t t = 0; t < best_count; ++t)
                covered[first + best_step * t] = 1;
            found.push_back(Placed{c, best_step, Progression{first, best_count}});
        }
    }
    return found;
}

// The plan of the progressions chosen: grouped by character and step, those of one character
// next to each other, each group's by count.
ProgressionPlan plan_of(const std::vector<Placed>& chosen, std::size_t part_size, bool exact) {
    ProgressionPlan plan;
    plan.part_size = part_size;
    plan.exact = exact;
    std::vector<std::uint32_t> characters;
    for (const Placed& placed : chosen) {
        if (std::find(characters.begin(), characters.end(), placed.character) == characters.end())
            characters.push_back(placed.character);
        auto group = std::find_if(plan.groups.begin(), plan.groups.end(), [&](const ProgressionGroup& g) {
            return g.character == placed.character && g.step == placed.step;
        });
        if (group == plan.groups.end())
            group = plan.groups.insert(plan.groups.end(), ProgressionGroup{placed.character, placed.step, {}});
        group->progressions.push_back(placed.progression);
        plan.cost += std::has_single_bit(placed.progression.count) ? 1 : 2;
    }
    plan.cost += bitmap_cost * characters.size();
    std::stable_sort(plan.groups.begin(), plan.groups.end(), [&](const ProgressionGroup& a, const ProgressionGroup& b) {
        const auto rank = [&](std::uint32_t c) { return std::find(characters.begin(), characters.end(), c); };
        return rank(a.character) < rank(b.character);
    });
    for (ProgressionGroup& group : plan.groups) {
        std::sort(group.progressions.begin(), group.progressions.end(),
                  [](const Progression& a, const Progression& b) { return a.count < b.count; });
        plan.cost += static_cast<std::size_t>(std::bit_width(group.progressions.back().count)) - 1;
    }
    return plan;
}

}  // namespace

std::optional<ProgressionPlan> plan_progressions(const std::vector<std::uint32_t>& part, std::size_t most_cost) {
    const std::optional<std::vector<Placed>> found = progressions_of(part, most_cost / bitmap_cost);
    if (!found.has_value()) return std::nullopt;
    // Each progression costs a word or more: past the cost in count, none is assembled.
    if (found->size() > most_cost) return std::nullopt;
    ProgressionPlan plan = plan_of(*found, part.size(), true);
    if (plan.cost > most_cost) return std::nullopt;
    return plan;
}

std::optional<ProgressionPlan> filter_progressions(const std::vector<std::uint32_t>& part, std::size_t most_cost) {
    std::optional<std::vector<Placed>> found = progressions_of(part, part.size());
    if (!found.has_value()) return std::nullopt;
    std::stable_sort(found->begin(), found->end(), [](const Placed& a, const Placed& b) {
        return a.progression.count > b.progression.count;
    });
    // The longest first, while the plan's cost allows, as plan_of counts it: a character's
    // bitmap, a group's doublings up to its longest (the first taken), a progression's ANDs.
    std::vector<Placed> chosen;
    std::vector<std::uint32_t> characters;
    std::vector<std::pair<std::uint32_t, std::size_t>> groups;
    std::size_t cost = 0;
    for (const Placed& placed : *found) {
        std::size_t more = std::has_single_bit(placed.progression.count) ? 1 : 2;
        const bool new_character =
            std::find(characters.begin(), characters.end(), placed.character) == characters.end();
        if (new_character) more += bitmap_cost;
        const std::pair<std::uint32_t, std::size_t> group{placed.character, placed.step};
        const bool new_group = std::find(groups.begin(), groups.end(), group) == groups.end();
        if (new_group) more += static_cast<std::size_t>(std::bit_width(placed.progression.count)) - 1;
        if (cost + more > most_cost) continue;
        cost += more;
        if (new_character) characters.push_back(placed.character);
        if (new_group) groups.push_back(group);
        chosen.push_back(placed);
    }
    if (chosen.empty()) return std::nullopt;
    const bool exact = chosen.size() == found->size();
    return plan_of(chosen, part.size(), exact);
}

std::size_t find_by_progressions(const std::vector<std::uint32_t>& text, std::size_t from,
                                 const ProgressionPlan& plan) {
    return find_in(text, from, plan, [](std::size_t) { return Verdict::accepted; }).at;
}

std::size_t find_by_progressions(std::string_view folded_ascii, std::size_t from, const ProgressionPlan& plan) {
    return find_in(folded_ascii, from, plan, [](std::size_t) { return Verdict::accepted; }).at;
}

FilteredFind find_by_filter(const std::vector<std::uint32_t>& text, std::size_t from, const ProgressionPlan& plan,
                            const std::function<Verdict(std::size_t)>& confirm) {
    return find_in(text, from, plan, confirm);
}

FilteredFind find_by_filter(std::string_view folded_ascii, std::size_t from, const ProgressionPlan& plan,
                            const std::function<Verdict(std::size_t)>& confirm) {
    return find_in(folded_ascii, from, plan, confirm);
}

}  // namespace teroa::search
