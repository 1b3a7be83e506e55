#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "text/extracted_text.h"

// Text of PDF files, as one line: the PDF library's text, or, when the library fails, the string
// operands that the stream scanner finds.
namespace teroa::text {

// Given a PDF's path: its text, or a failure with a message.
using PdfTextSource = std::function<Result<std::string>(const std::filesystem::path&)>;

// With the PDF library (pdf_library_text).
ExtractedText extract_pdf_text(const std::filesystem::path& path);
ExtractedText extract_pdf_text(const std::filesystem::path& path, const PdfTextSource& source);

}  // namespace teroa::text
