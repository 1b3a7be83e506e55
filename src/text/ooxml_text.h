#pragma once

#include <filesystem>
#include <string_view>

#include "text/extracted_text.h"

// Text of Word, PowerPoint and Excel files: one line per paragraph, slide or sheet.
namespace teroa::text {

ExtractedText extract_docx_text(const std::filesystem::path& path);
ExtractedText extract_pptx_text(const std::filesystem::path& path);
ExtractedText extract_xlsx_text(const std::filesystem::path& path);

// The same extractions on a container already in memory (used by the file-based ones, and by
// the fuzz target and the benchmark).
ExtractedText extract_docx_text_from_bytes(std::string_view container);
ExtractedText extract_pptx_text_from_bytes(std::string_view container);
ExtractedText extract_xlsx_text_from_bytes(std::string_view container);

}  // namespace teroa::text
