#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"
#include "text/file_text_extractor.h"

// The beginning of an indexed file's text for the pages, with its extraction status.
namespace teroa::files {

inline constexpr std::uint64_t default_preview_chars = 4000;
inline constexpr std::uint64_t min_preview_chars = 200;
inline constexpr std::uint64_t max_preview_chars = 12000;

struct LocalFilePreviewInput {
    std::string local_file_id;
    std::optional<std::uint64_t> max_chars;

    static constexpr std::string_view record_name = "LocalFilePreviewInput";
    static constexpr auto fields() {
        return std::tuple{record::field("localFileId", &LocalFilePreviewInput::local_file_id),
                          record::field("maxChars", &LocalFilePreviewInput::max_chars)};
    }
};

struct LocalFilePreview {
    std::string local_file_id;
    std::optional<std::string> mime_type;
    std::string name;
    std::string path;
    std::optional<std::string> preview_text;
    std::string read_at;
    std::string status;
    bool truncated = false;

    static constexpr std::string_view record_name = "LocalFilePreview";
    static constexpr auto fields() {
        using R = LocalFilePreview;
        return std::tuple{record::field("localFileId", &R::local_file_id),
                          record::field("mimeType", &R::mime_type),
                          record::field("name", &R::name),
                          record::field("path", &R::path),
                          record::field("previewText", &R::preview_text),
                          record::field("readAt", &R::read_at),
                          record::field("status", &R::status),
                          record::field("truncated", &R::truncated)};
    }
};

// A status word ("MISSING", "UNSUPPORTED", ...) is an answer; only a lookup, database or
// extraction error fails. Holds the connection's lock only to read the file's row, before the
// extraction and again after it; `extract_text` extracts (in this process unless given).
Result<LocalFilePreview> read_local_file_preview(
    store::LocalDbState& state, const LocalFilePreviewInput& input,
    const text::FileTextExtractor& extract_text = text::in_process_file_text_extractor());

}  // namespace teroa::files
