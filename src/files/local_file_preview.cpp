#include "files/local_file_preview.h"

#include <algorithm>

#include "core/time.h"
#include "core/unicode.h"
#include "files/index_common.h"
#include "text/file_types.h"
#include "text/text_helpers.h"

namespace teroa::files {
namespace {

// How often the file is read again when its row named another path once it had been read.
constexpr int most_readings = 3;

Result<IndexedFileName> indexed_file_name(store::LocalDbState& state, const std::string& file_id) {
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    return find_indexed_file_name(*lock, file_id);
}

}  // namespace

Result<LocalFilePreview> read_local_file_preview(store::LocalDbState& state,
                                                 const LocalFilePreviewInput& input,
                                                 const text::FileTextExtractor& extract_text) {
    const std::uint64_t limit = input.max_chars.has_value()
                                    ? std::clamp(*input.max_chars, min_preview_chars, max_preview_chars)
                                    : default_preview_chars;
    // The lock is held only to read the row: extracting a large or hostile document takes
    // seconds, and every other command needs the connection meanwhile. The row is read again
    // after, so that the answer is the one its present state gives: none when it went, the text
    // of its present path.
    TEROA_TRY(IndexedFileName file, indexed_file_name(state, input.local_file_id));
    text::ExtractedText extracted = extract_text(file.path);
    for (int reading = 1;; ++reading) {
        TEROA_TRY(IndexedFileName now, indexed_file_name(state, input.local_file_id));
        const bool same_path = now.path == file.path;
        if (same_path || reading == most_readings) {
            // Past the last reading the answer is the row as it was when its file was read.
            if (same_path) file = std::move(now);
            break;
        }
        file = std::move(now);
        extracted = extract_text(file.path);
    }

    LocalFilePreview preview;
    preview.local_file_id = input.local_file_id;
    preview.name = std::move(file.name);
    preview.path = std::move(file.path);
    if (extracted.ok()) {
        preview.status = std::string(text::status_ready);
        if (unicode::char_count(*extracted) > limit) {
            preview.preview_text = text::truncate_chars(*extracted, static_cast<std::size_t>(limit));
            preview.truncated = true;
        } else {
            preview.preview_text = std::move(extracted).value();
        }
    } else if (text::is_status(extracted)) {
        preview.status = extracted.error();
    } else {
        return extracted.failure();
    }
    if (const auto mime = text::mime_type_for_path(preview.name)) preview.mime_type = std::string(*mime);
    preview.read_at = now_rfc3339();
    return preview;
}

}  // namespace teroa::files
