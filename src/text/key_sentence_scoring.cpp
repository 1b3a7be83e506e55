#include "text/key_sentence_scoring.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "core/unicode.h"

namespace teroa::text {
namespace {

constexpr double bm25_k1 = 1.5;
constexpr double bm25_b = 0.75;
constexpr double digit_bonus = 0.2;
constexpr double bonus_cap = 1.2;
constexpr double lead_bonus = 0.25;
constexpr std::size_t lead_positions = 3;

// The keywords lower-cased the same way as the sentences, once per process.
const std::vector<std::string>& lowered_keywords() {
    static const std::vector<std::string> lowered = [] {
        std::vector<std::string> out;
        for (const KeySentenceKeyword& row : key_sentence_keywords())
            out.push_back(unicode::to_lower(row.keyword));
        return out;
    }();
    return lowered;
}

// Keyword and digit bonus, capped. Each keyword counts once, also inside a longer word.
double vocabulary_bonus(std::string_view sentence) {
    const std::string lower = unicode::to_lower(sentence);
    const std::span<const KeySentenceKeyword> rows = key_sentence_keywords();
    const std::vector<std::string>& lowered = lowered_keywords();
    double keyword_sum = 0.0;
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (lower.find(lowered[row]) != std::string::npos) keyword_sum += rows[row].weight;
    const bool has_digit =
        std::any_of(lower.begin(), lower.end(), [](char c) { return c >= '0' && c <= '9'; });
    return std::min(keyword_sum + (has_digit ? digit_bonus : 0.0), bonus_cap);
}

}  // namespace

std::vector<double> score_sentences(const std::vector<KeySentenceCandidate>& candidates) {
    const double n = static_cast<double>(candidates.size());
    std::uint64_t total_terms = 0;
    // Keys borrow the candidates' own term texts, which outlive this call.
    std::unordered_map<std::string_view, std::uint64_t> document_frequency;
    for (const KeySentenceCandidate& candidate : candidates) {
        total_terms += candidate.term_count;
        for (const auto& entry : candidate.terms)
            ++document_frequency[entry.first];
    }
    const double average_length = std::max(static_cast<double>(total_terms) / std::max(n, 1.0), 1.0);

    std::vector<double> scores;
    scores.reserve(candidates.size());
    for (std::size_t position = 0; position < candidates.size(); ++position) {
        const KeySentenceCandidate& candidate = candidates[position];
        const double length = static_cast<double>(std::max<std::uint64_t>(candidate.term_count, 1));
        double bm25 = 0.0;
        for (const auto& [term, occurrences] : candidate.terms) {
            const double df = static_cast<double>(document_frequency[term]);
            const double idf = std::log((n - df + 0.5) / (df + 0.5) + 1.0);
            const double tf = static_cast<double>(occurrences);
            bm25 += idf * tf * (bm25_k1 + 1.0) /
                    (tf + bm25_k1 * (1.0 - bm25_b + bm25_b * length / average_length));
        }
        const double lead = position < lead_positions ? lead_bonus : 0.0;
        scores.push_back((lead + bm25) + vocabulary_bonus(candidate.text));
    }
    return scores;
}

}  // namespace teroa::text
