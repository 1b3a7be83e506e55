/*
 * Checks how text is cut into key sentence candidates and which terms each one keeps. Ranges are
 * half-open byte offsets into the source, while the candidate's text is a tidied copy, so its
 * length can differ from the range. Sentences outside the length bounds or without enough usable
 * terms are dropped and take no index. The last tests call build_sentence_candidate and
 * add_sentence_term directly, the steps that append a candidate and filter a word.
 */
#include "text/key_sentences_split.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace teroa::text {
namespace {

using Range = std::tuple<std::uint64_t, std::uint64_t, std::string>;

std::vector<Range> ranges(std::string_view text) {
    std::vector<Range> out;
    for (const KeySentenceCandidate& c : split_key_sentence_candidates(text))
        out.emplace_back(c.start_offset, c.end_offset, c.text);
    return out;
}

TEST(KeySentencesSplit, SentenceRanges) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<Range> expected;
    };
    // A terminator belongs to the range it ends, and the blank after it to neither neighbour.
    // Before a blank line the first line feed is still inside the range, so 16 characters of text
    // end at 17. Pieces that are too short vanish: Cost 3. has 7 characters, which is why that row
    // starts at offset 7, and the ! after ? leaves no entry of its own.
    const Case cases[] = {
        {"full stop and one blank",
         "Alphaword betaword. Gammaword deltaword 7.",
         {{0, 19, "Alphaword betaword."}, {20, 42, "Gammaword deltaword 7."}}},
        {"no terminator", "alpha beta gamma delta", {{0, 22, "alpha beta gamma delta"}}},
        {"single line feed joins lines",
         "first line words\nsecond line words",
         {{0, 34, "first line words second line words"}}},
        {"blank line ends a sentence",
         "first line words\n\nsecond line words",
         {{0, 17, "first line words"}, {18, 35, "second line words"}}},
        {"run of blank lines",
         "first line words\n\n\n\n \n\nsecond line words\n",
         {{0, 17, "first line words"}, {23, 41, "second line words"}}},
        {"line feed ending the text", "alpha beta gamma\n", {{0, 17, "alpha beta gamma"}}},
        {"decimal number ends at its full stop", "Cost 3.5 units total now", {{7, 24, "5 units total now"}}},
        {"decimal number in a long sentence",
         "The price is 3.5 million won",
         {{0, 15, "The price is 3."}, {15, 28, "5 million won"}}},
        {"consecutive terminators",
         "Really is it true?! Yes it is true...",
         {{0, 18, "Really is it true?"}, {20, 35, "Yes it is true."}}},
        {"no split at CR, semicolon, colon, ellipsis",
         "alpha\rbeta; gamma: delta\u2026 epsilon",
         {{0, 35, "alpha beta; gamma: delta\u2026 epsilon"}}},
        {"leading white space stays in the first range",
         "  \t alpha beta gamma. delta epsilon zeta",
         {{0, 21, "alpha beta gamma."}, {22, 40, "delta epsilon zeta"}}},
        {"leading dash and bullet inside the range only",
         "Intro words here. - item one two three\n\n\u2022 next item four",
         {{0, 17, "Intro words here."}, {18, 39, "item one two three"}, {40, 58, "next item four"}}},
        {"ideographic and fullwidth terminators",
         "東京大阪 会議資料 確認済みです。次回 打ち合わせ 予定は未定です！本当 ですか 確認します？",
         {{0, 47, "東京大阪 会議資料 確認済みです。"},
          {47, 94, "次回 打ち合わせ 予定は未定です！"},
          {94, 129, "本当 ですか 確認します？"}}},
        // Thirteen syllables, four blanks and a full stop: 44 bytes, 18 characters.
        {"Hangul offsets count bytes",
         "가나다 라마바 사아자 차카타 파. 두번째 문장입니다 여기에",
         {{0, 44, "가나다 라마바 사아자 차카타 파."}, {45, 80, "두번째 문장입니다 여기에"}}},
        {"empty text", "", {}},
        {"only white space", " \n\n\t ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ranges(c.text), c.expected) << c.name;
}

TEST(KeySentencesSplit, LengthBoundsAreFixed) {
    // 11 characters is dropped, 12 kept.
    EXPECT_THAT(ranges("abcd efgh i."), testing::SizeIs(1));
    EXPECT_THAT(ranges("abcd efgh ."), testing::IsEmpty());
    // Counted in characters: twelve Hangul syllables are 36 bytes but only 12 characters.
    EXPECT_THAT(ranges("가나다라 마바사아 자차카."), testing::SizeIs(1));

    std::string at_limit = "ab";
    while (at_limit.size() < 700)
        at_limit += " cd";
    // The loop stops at 2 + 3 * 233 = 701 bytes, so one byte is cut to reach exactly 700. The
    // terms ab and cd keep the sentence from being dropped for any reason but its length.
    at_limit.resize(700);
    ASSERT_EQ(at_limit.size(), 700u);
    EXPECT_THAT(ranges(at_limit), testing::SizeIs(1));
    EXPECT_THAT(ranges(at_limit + "x"), testing::IsEmpty());
    // A dropped over-long sentence does not take its neighbours with it.
    EXPECT_EQ(ranges(at_limit + "x. Short but valid words."),
              (std::vector<Range>{{703, 725, "Short but valid words."}}));
}

TEST(KeySentencesSplit, DroppedSentencesUseNoIndex) {
    const std::string text =
        "Alpha beta gamma. The and or for this. Word word word word. "
        "Tiny one. Delta epsilon zeta. 그리고 그러나 하지만 또한. Eta theta iota.";
    const std::vector<KeySentenceCandidate> candidates = split_key_sentence_candidates(text);
    // Four sentences fall out for different reasons: two consist of stop words only, one repeats a
    // single term, and Tiny one. has 9 characters. The indexes of the kept ones stay 0, 1, 2
    // without gaps.
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0].text, "Alpha beta gamma.");
    EXPECT_EQ(candidates[1].text, "Delta epsilon zeta.");
    EXPECT_EQ(candidates[2].text, "Eta theta iota.");
    for (std::size_t i = 0; i < candidates.size(); ++i)
        EXPECT_EQ(candidates[i].index, i);
}

TEST(KeySentencesSplit, TermsAreLowerCasedRunsOfLettersAndDigits) {
    const std::vector<KeySentenceCandidate> candidates =
        split_key_sentence_candidates("Report report THE Shall payload x 1,234,567 and 9,87 계약을 계약");
    ASSERT_EQ(candidates.size(), 1u);
    // Commas split numbers, so 1,234,567 leaves 234 and 567 while the lone 1 is too short. Stop
    // words are matched after lower-casing, which removes THE and Shall. Word forms are not
    // merged: the two Korean entries stay separate.
    const KeySentenceTerms expected = {
        {"report", 2}, {"payload", 1}, {"234", 1}, {"567", 1}, {"87", 1}, {"계약을", 1}, {"계약", 1},
    };
    EXPECT_EQ(candidates[0].terms, expected);
    // Occurrences are counted, not distinct terms: seven keys, with report counted twice.
    EXPECT_EQ(candidates[0].term_count, 8u);
}

TEST(KeySentencesSplit, TermsUseFullPerCharacterLowerCase) {
    // U+0130 lowers to "i" and a combining dot, which is no letter and so splits the term; the
    // final sigma rule does not apply to single characters.
    const std::vector<KeySentenceCandidate> candidates =
        split_key_sentence_candidates("İstanbul ΟΔΟΣ ΟΔΟΣ words here");
    ASSERT_EQ(candidates.size(), 1u);
    // The i split off from the first word is a single character and is dropped, leaving stanbul.
    const KeySentenceTerms expected = {{"stanbul", 1}, {"οδοσ", 2}, {"words", 1}, {"here", 1}};
    EXPECT_EQ(candidates[0].terms, expected);
}

TEST(KeySentencesSplit, BuildRejectsBadRanges) {
    const std::string text = "alpha beta gamma delta";
    std::vector<KeySentenceCandidate> candidates;
    // An empty range, a reversed one and one past the end of the text append nothing.
    build_sentence_candidate(text, 5, 5, candidates);
    build_sentence_candidate(text, 9, 4, candidates);
    build_sentence_candidate(text, 0, text.size() + 1, candidates);
    EXPECT_TRUE(candidates.empty());
    build_sentence_candidate(text, 0, text.size(), candidates);
    // The same range is accepted twice: no duplicate check is made, and the index follows the
    // number of candidates already in the vector.
    build_sentence_candidate(text, 0, text.size(), candidates);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[1].index, 1u);
}

TEST(KeySentencesSplit, TermFilter) {
    KeySentenceTerms terms;
    std::string buffer;
    for (const char* word : {"", "a", "한", "ab", "shall", "합니다", "ab", "한국"}) {
        buffer = word;
        add_sentence_term(buffer, terms);
        // The buffer must come back empty for rejected words too, or their letters would run into
        // the next term.
        EXPECT_TRUE(buffer.empty());
    }
    // The minimum is two characters, not bytes: a single Hangul syllable takes three bytes and is
    // still dropped.
    EXPECT_EQ(terms, (KeySentenceTerms{{"ab", 2}, {"한국", 1}}));
}

}  // namespace
}  // namespace teroa::text
