#pragma once

#include <filesystem>

#include "text/extracted_text.h"

// The one entry through which every caller turns a file into text, or a status that says why there
// is none.
namespace teroa::text {

// The extractor is chosen by extension alone, in this order: DOCX, HWPX, XLSX, PPTX, PDF, RTF,
// HTML, plain text; anything else is "UNSUPPORTED" without touching the file. Plain text is the
// only kind that may succeed with an empty text. The result is the extractor's, unchanged.
ExtractedText extract_file_text(const std::filesystem::path& path);

}  // namespace teroa::text
