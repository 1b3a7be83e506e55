#include "text/key_sentence_selection.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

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

// A candidate's distinct terms as numbers. Overlap with the newest choice is then counted by
// marking that choice's numbers once per step and looking each candidate's numbers up in the marks,
// instead of hashing term texts for every pair.
using TermIds = std::vector<std::uint32_t>;

struct InternedTerms {
    std::vector<TermIds> by_candidate;
    std::size_t vocabulary = 0;
};

InternedTerms intern_terms(const std::vector<KeySentenceCandidate>& candidates) {
    std::unordered_map<std::string_view, std::uint32_t> ids;
    InternedTerms interned;
    interned.by_candidate.reserve(candidates.size());
    for (const KeySentenceCandidate& candidate : candidates) {
        TermIds set;
        set.reserve(candidate.terms.size());
        for (const auto& entry : candidate.terms)
            set.push_back(ids.try_emplace(entry.first, static_cast<std::uint32_t>(ids.size())).first->second);
        interned.by_candidate.push_back(std::move(set));
    }
    interned.vocabulary = ids.size();
    return interned;
}

double similarity_from_counts(std::size_t shared, std::size_t a_terms, std::size_t b_terms) {
    if (shared == 0) return 0.0;
    const double product = static_cast<double>(a_terms) * static_cast<double>(b_terms);
    return static_cast<double>(shared) / std::max(std::sqrt(product), 1.0);
}

}  // namespace

std::size_t count_shared_terms(const KeySentenceCandidate& a, const KeySentenceCandidate& b) {
    std::size_t shared = 0;
    for (const auto& entry : a.terms)
        shared += b.terms.contains(entry.first) ? 1 : 0;
    return shared;
}

double key_sentence_similarity(const KeySentenceCandidate& a, const KeySentenceCandidate& b) {
    return similarity_from_counts(count_shared_terms(a, b), a.terms.size(), b.terms.size());
}

std::vector<ChosenKeySentence> select_key_sentences(const std::vector<KeySentenceCandidate>& candidates,
                                                    const std::vector<double>& scores,
                                                    std::size_t max_sentences) {
    const std::size_t count = candidates.size();
    std::vector<ChosenKeySentence> chosen;
    chosen.reserve(std::min(count, max_sentences));
    if (count == 0 || max_sentences == 0) return chosen;
    const InternedTerms terms = intern_terms(candidates);
    // marks[id] holds the number of the step whose newest choice has that term.
    std::vector<std::size_t> marks(terms.vocabulary, static_cast<std::size_t>(-1));
    std::vector<bool> taken(count, false);
    // Each remaining candidate keeps its largest similarity to the chosen ones so far, so a step
    // compares it with the newest choice only instead of with all of them.
    std::vector<double> max_similarity(count, 0.0);
    while (chosen.size() < max_sentences) {
        const std::optional<ChosenKeySentence> next = select_next_key_sentence(taken, max_similarity, scores);
        if (!next) break;
        const std::size_t step = chosen.size();
        taken[next->position] = true;
        chosen.push_back(*next);
        const TermIds& newest = terms.by_candidate[next->position];
        for (std::uint32_t id : newest)
            marks[id] = step;
        for (std::size_t position = 0; position < count; ++position) {
            if (taken[position]) continue;
            const TermIds& own = terms.by_candidate[position];
            std::size_t shared = 0;
            for (std::uint32_t id : own)
                shared += marks[id] == step ? 1 : 0;
            max_similarity[position] =
                std::max(max_similarity[position], similarity_from_counts(shared, own.size(), newest.size()));
        }
    }
    return chosen;
}

}  // namespace teroa::text
