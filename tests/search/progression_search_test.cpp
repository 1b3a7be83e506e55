// The progressions' bitmaps against a plain character-by-character search: the same first place
// from any start, for parts of runs, of "_" runs, of short patterns repeated, with characters of
// several bytes, standing at the very start or end of the text, overlapping themselves, and in
// texts long enough to cross the stretches the search takes at once; and through
// find_wildcard_part, where the longest literal run stands everywhere and the bitmaps take over.
#include "search/progression_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/wildcard_part_search.h"
#include "support/seeded_random.h"

namespace teroa::search {
namespace {

using Chars = std::vector<std::uint32_t>;
using teroa::testing::SeededRandom;

constexpr std::uint32_t wild = any_one_character;
constexpr std::uint32_t hangul = 0xD68C;  // 회
constexpr std::uint32_t emoji = 0x1F600;

std::size_t plain_find(const Chars& text, std::size_t from, const Chars& part) {
    for (std::size_t at = from; at + part.size() <= text.size(); ++at) {
        bool stands = true;
        for (std::size_t j = 0; j < part.size() && stands; ++j)
            stands = part[j] == wild || text[at + j] == part[j];
        if (stands) return at;
    }
    return text.size();
}

std::string ascii_of(const Chars& text) { return std::string(text.begin(), text.end()); }

// Runs of letters of random lengths, mostly of the first.
Chars runs_of(SeededRandom& random, std::size_t n, const Chars& letters, std::size_t longest_run) {
    Chars text;
    while (text.size() < n) {
        const std::uint32_t c = random.below(3) != 0 ? letters[0] : letters[random.below(letters.size())];
        text.insert(text.end(), std::min(1 + random.below(longest_run), n - text.size()), c);
    }
    return text;
}

Chars repeated(const Chars& unit, std::size_t n) {
    Chars out;
    while (out.size() < n)
        out.push_back(unit[out.size() % unit.size()]);
    return out;
}

// A part of one of several shapes; `letters` may hold "_".
Chars part_of(SeededRandom& random, const Chars& text, const Chars& letters, std::size_t m) {
    switch (random.below(4)) {
        case 0:  // runs of letters and of "_"
            return runs_of(random, m, letters, 1 + random.below(m));
        case 1: {  // a short pattern over and over
            Chars unit(1 + random.below(5));
            for (std::uint32_t& c : unit)
                c = letters[random.below(letters.size())];
            return repeated(unit, m);
        }
        default: {  // a stretch of the text, some of it made "_", maybe with its last character changed
            if (text.size() < m) return Chars(m, letters[0]);
            const std::size_t start = random.below(4) == 0 ? (random.below(2) == 0 ? 0 : text.size() - m)
                                                           : random.below(text.size() - m + 1);
            Chars part(text.begin() + static_cast<std::ptrdiff_t>(start),
                       text.begin() + static_cast<std::ptrdiff_t>(start + m));
            const std::size_t one_in = 1 + random.below(6);
            for (std::uint32_t& c : part)
                if (random.below(one_in) == 0) c = wild;
            if (random.below(3) == 0) part.back() = letters[random.below(letters.size())];
            return part;
        }
    }
}

// A filter of the part's longest progressions, each place it passes confirmed by the plain
// test: the same first place; and given up at the first refusal, no place before it holds the
// part.
void expect_filter_as_plain(const Chars& text, const Chars& part, std::size_t from, std::size_t expected,
                            std::size_t most_cost) {
    const std::optional<ProgressionPlan> filter = filter_progressions(part, most_cost);
    if (!filter) return;
    const auto stands = [&](std::size_t at) {
        return plain_find(Chars(text.begin() + static_cast<std::ptrdiff_t>(at),
                                text.begin() + static_cast<std::ptrdiff_t>(at + part.size())),
                          0, part) == 0;
    };
    EXPECT_EQ(find_by_filter(text, from, *filter, [&](std::size_t at) {
                  return stands(at) ? Verdict::accepted : Verdict::refused;
              }).at,
              expected);
    const FilteredFind first = find_by_filter(text, from, *filter, [&](std::size_t at) {
        return stands(at) ? Verdict::accepted : Verdict::given_up;
    });
    EXPECT_LE(first.at, expected);
    if (first.given_up) {
        EXPECT_GT(expected, first.at);
    }
}

void expect_as_plain(const Chars& text, const Chars& part, bool ascii, SeededRandom& random) {
    const std::optional<ProgressionPlan> plan = plan_progressions(part, std::size_t{1} << 30);
    const bool literal = std::any_of(part.begin(), part.end(), [](std::uint32_t c) { return c != wild; });
    ASSERT_EQ(plan.has_value(), literal);
    if (!plan) return;
    const std::string folded = ascii ? ascii_of(text) : std::string();
    const std::size_t expected_first = plain_find(text, 0, part);
    std::vector<std::size_t> froms = {0, 1, text.size(), text.size() + 1, random.below(text.size() + 1)};
    if (expected_first < text.size()) froms.insert(froms.end(), {expected_first, expected_first + 1});
    for (const std::size_t from : froms) {
        SCOPED_TRACE(::testing::Message() << "text " << text.size() << " part " << part.size() << " from " << from);
        const std::size_t expected = from == 0 ? expected_first : plain_find(text, from, part);
        EXPECT_EQ(find_by_progressions(text, from, *plan), expected);
        expect_filter_as_plain(text, part, from, expected, 8 + random.below(40));
        if (ascii) {
            EXPECT_EQ(find_by_progressions(std::string_view(folded), from, *plan), expected);
        }
    }
}

TEST(ProgressionSearch, FindsTheFirstPlaceAsAPlainSearchDoes) {
    SeededRandom random(23);
    const Chars ascii_letters = {'a', 'b', 'c'};
    const Chars wide_letters = {'a', 'b', hangul, emoji};
    struct Case {
        std::size_t text_chars;
        std::size_t longest_part;
        int rounds;
    };
    // The long texts cross several of the stretches searched at once.
    const Case cases[] = {{1, 3, 40}, {40, 40, 300}, {700, 300, 200}, {5'000, 2'000, 60}, {150'000, 3'000, 6}};
    for (const Case& c : cases) {
        for (int round = 0; round < c.rounds; ++round) {
            const bool ascii = round % 2 == 0;
            const Chars& letters = ascii ? ascii_letters : wide_letters;
            const std::size_t n = 1 + random.below(c.text_chars);
            const Chars text = random.below(3) == 0 ? repeated(part_of(random, {}, letters, 1 + random.below(6)), n)
                                                    : runs_of(random, n, letters, 1 + random.below(200));
            Chars part_letters = letters;
            part_letters.push_back(wild);
            part_letters.push_back(ascii ? hangul : 'c');  // a character the text never holds
            const Chars part = part_of(random, text, part_letters, 1 + random.below(c.longest_part));
            expect_as_plain(text, part, ascii, random);
        }
    }
}

TEST(ProgressionSearch, Edges) {
    SeededRandom random(3);
    const Chars text = repeated({'a'}, 100);
    for (const Chars& part : {Chars{'a'}, Chars{wild, 'a'}, Chars{'a', wild}, repeated({'a', wild}, 99),
                              repeated({wild, 'a'}, 100), repeated({'a'}, 100), repeated({'a'}, 101),
                              Chars{'b'}, Chars{hangul, wild}, Chars{wild, wild, 'a', wild}})
        expect_as_plain(text, part, true, random);
    // At the very end, once, and at the very start, once.
    Chars ends = text;
    ends.front() = emoji;
    ends.back() = 'b';
    expect_as_plain(ends, Chars{'a', wild, 'b'}, false, random);
    expect_as_plain(ends, Chars{emoji, wild, wild, 'a'}, false, random);
    EXPECT_FALSE(plan_progressions(repeated({wild}, 10), 1024).has_value());
    // Too many distinct characters for the cost allowed.
    EXPECT_FALSE(plan_progressions(Chars{'a', wild, 'b', 'c', 'd'}, 16).has_value());
}

void expect_places_as_plain(const Chars& text, const Chars& part) {
    const std::size_t expected = plain_find(text, 0, part);
    EXPECT_EQ(find_wildcard_part(text, 0, part), expected);
    if (std::all_of(text.begin(), text.end(), [](std::uint32_t c) { return c < 0x80; })) {
        const std::string folded = ascii_of(text);
        EXPECT_EQ(find_wildcard_part(std::string_view(folded), 0, part), expected);
    }
}

// Where the longest literal run of the part stands at nearly every place, find_wildcard_part
// leaves the place-by-place test for the bitmaps.
TEST(ProgressionSearch, TakesOverInFindWildcardPart) {
    SeededRandom random(41);
    for (int round = 0; round < 8; ++round) {
        const std::size_t half = 200 + random.below(400);
        const std::uint32_t other = round % 2 == 0 ? 'b' : hangul;
        // Runs of "a" as long as the part's halves or longer, each ended by two other characters:
        // the part's first run stands in most places, the part itself nowhere.
        Chars text;
        while (text.size() < 60'000) {
            text.insert(text.end(), half + random.below(half - 2), 'a');
            text.insert(text.end(), 2, other);
        }
        Chars part = repeated({'a'}, half);
        part.push_back(wild);
        part.insert(part.end(), half - random.below(50), 'a');
        if (round % 4 == 3) part = repeated({'a', wild}, 2 * half);
        // Standing at the very end, or nowhere.
        if (round % 3 == 0)
            for (std::size_t j = 0; j < part.size(); ++j)
                text[text.size() - part.size() + j] = part[j] == wild ? other : part[j];
        SCOPED_TRACE(::testing::Message() << "round " << round);
        expect_places_as_plain(text, part);
    }
}

// Parts of more progressions than the bitmaps take whole: runs of "a" a few letters long between
// runs of "_", against long runs of "a" with another letter now and then. The part's longest
// progressions narrow the places, each confirmed on its own, and where most places pass and
// fail late (the part's last letter stands only at the end of the text, or nowhere), the
// transform takes over.
TEST(ProgressionSearch, NarrowsByTheLongestProgressionsInFindWildcardPart) {
    SeededRandom random(59);
    for (int round = 0; round < 6; ++round) {
        const std::uint32_t other = round % 2 == 0 ? 'b' : hangul;
        Chars text;
        const std::size_t between = round < 2 ? 20 : 3000;
        while (text.size() < 30'000) {
            text.insert(text.end(), between + random.below(between), 'a');
            text.push_back(other);
        }
        Chars part;
        for (int run = 0; run < 900; ++run) {
            part.insert(part.end(), 2 + random.below(4), 'a');
            part.insert(part.end(), 1 + random.below(3), wild);
        }
        // Ending in a letter the text holds only where the part is put in, or nowhere.
        part.push_back(round % 3 == 1 ? 'a' : 'c');
        if (round % 3 == 0)
            for (std::size_t j = 0; j < part.size(); ++j)
                text[text.size() - part.size() + j] = part[j] == wild ? other : part[j];
        ASSERT_FALSE(plan_progressions(part, 1024).has_value());
        SCOPED_TRACE(::testing::Message() << "round " << round);
        expect_places_as_plain(text, part);
    }
}

}  // namespace
}  // namespace teroa::search
