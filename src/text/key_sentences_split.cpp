#include "text/key_sentences_split.h"

#include <array>

#include "core/unicode.h"
#include "text/text_helpers.h"

namespace teroa::text {
namespace {

constexpr std::array<std::string_view, 26> stop_words = {
    "or",   "the",   "and",  "for",    "with",   "from",   "this",   "that",   "will",
    "must", "shall", "또는", "또한",   "대한",   "관련",   "통해",   "위해",   "있는",
    "없는", "한다",  "되어", "그리고", "그러나", "하지만", "합니다", "됩니다",
};

bool is_stop_word(std::string_view term) {
    for (std::string_view word : stop_words)
        if (term == word) return true;
    return false;
}

// A single line feed is a line break inside a paragraph; only a blank line or the end of the text
// makes it a sentence end.
bool ends_sentence(char32_t c, std::string_view text, std::size_t next_offset) {
    switch (c) {
        case U'.':
        case U'!':
        case U'?':
        case U'\u3002':
        case U'\uFF01':
        case U'\uFF1F':
            return true;
        case U'\n':
            return next_offset == text.size() || text[next_offset] == '\n';
        default:
            return false;
    }
}

std::size_t skip_white_space(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!unicode::is_white_space(unicode::next_char(text, next))) break;
        pos = next;
    }
    return pos;
}

}  // namespace

void add_sentence_term(std::string& term_buffer, KeySentenceTerms& terms) {
    if (unicode::char_count(term_buffer) > 1 && !is_stop_word(term_buffer)) ++terms[term_buffer];
    term_buffer.clear();
}

void build_sentence_candidate(std::string_view analyzed_text, std::size_t start, std::size_t end,
                              std::vector<KeySentenceCandidate>& candidates) {
    if (start >= end || end > analyzed_text.size()) return;
    std::string text = normalize_text_piece(analyzed_text.substr(start, end - start));
    const std::size_t chars = unicode::char_count(text);
    if (chars < key_sentence_min_chars || chars > key_sentence_max_chars) return;

    // Each character is lower-cased on its own, with no context rule, so a term never depends on
    // its neighbours.
    KeySentenceTerms terms;
    std::string buffer;
    std::size_t pos = 0;
    while (pos < text.size()) {
        for (char32_t lowered : unicode::lower_char(unicode::next_char(text, pos))) {
            if (unicode::is_alphanumeric(lowered)) {
                unicode::append_utf8(buffer, lowered);
            } else {
                add_sentence_term(buffer, terms);
            }
        }
    }
    add_sentence_term(buffer, terms);
    if (terms.size() < 2) return;

    std::uint64_t term_count = 0;
    for (const auto& [term, count] : terms)
        term_count += count;
    candidates.push_back(KeySentenceCandidate{
        .text = std::move(text),
        .terms = std::move(terms),
        .term_count = term_count,
        .index = candidates.size(),
        .start_offset = start,
        .end_offset = end,
    });
}

std::vector<KeySentenceCandidate> split_key_sentence_candidates(std::string_view analyzed_text) {
    std::vector<KeySentenceCandidate> candidates;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < analyzed_text.size()) {
        const char32_t c = unicode::next_char(analyzed_text, pos);
        if (!ends_sentence(c, analyzed_text, pos)) continue;
        // A terminator inside the white space already skipped (a line feed of a blank-line run)
        // would give a reversed range and skip the same white space again to the same start;
        // leaving it out keeps long runs of blank lines linear.
        if (pos <= start) continue;
        build_sentence_candidate(analyzed_text, start, pos, candidates);
        start = skip_white_space(analyzed_text, pos);
    }
    build_sentence_candidate(analyzed_text, start, analyzed_text.size(), candidates);
    return candidates;
}

}  // namespace teroa::text
