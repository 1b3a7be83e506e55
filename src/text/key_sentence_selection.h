#pragma once

#include <cstddef>
#include <vector>

#include "text/key_sentences_split.h"

// Maximal marginal relevance: sentences that score high and repeat little of what was chosen.
namespace teroa::text {

inline constexpr double mmr_lambda = 0.72;

struct ChosenKeySentence {
    std::size_t position;  // in the candidate list, equal to the candidate's index
    double mmr;            // its value at the moment it was chosen, never recomputed
};

// The number of distinct terms of `a` that are also terms of `b`.
std::size_t count_shared_terms(const KeySentenceCandidate& a, const KeySentenceCandidate& b);

// Shared distinct terms over the geometric mean of both distinct-term counts; 0 when none are
// shared.
double key_sentence_similarity(const KeySentenceCandidate& a, const KeySentenceCandidate& b);

// Up to `max_sentences` candidates in the order of choice; `scores` has one entry per candidate.
// Exact ties go to the lowest position.
std::vector<ChosenKeySentence> select_key_sentences(const std::vector<KeySentenceCandidate>& candidates,
                                                    const std::vector<double>& scores,
                                                    std::size_t max_sentences);

}  // namespace teroa::text
