// Key-sentence summary of arbitrary text: no crash, and the candidates and items keep their
// invariants (offsets inside the text on character boundaries, indices without gaps, bounded
// counts).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/unicode.h"
#include "text/key_sentence_scoring.h"
#include "text/key_sentence_selection.h"
#include "text/local_file_key_sentences.h"

namespace {

// A trap ends the process at the failed check, and unlike assert it stays active when NDEBUG is
// defined.
void check(bool condition) {
    if (!condition) __builtin_trap();
}

// UTF-8 continuation bytes have the form 10xxxxxx, so an offset that lands on one is inside a
// character. In "é" (C3 A9), offset 1 gives A9 & C0 = 80 and fails, while offset 2 is the end and
// passes before any byte is read. The offset must not exceed the text size.
bool on_boundary(const std::string& text, std::uint64_t offset) {
    return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    using namespace teroa;
    // The limit runs from 1 to 40: byte 39 gives 40 and byte 40 wraps back to 1.
    const std::size_t max_sentences = 1 + data[0] % 40;
    // Extracted text is always valid UTF-8.
    const std::string text =
        unicode::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    const auto candidates = text::split_key_sentence_candidates(text);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const text::KeySentenceCandidate& c = candidates[i];
        check(c.index == i);
        // This bound has to come before on_boundary, which indexes the text with both offsets.
        check(c.start_offset < c.end_offset && c.end_offset <= text.size());
        check(on_boundary(text, c.start_offset) && on_boundary(text, c.end_offset));
        // Neighbours may touch but not overlap.
        check(i == 0 || candidates[i - 1].end_offset <= c.start_offset);
        const std::size_t chars = unicode::char_count(c.text);
        check(chars >= text::key_sentence_min_chars && chars <= text::key_sentence_max_chars);
        check(c.terms.size() >= 2);
    }
    if (candidates.size() >= 2) {
        const auto scores = text::score_sentences(candidates);
        check(scores.size() == candidates.size());
        const auto chosen = text::select_key_sentences(candidates, scores, max_sentences);
        check(chosen.size() == std::min(candidates.size(), max_sentences));
    }
    // This call also runs with no or one candidate, and the count must still match.
    const auto items = text::key_sentences_of_text(text, 120, max_sentences);
    check(items.size() == std::min(candidates.size(), max_sentences));
    // Items must come back in text order, not by score.
    for (std::size_t i = 1; i < items.size(); ++i)
        check(items[i - 1].index < items[i].index);
    for (const auto& item : items)
        check(unicode::char_count(item.text) <= 120);
    return 0;
}
