/*
 * Checks the greedy choice of key sentences by MMR, where each step takes the highest 0.72 * score
 * - 0.28 * similarity to the closest sentence already chosen. Small cases pin the values, the tie
 * rule and the limit. A random test then compares select_key_sentences with naive_mmr, which
 * recomputes every similarity at each step and serves as the reference. Results come back in the
 * order of choice, not of the text.
 */
#include "text/key_sentence_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "text/key_sentence_scoring.h"

namespace teroa::text {
namespace {

// Repeated words raise the term's count and term_count but add no new key: aa, bb, bb gives two
// terms and a term_count of 3.
KeySentenceCandidate with_terms(std::vector<std::string> words) {
    KeySentenceCandidate c;
    for (const std::string& word : words)
        ++c.terms[word];
    for (const auto& entry : c.terms)
        c.term_count += entry.second;
    return c;
}

// The definition itself: every step compares every remaining sentence with every chosen one.
std::vector<ChosenKeySentence> naive_mmr(const std::vector<KeySentenceCandidate>& candidates,
                                         const std::vector<double>& scores, std::size_t limit) {
    // Only distinct terms matter here, not how often they occur. A pair with nothing in common
    // returns 0 before the division, which also covers empty term maps.
    const auto sim = [](const KeySentenceCandidate& a, const KeySentenceCandidate& b) {
        double shared = 0;
        for (const auto& entry : a.terms)
            if (b.terms.count(entry.first) != 0) shared += 1;
        if (shared == 0) return 0.0;
        return shared / std::max(std::sqrt(double(a.terms.size()) * double(b.terms.size())), 1.0);
    };
    std::vector<ChosenKeySentence> chosen;
    std::vector<bool> taken(candidates.size(), false);
    // The second condition guarantees an untaken candidate in each pass, so best is always set
    // before it is used below.
    while (chosen.size() < limit && chosen.size() < candidates.size()) {
        bool found = false;
        ChosenKeySentence best{0, 0};
        for (std::size_t p = 0; p < candidates.size(); ++p) {
            if (taken[p]) continue;
            double max_sim = 0;
            for (const ChosenKeySentence& q : chosen)
                max_sim = std::max(max_sim, sim(candidates[p], candidates[q.position]));
            const double mmr = 0.72 * scores[p] - 0.28 * max_sim;
            // The strict comparison leaves ties with the lowest position. The found flag lets the
            // first remaining candidate in even when its value is negative, as with score 0 and
            // full overlap: -0.28.
            if (!found || mmr > best.mmr) best = {p, mmr};
            found = true;
        }
        taken[best.position] = true;
        chosen.push_back(best);
    }
    return chosen;
}

TEST(KeySentenceSelection, TwoUnrelatedSentences) {
    const std::vector<KeySentenceCandidate> candidates =
        split_key_sentence_candidates("Alphaword betaword. Gammaword deltaword 7.");
    const std::vector<ChosenKeySentence> chosen =
        select_key_sentences(candidates, score_sentences(candidates), 18);
    ASSERT_EQ(chosen.size(), 2u);
    // The digit bonus puts the second sentence first. With no shared terms there is no penalty, so
    // the values are 0.72 * 1.836294 and 0.72 * 1.636294.
    EXPECT_EQ(chosen[0].position, 1u);
    EXPECT_NEAR(chosen[0].mmr, 1.322132, 1e-6);
    EXPECT_EQ(chosen[1].position, 0u);
    EXPECT_NEAR(chosen[1].mmr, 1.178132, 1e-6);
}

TEST(KeySentenceSelection, RepetitionCostsItsSimilarity) {
    const std::vector<KeySentenceCandidate> candidates = {
        with_terms({"aa", "bb", "cc"}),
        with_terms({"aa", "bb", "cc"}),
        with_terms({"aa", "dd", "ee"}),
    };
    const std::vector<double> scores = {2.0, 1.9, 1.8};
    const std::vector<ChosenKeySentence> chosen = select_key_sentences(candidates, scores, 3);
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0].position, 0u);
    EXPECT_EQ(chosen[0].mmr, 0.72 * 2.0);
    // One shared term of three against the copy's full overlap: the third comes before the copy.
    EXPECT_EQ(chosen[1].position, 2u);
    EXPECT_DOUBLE_EQ(chosen[1].mmr, 0.72 * 1.8 - 0.28 / 3.0);
    // The penalty is the largest similarity, not a sum: the copy matches position 0 fully and
    // position 2 by a third, and pays 0.28 once, ending at 1.088.
    EXPECT_EQ(chosen[2].position, 1u);
    EXPECT_DOUBLE_EQ(chosen[2].mmr, 0.72 * 1.9 - 0.28);
}

TEST(KeySentenceSelection, SimilarityOfTermSets) {
    const KeySentenceCandidate a = with_terms({"aa", "bb", "bb", "cc", "dd"});
    const KeySentenceCandidate b = with_terms({"bb", "dd", "ee"});
    EXPECT_EQ(count_shared_terms(a, b), 2u);
    EXPECT_EQ(count_shared_terms(b, a), 2u);
    // Two shared terms over sets of 4 and 3: 2 / sqrt(12), about 0.577. The second bb in a does
    // not enlarge its set.
    EXPECT_DOUBLE_EQ(key_sentence_similarity(a, b), 2.0 / std::sqrt(12.0));
    EXPECT_EQ(key_sentence_similarity(a, with_terms({"xx", "yy"})), 0.0);
    EXPECT_EQ(key_sentence_similarity(a, a), 1.0);
}

TEST(KeySentenceSelection, LimitAndExactTies) {
    std::vector<KeySentenceCandidate> candidates;
    for (int i = 0; i < 6; ++i)
        candidates.push_back(with_terms({"t" + std::to_string(i), "u" + std::to_string(i)}));
    const std::vector<double> scores(6, 1.0);
    EXPECT_EQ(select_key_sentences(candidates, scores, 0).size(), 0u);
    EXPECT_EQ(select_key_sentences(candidates, scores, 4).size(), 4u);
    const std::vector<ChosenKeySentence> all = select_key_sentences(candidates, scores, 40);
    ASSERT_EQ(all.size(), 6u);
    // Equal values: the lowest position first.
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].position, i);
}

TEST(KeySentenceSelection, IncrementalMatchesAllPairs) {
    std::mt19937 random(20261215);
    for (int round = 0; round < 200; ++round) {
        const std::size_t count = 1 + random() % 60;
        // A vocabulary of 3 to 27 words makes overlaps frequent, and limits from 0 to 44 against 1
        // to 60 candidates fall on both sides of the count.
        const std::size_t vocabulary = 3 + random() % 25;
        std::vector<KeySentenceCandidate> candidates;
        std::vector<double> scores;
        for (std::size_t i = 0; i < count; ++i) {
            std::vector<std::string> words;
            const std::size_t length = 2 + random() % 8;
            for (std::size_t w = 0; w < length; ++w)
                words.push_back("w" + std::to_string(random() % vocabulary));
            candidates.push_back(with_terms(words));
            candidates.back().index = i;
            // Coarse scores make exact ties common, so the tie rule is compared too.
            scores.push_back(double(random() % 8) / 4.0);
        }
        const std::size_t limit = random() % 45;
        const std::vector<ChosenKeySentence> fast = select_key_sentences(candidates, scores, limit);
        const std::vector<ChosenKeySentence> slow = naive_mmr(candidates, scores, limit);
        ASSERT_EQ(fast.size(), slow.size()) << "round " << round;
        for (std::size_t i = 0; i < fast.size(); ++i) {
            ASSERT_EQ(fast[i].position, slow[i].position) << "round " << round << " step " << i;
            // Exact equality is intended, so both sides must round alike. Reordering the
            // arithmetic in just one of them can fail here even when the positions agree.
            ASSERT_EQ(fast[i].mmr, slow[i].mmr) << "round " << round << " step " << i;
        }
    }
}

}  // namespace
}  // namespace teroa::text
