/*
 * Builds one extractor on first use, even when several threads ask at once, and flattens
 * extraction results into strings.
 */
#include "files/text_extractor.h"

namespace teroa::files {

const TextExtractor& in_process_text_extractor() {
    static const TextExtractor extractor = text::in_process_file_text_extractor();
    return extractor;
}

std::string full_text_content(text::ExtractedText extracted) {
    return extracted.ok() ? std::move(extracted).value() : std::string();
}

}  // namespace teroa::files
