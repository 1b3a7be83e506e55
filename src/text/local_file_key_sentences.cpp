#include "text/local_file_key_sentences.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/time.h"
#include "core/unicode.h"
#include "text/key_sentence_scoring.h"

namespace teroa::text {
namespace {

constexpr std::size_t default_max_chars = 80'000;
constexpr std::size_t default_max_sentence_chars = 700;
constexpr std::size_t default_max_sentences = 18;

std::size_t limit_or_default(const std::optional<std::uint64_t>& given, std::size_t fallback, std::size_t low,
                             std::size_t high) {
    if (!given) return fallback;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(*given, low, high));
}

// TODO(keysent): the shared status words and text helpers replace these once they land.
bool is_extraction_status(std::string_view text) {
    static constexpr std::array<std::string_view, 4> words = {"EMPTY", "MISSING", "TOO_LARGE", "UNSUPPORTED"};
    return std::find(words.begin(), words.end(), text) != words.end();
}

std::string truncate_chars(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < text.size(); ++i)
        unicode::next_char(text, pos);
    return std::string(text.substr(0, pos));
}

std::optional<std::string> mime_type_for_path(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> table = {{
        {"md", "text/markdown"},
        {"txt", "text/plain"},
        {"csv", "text/csv"},
        {"tsv", "text/tab-separated-values"},
        {"json", "application/json"},
        {"jsonl", "application/x-ndjson"},
        {"yaml", "application/yaml"},
        {"yml", "application/yaml"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"pdf", "application/pdf"},
        {"rtf", "application/rtf"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"hwpx", "application/vnd.hancom.hwpx"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
    }};
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [key, type] : table)
        if (key == extension) return std::string(type);
    return std::nullopt;
}

// The first `max_chars` characters as a byte length, and the text's whole character count.
struct CharCut {
    std::size_t bytes;
    std::size_t total_chars;
};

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

double round_to_thousandths(double value) {
    return std::round(value * 1000.0) / 1000.0;
}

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
        const KeySentenceCandidate& candidate = candidates[pick.position];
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
    if (!extracted.ok() && !is_extraction_status(extracted.error())) return extracted.failure();

    LocalFileKeySentenceResult reply;
    reply.local_file_id = input.local_file_id;
    reply.file_name = row.file_name;
    reply.path = row.local_path;
    reply.mime_type = mime_type_for_path(row.local_path);
    reply.extraction_method = std::string(key_sentence_extraction_method);
    reply.checksum = row.checksum;
    if (!reply.checksum) {
        // Computed for the reply only; the row keeps its NULL. A failure just leaves it null.
        Result<std::string> computed = file_checksum(row.local_path);
        if (computed.ok()) reply.checksum = std::move(computed).value();
    }

    if (!extracted.ok() || extracted->empty()) {
        reply.status = extracted.ok() ? "EMPTY" : extracted.error();
        reply.extracted_at = now_rfc3339();
        return reply;
    }

    const std::string& text = extracted.value();
    const CharCut cut = cut_at_chars(text, limits.max_chars);
    const std::string_view analyzed = std::string_view(text).substr(0, cut.bytes);
    reply.source_char_count = cut.total_chars;
    reply.truncated = cut.total_chars > limits.max_chars;
    reply.analyzed_char_count = std::min(cut.total_chars, limits.max_chars);
    reply.key_sentences = key_sentences_of_text(analyzed, limits.max_sentence_chars, limits.max_sentences);
    for (std::size_t i = 0; i < reply.key_sentences.size(); ++i) {
        if (i > 0) reply.combined_text.push_back('\n');
        reply.combined_text += reply.key_sentences[i].text;
    }
    reply.status = reply.key_sentences.empty() ? "EMPTY" : "READY";
    reply.extracted_at = now_rfc3339();
    return reply;
}

}  // namespace teroa::text
