#include "files/text_extractor.h"

#include "text/extract_file_text.h"

namespace teroa::files {

const TextExtractor& in_process_text_extractor() {
    static const TextExtractor extractor = [](const std::filesystem::path& path) {
        return text::extract_file_text(path);
    };
    return extractor;
}

std::string full_text_content(text::ExtractedText extracted) {
    return extracted.ok() ? std::move(extracted).value() : std::string();
}

}  // namespace teroa::files
