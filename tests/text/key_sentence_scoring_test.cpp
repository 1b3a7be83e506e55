/*
 * Checks the score a key sentence gets: a BM25 sum over its terms, a bonus for vocabulary rows and
 * ASCII digits capped at 1.2, and 0.25 more for the first three candidates. Some tests hand
 * score_sentences ready-made term maps and others run the splitter first, so a change in splitting
 * can move these numbers too. The vocabulary bonus is isolated by subtracting two scores and
 * compared on random text with a plain search through the rows.
 */
#include "text/key_sentence_scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/unicode.h"

namespace teroa::text {
namespace {

// The count is summed before the map is moved into the result, since a moved-from map can no
// longer be relied on. Terms aa 3 and bb 1 give 4, the sentence length that BM25 normalises by.
KeySentenceCandidate candidate(std::string text, KeySentenceTerms terms, std::uint64_t index = 0) {
    std::uint64_t count = 0;
    for (const auto& entry : terms)
        count += entry.second;
    return KeySentenceCandidate{std::move(text), std::move(terms), count, index, 0, 1};
}

// The vocabulary bonus alone: the same terms in every candidate keep BM25 equal, and the fifth
// candidate is past the lead bonus, so it differs from the neutral fourth by its bonus only.
double bonus_of(const std::string& text) {
    std::vector<KeySentenceCandidate> candidates;
    for (int i = 0; i < 4; ++i)
        candidates.push_back(candidate("plain words only", {{"aa", 1}, {"bb", 1}}));
    candidates.push_back(candidate(text, {{"aa", 1}, {"bb", 1}}));
    const std::vector<double> scores = score_sentences(candidates);
    // Both terms occur in all five candidates, so each adds ln(0.5 / 5.5 + 1), about 0.087, to
    // both scores and cancels here.
    return scores[4] - scores[3];
}

TEST(KeySentenceScoring, TwoUnrelatedSentences) {
    const std::vector<KeySentenceCandidate> candidates =
        split_key_sentence_candidates("Alphaword betaword. Gammaword deltaword 7.");
    const std::vector<double> scores = score_sentences(candidates);
    ASSERT_EQ(scores.size(), 2u);
    // N = 2 and each term is in one sentence, so idf is ln(1.5 / 1.5 + 1) = ln 2. Both sentences
    // have two terms, the average length, which makes the frequency factor 1. The one-character 7
    // is no term but earns the second sentence its extra 0.2.
    EXPECT_NEAR(scores[0], 2 * std::log(2.0) + 0.25, 1e-12);
    EXPECT_NEAR(scores[0], 1.636294, 1e-6);
    EXPECT_NEAR(scores[1], 1.836294, 1e-6);
}

TEST(KeySentenceScoring, TermInEveryCandidateStillCounts) {
    std::vector<KeySentenceCandidate> candidates;
    for (int i = 0; i < 5; ++i)
        candidates.push_back(candidate("plain words only", {{"common", 1}, {"other", 1}}));
    candidates.push_back(candidate("plain words only", {{"common", 1}, {"rare", 1}}));
    const std::vector<double> scores = score_sentences(candidates);
    // N = 6, avgdl = 2: "common" (df 6) adds ln(0.5 / 6.5 + 1), "rare" (df 1) ln(5.5 / 1.5 + 1).
    const double expected = std::log(0.5 / 6.5 + 1) + std::log(5.5 / 1.5 + 1);
    EXPECT_NEAR(scores[5], expected, 1e-12);
    // The 1 inside the logarithm keeps the idf of a term found everywhere above zero: ln(0.5 /
    // 6.5) alone would be about -2.56 and would punish common words.
    EXPECT_GT(std::log(0.5 / 6.5 + 1), 0.0);
}

TEST(KeySentenceScoring, TermFrequencyAndLengthNormalisation) {
    const std::vector<KeySentenceCandidate> candidates = {
        candidate("plain words only", {{"aa", 3}, {"bb", 1}}),
        candidate("plain words only", {{"cc", 1}, {"dd", 1}}),
    };
    const std::vector<double> scores = score_sentences(candidates);
    // avgdl = 3; the first has dl 4, the second dl 2; every idf is ln 2.
    const double k = 1.5, b = 0.75, idf = std::log(2.0);
    // For tf 3 and dl 4 the denominator is 3 + 1.5 * 1.25 = 4.875, so the factor is 7.5 / 4.875,
    // about 1.54: repetition saturates instead of tripling the score. In the shorter sentence a
    // single occurrence gets 2.5 / 2.125, about 1.18.
    const auto part = [&](double tf, double dl) {
        return idf * tf * (k + 1) / (tf + k * (1 - b + b * dl / 3.0));
    };
    EXPECT_NEAR(scores[0], 0.25 + part(3, 4) + part(1, 4), 1e-12);
    EXPECT_NEAR(scores[1], 0.25 + 2 * part(1, 2), 1e-12);
}

TEST(KeySentenceScoring, VocabularyBonus) {
    struct Case {
        std::string name;
        std::string text;
        double bonus;
    };
    // Sums show which parts must add up. A row counts once however often it occurs, rows contained
    // in longer ones count as well, and a multi-word row needs its blank. Any number of ASCII
    // digits adds one flat 0.2.
    const Case cases[] = {
        {"no keyword, no digit", "nothing to see here", 0.0},
        {"keyword alone", "계약 내용", 0.28},
        {"keyword inside a longer word, counted once", "계약서와 계약서와 계약서", 0.28},
        {"overlapping keywords all count", "계약조건 확인", 0.28 + 0.32},
        {"English keyword in capitals", "THE DEADLINE IS SOON", 0.34},
        {"mixed-case row with a Latin prefix", "Api 명세서 draft", 0.28},
        {"multi-word keyword with its blank", "업무 범위 정의", 0.36 + 0.28},
        {"multi-word keyword written together", "업무범위 정의", 0.28},
        {"ASCII digit", "due in 3 days", 0.2},
        {"fullwidth and other digits do not count", "due in ３ days ٣", 0.0},
        {"keyword and digit", "scope 2", 0.30 + 0.2},
        {"capped at 1.2", "요구사항 계약조건 업무 범위 결과물 납기 deadline 1", 1.2},
        {"smallest row", "제공", 0.18},
        {"largest row with the rows it contains", "총 보수", 0.38 + 0.34},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(bonus_of(c.text), c.bonus, 1e-12) << c.name;
}

TEST(KeySentenceScoring, LeadBonusGoesToTheFirstThreeCandidatesOnTopOfTheCap) {
    // Dropped sentences in front do not count: the lead goes to candidates, not text sentences.
    const std::string text =
        "Tiny. x. Word word word. "
        "One alpha beta. Two alpha beta. Three alpha beta. Four alpha beta. Five alpha beta.";
    std::vector<KeySentenceCandidate> candidates = split_key_sentence_candidates(text);
    ASSERT_EQ(candidates.size(), 5u);
    std::vector<double> scores = score_sentences(candidates);
    // Every candidate has the same shape, so only the lead bonus tells them apart.
    EXPECT_NEAR(scores[0], scores[1], 1e-12);
    EXPECT_NEAR(scores[1], scores[2], 1e-12);
    EXPECT_NEAR(scores[2] - scores[3], 0.25, 1e-12);
    EXPECT_NEAR(scores[3], scores[4], 1e-12);

    const std::string capped = "요구사항 계약조건 업무 범위 결과물 납기 deadline 1";
    // Both candidates get the lead bonus, so their difference shows only the cap. The absolute
    // value, about 2.836, shows that the 0.25 is added outside the cap.
    candidates = {candidate(capped, {{"aa", 1}, {"bb", 1}}), candidate("plain", {{"cc", 1}, {"dd", 1}})};
    scores = score_sentences(candidates);
    EXPECT_NEAR(scores[0] - scores[1], 1.2, 1e-12);
    EXPECT_NEAR(scores[0], 0.25 + 2 * std::log(2.0) + 1.2, 1e-12);
}

TEST(KeySentenceScoring, KeywordTable) {
    const std::span<const KeySentenceKeyword> rows = key_sentence_keywords();
    ASSERT_EQ(rows.size(), 96u);
    EXPECT_EQ(rows[0].keyword, "요구사항");
    EXPECT_EQ(rows[13].keyword, "제공");
    EXPECT_EQ(rows[13].weight, 0.18);
    EXPECT_EQ(rows[45].keyword, "총 보수");
    EXPECT_EQ(rows[45].weight, 0.38);
    EXPECT_EQ(rows[84].keyword, "API 명세서");
    EXPECT_EQ(rows[86].keyword, "배포");
    EXPECT_EQ(rows[87].keyword, "deliverable");
    EXPECT_EQ(rows[95].keyword, "liability");
    // The scorer is run for each row too, because a row that its matcher cannot reach would
    // otherwise go unnoticed.
    for (const KeySentenceKeyword& row : rows) {
        EXPECT_GE(row.weight, 0.18) << row.keyword;
        EXPECT_LE(row.weight, 0.38) << row.keyword;
        // Every row must be able to match a sentence that holds it.
        EXPECT_GT(bonus_of("x " + std::string(row.keyword) + " y"), 0.0) << row.keyword;
    }
}

// The bonus as its definition reads: every row searched for in the lower-cased sentence.
double bonus_by_row_search(const std::string& text) {
    const std::string lower = unicode::to_lower(text);
    double sum = 0.0;
    for (const KeySentenceKeyword& row : key_sentence_keywords())
        if (lower.find(unicode::to_lower(row.keyword)) != std::string::npos) sum += row.weight;
    const bool digit = lower.find_first_of("0123456789") != std::string::npos;
    // The cap covers the digit part as well: rows worth 1.1 plus a digit give 1.2, not 1.3.
    return std::min(sum + (digit ? 0.2 : 0.0), 1.2);
}

TEST(KeySentenceScoring, BonusMatchesRowByRowSearchOnMixedText) {
    // Fragments of keywords, whole keywords, case variants and other scripts, mixed at random.
    const std::vector<std::string> pieces = {"계약", "조건",     "계",     "약",  "업무",   " ",      "범위",
                                             "지급", "시기",     "API",    "api", "명세서", "DEAD",   "line",
                                             "Σ",    "ς",        "İ",      "7",   "납품",   "일",     "총",
                                             "보수", "포함하지", "않는다", "x",   "-",      "영업상", "비밀"};
    // A fixed seed with plain modulo gives the same texts on every platform; the standard
    // distributions may differ between libraries.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % pieces.size()];
        const double expected = bonus_by_row_search(text);
        EXPECT_NEAR(bonus_of(text), expected, 1e-12) << text;
    }
}

}  // namespace
}  // namespace teroa::text
