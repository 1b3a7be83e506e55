#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"
#include "store/sqlite.h"
#include "text/file_text_extractor.h"
#include "text/key_sentence_selection.h"
#include "text/key_sentences_split.h"

// The on-device key-sentence summary of one indexed file.
namespace teroa::text {

inline constexpr std::string_view key_sentence_extraction_method = "BM25_MMR_KEY_SENTENCE_V1";

struct LocalFileKeySentenceInput {
    std::string local_file_id;
    std::optional<std::uint64_t> max_chars;
    std::optional<std::uint64_t> max_sentence_chars;
    std::optional<std::uint64_t> max_sentences;

    static constexpr std::string_view record_name = "LocalFileKeySentenceInput";
    static constexpr auto fields() {
        return std::tuple{
            record::field("localFileId", &LocalFileKeySentenceInput::local_file_id),
            record::field("maxChars", &LocalFileKeySentenceInput::max_chars),
            record::field("maxSentenceChars", &LocalFileKeySentenceInput::max_sentence_chars),
            record::field("maxSentences", &LocalFileKeySentenceInput::max_sentences),
        };
    }
};

struct LocalFileKeySentence {
    std::uint64_t end_offset = 0;
    std::uint64_t index = 0;
    double score = 0.0;
    std::uint64_t start_offset = 0;
    std::string text;

    static constexpr std::string_view record_name = "LocalFileKeySentence";
    static constexpr auto fields() {
        return std::tuple{
            record::field("endOffset", &LocalFileKeySentence::end_offset),
            record::field("index", &LocalFileKeySentence::index),
            record::field("score", &LocalFileKeySentence::score),
            record::field("startOffset", &LocalFileKeySentence::start_offset),
            record::field("text", &LocalFileKeySentence::text),
        };
    }
};

struct LocalFileKeySentenceResult {
    std::uint64_t analyzed_char_count = 0;
    std::optional<std::string> checksum;
    std::string combined_text;
    std::string extracted_at;
    std::string extraction_method;
    std::string file_name;
    std::vector<LocalFileKeySentence> key_sentences;
    std::string local_file_id;
    std::optional<std::string> mime_type;
    std::string path;
    std::uint64_t source_char_count = 0;
    std::string status;
    bool truncated = false;

    static constexpr std::string_view record_name = "LocalFileKeySentenceResult";
    static constexpr auto fields() {
        using R = LocalFileKeySentenceResult;
        return std::tuple{
            record::field("analyzedCharCount", &R::analyzed_char_count),
            record::field("checksum", &R::checksum),
            record::field("combinedText", &R::combined_text),
            record::field("extractedAt", &R::extracted_at),
            record::field("extractionMethod", &R::extraction_method),
            record::field("fileName", &R::file_name),
            record::field("keySentences", &R::key_sentences),
            record::field("localFileId", &R::local_file_id),
            record::field("mimeType", &R::mime_type),
            record::field("path", &R::path),
            record::field("sourceCharCount", &R::source_char_count),
            record::field("status", &R::status),
            record::field("truncated", &R::truncated),
        };
    }
};

// The request's limits after defaults (absent or null) and clamps (given values).
struct KeySentenceLimits {
    std::size_t max_chars;
    std::size_t max_sentence_chars;
    std::size_t max_sentences;
};
KeySentenceLimits effective_key_sentence_limits(const LocalFileKeySentenceInput& input);

// Chosen pairs sorted by position to reply items: texts cut to `max_sentence_chars` characters,
// MMR values rounded to three decimals.
std::vector<LocalFileKeySentence> build_key_sentence_items(
    const std::vector<ChosenKeySentence>& chosen, const std::vector<KeySentenceCandidate>& candidates,
    std::size_t max_sentence_chars);

// The key sentences of an analyzed text in document order: split, score, select, build.
std::vector<LocalFileKeySentence> key_sentences_of_text(std::string_view analyzed_text,
                                                        std::size_t max_sentence_chars,
                                                        std::size_t max_sentences);

// What the command reads of the file's index row.
struct KeySentenceFileRow {
    std::string file_name;
    std::string local_path;
    std::optional<std::string> checksum;
};

using FileChecksumFunction = std::function<Result<std::string>(const std::string& path)>;

// The command's work after its row was read: extraction, the checksum when the row has none
// (never written back), the cut, the selection and the reply. Fails only with an extraction
// error that is not a status word.
Result<LocalFileKeySentenceResult> key_sentences_for_file_row(const LocalFileKeySentenceInput& input,
                                                              const KeySentenceFileRow& row,
                                                              const FileTextExtractor& extract_text,
                                                              const FileChecksumFunction& file_checksum);

// The row's file name, path and checksum; nothing when the index has no row of that id. Database
// failures carry SQLite's text.
Result<std::optional<KeySentenceFileRow>> query_key_sentence_file_row(sqlite::Connection& connection,
                                                                      const std::string& local_file_id);

// The command "extract_local_file_key_sentences": holds the shared connection only to read the
// file's row, not while the file is read and the summary computed, and writes nothing. The text
// comes from `extract_text` (in this process unless given).
Result<LocalFileKeySentenceResult> extract_local_file_key_sentences(
    store::LocalDbState& db, const LocalFileKeySentenceInput& input,
    const FileChecksumFunction& file_checksum,
    const FileTextExtractor& extract_text = in_process_file_text_extractor());

}  // namespace teroa::text
