// The transform search for a part with "_" against a plain character-by-character search: the
// same first place from any start, across many blocks, where the longest literal run stands
// rarely (tested place by place) and where it stands everywhere (the transform takes over).
#include "search/wildcard_part_search.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/seeded_random.h"

namespace teroa::search {
namespace {

using Chars = std::vector<std::uint32_t>;

std::size_t plain_find(const Chars& text, std::size_t from, const Chars& part) {
    for (std::size_t at = from; at + part.size() <= text.size(); ++at) {
        bool stands = true;
        for (std::size_t j = 0; j < part.size() && stands; ++j)
            stands = part[j] == any_one_character || text[at + j] == part[j];
        if (stands) return at;
    }
    return text.size();
}

// Mostly one letter, with others now and then: every run of the letter stands almost everywhere.
Chars text_of_runs(teroa::testing::SeededRandom& random, std::size_t n, std::size_t one_in) {
    static const std::uint32_t others[] = {'b', 'c', 0xD68C /* 회 */, 0x1F600};
    Chars text(n, 'a');
    for (std::uint32_t& c : text)
        if (random.below(one_in) == 0) c = others[random.below(4)];
    return text;
}

TEST(WildcardPartSearch, FindsTheFirstPlaceAsAPlainSearchDoes) {
    teroa::testing::SeededRandom random(17);
    struct Case {
        std::size_t text_chars;
        std::size_t one_in;  // how rare the other letters are
        std::size_t part_chars;
        int wildcard_one_in;
    };
    const Case cases[] = {
        {20'000, 40, 300, 2}, {20'000, 400, 1100, 3}, {60'000, 1500, 2000, 50},
        {30'000, 8, 1500, 1'000'000}, {5'000, 100, 4'000, 4}, {3'000, 20, 3'000, 2},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 4; ++round) {
            const Chars text = text_of_runs(random, c.text_chars, c.one_in);
            // A stretch of the text with some of its characters made "_": found where it was taken
            // or before; with one character changed at the end, most likely found nowhere.
            const std::size_t start = random.below(text.size() - c.part_chars + 1);
            Chars part(text.begin() + static_cast<std::ptrdiff_t>(start),
                       text.begin() + static_cast<std::ptrdiff_t>(start + c.part_chars));
            for (std::uint32_t& p : part)
                if (random.below(c.wildcard_one_in) == 0) p = any_one_character;
            if (round % 2 == 1) part.back() = 'x';
            for (const std::size_t from : {std::size_t{0}, start / 2, start, start + 1}) {
                SCOPED_TRACE(::testing::Message() << "text " << c.text_chars << " part " << c.part_chars
                                                << " round " << round << " from " << from);
                EXPECT_EQ(find_wildcard_part(text, from, part), plain_find(text, from, part));
            }
        }
    }
}

TEST(WildcardPartSearch, Edges) {
    const Chars text(100, 'a');
    EXPECT_EQ(find_wildcard_part(text, 0, Chars(100, any_one_character)), 0u);
    EXPECT_EQ(find_wildcard_part(text, 1, Chars(100, any_one_character)), 100u);
    EXPECT_EQ(find_wildcard_part(text, 7, Chars(3, any_one_character)), 7u);
    EXPECT_EQ(find_wildcard_part(text, 200, Chars{'a'}), 100u);
    Chars tail = text;
    tail.push_back('b');
    EXPECT_EQ(find_wildcard_part(tail, 0, Chars{'a', any_one_character, 'b'}), 98u);
    EXPECT_EQ(find_wildcard_part(tail, 0, Chars{'b', any_one_character}), 101u);
}

}  // namespace
}  // namespace teroa::search
