#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Cutting a document's analyzed text into the candidate sentences of its key-sentence summary.
namespace teroa::text {

// Term text (lower-cased) to its number of occurrences in one sentence.
using KeySentenceTerms = std::unordered_map<std::string, std::uint64_t>;

struct KeySentenceCandidate {
    std::string text;              // the sentence through normalize_text_piece
    KeySentenceTerms terms;        // at least two entries
    std::uint64_t term_count = 0;  // kept occurrences, not distinct terms
    std::uint64_t index = 0;       // position among the kept candidates
    // Byte range in the analyzed text, including what the normalisation removed.
    std::uint64_t start_offset = 0;
    std::uint64_t end_offset = 0;
};

// Sentences outside these character counts are dropped whole, never cut: a request's own
// sentence limit only shortens what is shown.
inline constexpr std::size_t key_sentence_min_chars = 12;
inline constexpr std::size_t key_sentence_max_chars = 700;

// The usable sentences of the text, in text order. Never fails.
std::vector<KeySentenceCandidate> split_key_sentence_candidates(std::string_view analyzed_text);

// Appends the candidate for the byte range [start, end), or nothing when the range is empty or
// reversed, or the sentence is too short, too long or has fewer than two distinct terms.
void build_sentence_candidate(std::string_view analyzed_text, std::size_t start, std::size_t end,
                              std::vector<KeySentenceCandidate>& candidates);

// Files the finished term in the buffer (dropping one-character terms and stop words) and empties
// the buffer.
void add_sentence_term(std::string& term_buffer, KeySentenceTerms& terms);

}  // namespace teroa::text
