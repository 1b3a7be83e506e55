/*
 * Builds the key-sentence reply for one indexed file: the id leads to a database row, the row's
 * path to extracted text, and the text to scored sentences. extract_local_file_key_sentences reads
 * the row under the lock and hands it to key_sentences_for_file_row, which cuts the text to the
 * character limit and passes it to key_sentences_of_text. An extraction that ends in a status word
 * still gives a successful reply carrying that status, while other extraction errors fail the
 * call.
 */
#include "text/local_file_key_sentences.h"

#include <algorithm>
#include <cmath>

#include "core/time.h"
#include "core/unicode.h"
#include "text/extracted_text.h"
#include "text/file_types.h"
#include "text/key_sentence_scoring.h"
#include "text/text_helpers.h"

namespace teroa::text {
namespace {

constexpr std::size_t default_max_chars = 80'000;
// The splitter already drops candidates above 700 characters, so this default has nothing to
// shorten.
constexpr std::size_t default_max_sentence_chars = 700;
constexpr std::size_t default_max_sentences = 18;

std::size_t limit_or_default(const std::optional<std::uint64_t>& given, std::size_t fallback, std::size_t low,
                             std::size_t high) {
    if (!given) return fallback;
    // Clamped at 64 bits before narrowing, so a huge request lands on the upper limit: with the
    // range 3 to 40, 0 becomes 3 and 1,000 becomes 40. A missing value takes the fallback
    // unclamped.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(*given, low, high));
}

// The first `max_chars` characters as a byte length, and the text's whole character count.
struct CharCut {
    std::size_t bytes;
    std::size_t total_chars;
};

// Walks whole characters, so the cut falls between two of them and not inside a UTF-8 sequence.
// Counting goes on past the cut because the reply reports the full length. For "aéb" and a limit
// of 2, the cut is at byte 3 and the total is 3. A text no longer than the limit keeps its full
// byte size.
CharCut cut_at_chars(std::string_view text, std::size_t max_chars) {
    CharCut cut{text.size(), 0};
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (cut.total_chars == max_chars) cut.bytes = pos;
        unicode::next_char(text, pos);
        ++cut.total_chars;
    }
    return cut;
}

double round_to_thousandths(double value) { return std::round(value * 1000.0) / 1000.0; }

}  // namespace

KeySentenceLimits effective_key_sentence_limits(const LocalFileKeySentenceInput& input) {
    return KeySentenceLimits{
        .max_chars = limit_or_default(input.max_chars, default_max_chars, 2'000, 120'000),
        .max_sentence_chars =
            limit_or_default(input.max_sentence_chars, default_max_sentence_chars, 120, 1'500),
        .max_sentences = limit_or_default(input.max_sentences, default_max_sentences, 3, 40),
    };
}

std::vector<LocalFileKeySentence> build_key_sentence_items(
    const std::vector<ChosenKeySentence>& chosen, const std::vector<KeySentenceCandidate>& candidates,
    std::size_t max_sentence_chars) {
    std::vector<LocalFileKeySentence> items;
    items.reserve(chosen.size());
    for (const ChosenKeySentence& pick : chosen) {
        // Positions are used unchecked, so the picks must come from this same candidate list.
        const KeySentenceCandidate& candidate = candidates[pick.position];
        // The offsets keep covering the whole sentence, in bytes, even when its text is shortened
        // here.
        items.push_back(LocalFileKeySentence{
            .end_offset = candidate.end_offset,
            .index = candidate.index,
            .score = round_to_thousandths(pick.mmr),
            .start_offset = candidate.start_offset,
            .text = truncate_chars(candidate.text, max_sentence_chars),
        });
    }
    return items;
}

std::vector<LocalFileKeySentence> key_sentences_of_text(std::string_view analyzed_text,
                                                        std::size_t max_sentence_chars,
                                                        std::size_t max_sentences) {
    const std::vector<KeySentenceCandidate> candidates = split_key_sentence_candidates(analyzed_text);
    if (candidates.empty()) return {};
    if (candidates.size() == 1) {
        // Nothing to weigh a single sentence against: it is the summary, unscored and unrounded.
        return build_key_sentence_items({{0, 1.0}}, candidates, max_sentence_chars);
    }
    std::vector<ChosenKeySentence> chosen =
        select_key_sentences(candidates, score_sentences(candidates), max_sentences);
    // Candidates were stored in text order, so sorting on position restores reading order; the
    // scores travel with their picks.
    std::sort(chosen.begin(), chosen.end(),
              [](const ChosenKeySentence& a, const ChosenKeySentence& b) { return a.position < b.position; });
    return build_key_sentence_items(chosen, candidates, max_sentence_chars);
}

Result<LocalFileKeySentenceResult> key_sentences_for_file_row(const LocalFileKeySentenceInput& input,
                                                              const KeySentenceFileRow& row,
                                                              const FileTextExtractor& extract_text,
                                                              const FileChecksumFunction& file_checksum) {
    const KeySentenceLimits limits = effective_key_sentence_limits(input);
    Result<std::string> extracted = extract_text(row.local_path);
    // A status word describes the document and goes on into the reply; only other errors stop
    // here, before a checksum is computed.
    if (!extracted.ok() && !is_status(extracted)) return extracted.failure();

    LocalFileKeySentenceResult reply;
    reply.local_file_id = input.local_file_id;
    reply.file_name = row.file_name;
    reply.path = row.local_path;
    if (const std::optional<std::string_view> mime = mime_type_for_path(row.local_path))
        reply.mime_type = std::string(*mime);
    reply.extraction_method = std::string(key_sentence_extraction_method);
    reply.checksum = row.checksum;
    if (!reply.checksum) {
        // Computed for the reply only; the row keeps its NULL. A failure just leaves it null.
        Result<std::string> computed = file_checksum(row.local_path);
        if (computed.ok()) reply.checksum = std::move(computed).value();
    }

    // In this reply the character counts stay 0, truncated stays false and the sentence list stays
    // empty; name, path and checksum are already settled.
    if (!extracted.ok() || extracted->empty()) {
        reply.status = extracted.ok() ? "EMPTY" : extracted.error();
        reply.extracted_at = now_rfc3339();
        return reply;
    }

    const std::string& text = extracted.value();
    const CharCut cut = cut_at_chars(text, limits.max_chars);
    // A view into the extracted string, which must outlive the selection; the items built from it
    // own their text.
    const std::string_view analyzed = std::string_view(text).substr(0, cut.bytes);
    // With the default limit, a text of 100,000 characters reports 100,000 as source and 80,000 as
    // analyzed, and is marked truncated; one of exactly 80,000 is not.
    reply.source_char_count = cut.total_chars;
    reply.truncated = cut.total_chars > limits.max_chars;
    reply.analyzed_char_count = std::min(cut.total_chars, limits.max_chars);
    reply.key_sentences = key_sentences_of_text(analyzed, limits.max_sentence_chars, limits.max_sentences);
    for (std::size_t i = 0; i < reply.key_sentences.size(); ++i) {
        if (i > 0) reply.combined_text.push_back('\n');
        reply.combined_text += reply.key_sentences[i].text;
    }
    // Text that yields no usable sentence, for example one of fewer than 12 characters, also ends
    // as EMPTY, though its character counts stay filled in.
    reply.status = reply.key_sentences.empty() ? "EMPTY" : "READY";
    reply.extracted_at = now_rfc3339();
    return reply;
}

Result<std::optional<KeySentenceFileRow>> query_key_sentence_file_row(sqlite::Connection& connection,
                                                                      const std::string& local_file_id) {
    TEROA_TRY(sqlite::Statement query,
              connection.prepare("SELECT file_name, local_path, checksum FROM local_files WHERE id = ?1"));
    TEROA_CHECK(query.bind(1, local_file_id));
    TEROA_TRY(const bool found, query.step());
    if (!found) return std::optional<KeySentenceFileRow>{};
    TEROA_TRY(std::string file_name, query.text(0));
    TEROA_TRY(std::string local_path, query.text(1));
    TEROA_TRY(std::optional<std::string> checksum, query.optional_text(2));
    return std::optional<KeySentenceFileRow>{
        KeySentenceFileRow{std::move(file_name), std::move(local_path), std::move(checksum)}};
}

Result<LocalFileKeySentenceResult> extract_local_file_key_sentences(store::LocalDbState& db,
                                                                    const LocalFileKeySentenceInput& input,
                                                                    const FileChecksumFunction& file_checksum,
                                                                    const FileTextExtractor& extract_text) {
    std::optional<KeySentenceFileRow> row;
    {
        // Only the row is read under the lock: extracting a large document takes seconds, and
        // every other command waits for the connection meanwhile.
        TEROA_TRY(store::LocalDbState::Lock connection, db.lock());
        TEROA_TRY(row, query_key_sentence_file_row(*connection, input.local_file_id));
    }
    // The row holds its own strings, so it stays usable after the lock is gone; later changes to
    // the index do not reach this reply.
    if (!row) return fail("local file not found in managed index: " + input.local_file_id);
    return key_sentences_for_file_row(input, *row, extract_text, file_checksum);
}

}  // namespace teroa::text
