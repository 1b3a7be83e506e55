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

// The keywords lower-cased the same way as the sentences, grouped by their first character, built
// once per process. A sentence is then scanned once instead of searched once per keyword.
struct KeywordIndex {
    std::vector<std::string> lowered;  // by table row
    std::unordered_map<char32_t, std::vector<std::size_t>> rows_by_first_char;
};

const KeywordIndex& keyword_index() {
    static const KeywordIndex index = [] {
        KeywordIndex built;
        for (const KeySentenceKeyword& row : key_sentence_keywords()) {
            std::string lowered = unicode::to_lower(row.keyword);
            std::size_t pos = 0;
            const char32_t first = unicode::next_char(lowered, pos);
            built.rows_by_first_char[first].push_back(built.lowered.size());
            built.lowered.push_back(std::move(lowered));
        }
        return built;
    }();
    return index;
}

// Keyword and digit bonus, capped. Each keyword counts once, also inside a longer word. UTF-8 is
// self-synchronising, so a keyword can only occur where a character begins.
double vocabulary_bonus(std::string_view sentence) {
    const std::string lower = unicode::to_lower(sentence);
    const KeywordIndex& index = keyword_index();
    std::vector<bool> found(index.lowered.size(), false);
    bool has_digit = false;
    std::size_t pos = 0;
    while (pos < lower.size()) {
        const std::size_t at = pos;
        const char32_t c = unicode::next_char(lower, pos);
        has_digit = has_digit || (c >= U'0' && c <= U'9');
        const auto rows = index.rows_by_first_char.find(c);
        if (rows == index.rows_by_first_char.end()) continue;
        for (std::size_t row : rows->second)
            if (!found[row] && std::string_view(lower).substr(at).starts_with(index.lowered[row]))
                found[row] = true;
    }
    // Summed in table order, so the result is the same as testing row after row.
    const std::span<const KeySentenceKeyword> table = key_sentence_keywords();
    double keyword_sum = 0.0;
    for (std::size_t row = 0; row < table.size(); ++row)
        if (found[row]) keyword_sum += table[row].weight;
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
