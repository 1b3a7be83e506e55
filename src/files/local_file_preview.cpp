#include "files/local_file_preview.h"

#include <algorithm>

#include "core/time.h"
#include "core/unicode.h"
#include "files/index_common.h"
#include "text/file_types.h"
#include "text/text_helpers.h"

namespace teroa::files {

Result<LocalFilePreview> read_local_file_preview(store::LocalDbState& state,
                                                 const LocalFilePreviewInput& input,
                                                 const text::FileTextExtractor& extract_text) {
    const std::uint64_t limit = input.max_chars.has_value()
                                    ? std::clamp(*input.max_chars, min_preview_chars, max_preview_chars)
                                    : default_preview_chars;
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    TEROA_TRY(IndexedFileName file, find_indexed_file_name(*lock, input.local_file_id));

    LocalFilePreview preview;
    preview.local_file_id = input.local_file_id;
    preview.name = std::move(file.name);
    preview.path = std::move(file.path);
    text::ExtractedText extracted = extract_text(preview.path);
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
