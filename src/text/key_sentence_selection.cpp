#include "text/key_sentence_selection.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>

namespace teroa::text {
namespace {

double mmr_value(double score, double max_similarity) {
    return mmr_lambda * score - (1.0 - mmr_lambda) * max_similarity;
}

// The remaining position with the highest MMR value under IEEE total order; the lowest position
// among exact ties.
std::optional<ChosenKeySentence> select_next_key_sentence(const std::vector<bool>& taken,
                                                          const std::vector<double>& max_similarity,
                                                          const std::vector<double>& scores) {
    std::optional<ChosenKeySentence> best;
    for (std::size_t position = 0; position < taken.size(); ++position) {
        if (taken[position]) continue;
        const double value = mmr_value(scores[position], max_similarity[position]);
        if (!best || std::strong_order(value, best->mmr) == std::strong_ordering::greater)
            best = ChosenKeySentence{position, value};
    }
    return best;
}

}  // namespace

std::size_t count_shared_terms(const KeySentenceCandidate& a, const KeySentenceCandidate& b) {
    std::size_t shared = 0;
    for (const auto& entry : a.terms)
        shared += b.terms.contains(entry.first) ? 1 : 0;
    return shared;
}

double key_sentence_similarity(const KeySentenceCandidate& a, const KeySentenceCandidate& b) {
    const std::size_t shared = count_shared_terms(a, b);
    if (shared == 0) return 0.0;
    const double product = static_cast<double>(a.terms.size()) * static_cast<double>(b.terms.size());
    return static_cast<double>(shared) / std::max(std::sqrt(product), 1.0);
}

std::vector<ChosenKeySentence> select_key_sentences(const std::vector<KeySentenceCandidate>& candidates,
                                                    const std::vector<double>& scores,
                                                    std::size_t max_sentences) {
    const std::size_t count = candidates.size();
    std::vector<ChosenKeySentence> chosen;
    chosen.reserve(std::min(count, max_sentences));
    std::vector<bool> taken(count, false);
    // Each remaining candidate keeps its largest similarity to the chosen ones so far, so a step
    // compares it with the newest choice only instead of with all of them.
    std::vector<double> max_similarity(count, 0.0);
    while (chosen.size() < max_sentences) {
        const std::optional<ChosenKeySentence> next = select_next_key_sentence(taken, max_similarity, scores);
        if (!next) break;
        taken[next->position] = true;
        chosen.push_back(*next);
        const KeySentenceCandidate& newest = candidates[next->position];
        for (std::size_t position = 0; position < count; ++position) {
            if (taken[position]) continue;
            max_similarity[position] =
                std::max(max_similarity[position], key_sentence_similarity(candidates[position], newest));
        }
    }
    return chosen;
}

}  // namespace teroa::text
