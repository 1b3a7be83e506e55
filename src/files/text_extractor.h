#pragma once

#include <string>

#include "text/extracted_text.h"
#include "text/file_text_extractor.h"

// How the index turns a file into the text of its full-text row. The scan calls the extractor on
// several threads at once, so an extractor must be safe to call concurrently.
namespace teroa::files {

using TextExtractor = text::FileTextExtractor;

// text::extract_file_text, in this process.
const TextExtractor& in_process_text_extractor();

// What a full-text row stores for an extraction: its text, or the empty text for any failure.
std::string full_text_content(text::ExtractedText extracted);

}  // namespace teroa::files
