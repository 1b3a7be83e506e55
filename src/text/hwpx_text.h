#pragma once

#include <filesystem>
#include <string_view>

#include "text/extracted_text.h"

// Text of HWPX packages: every element whose local name is "t" in the body sections, with the
// package's plain-text preview as the fallback.
namespace teroa::text {

ExtractedText extract_hwpx_text(const std::filesystem::path& path);
ExtractedText extract_hwpx_text_from_bytes(std::string_view container);

}  // namespace teroa::text
