#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "text/extracted_text.h"
#include "text/text_encoding.h"

// Plain text of Rich Text Format files: the visible body text, without font and colour tables,
// style sheets, headers, footers, pictures, objects and ignorable destinations, with byte escapes
// decoded through the document's ANSI code page.
namespace teroa::text {

ExtractedText extract_rtf_text(const std::filesystem::path& path);

// The same on bytes already read: the text, or "EMPTY".
ExtractedText extract_rtf_text_from_bytes(std::string_view bytes);

// The number after the first "\ansicpg", when digits follow it and fit a signed 32-bit number.
std::optional<std::int32_t> find_rtf_code_page(std::string_view text);

// 949 and 1361 are EUC-KR, 65001 UTF-8, anything else the encoding labelled "windows-{n}".
std::optional<Encoding> encoding_for_code_page(std::int32_t code_page);

}  // namespace teroa::text
