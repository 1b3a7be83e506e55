/*
 * Wraps the direct extraction call in a callable that captures no state.
 */
#include "text/file_text_extractor.h"

#include "text/extract_file_text.h"

namespace teroa::text {

FileTextExtractor in_process_file_text_extractor() {
    return [](const std::string& path) { return extract_file_text(path); };
}

}  // namespace teroa::text
