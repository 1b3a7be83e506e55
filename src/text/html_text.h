#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "text/extracted_text.h"

// Plain text of saved web pages: scripts, styles and noscript blocks removed, every tag replaced
// by at most one space, the non-breaking-space and the five XML entities decoded. A text scanner,
// not an HTML parser; the document's declared character set is not honoured.
namespace teroa::text {

ExtractedText extract_html_text(const std::filesystem::path& path);

// The same on bytes already read: the text, or "EMPTY".
ExtractedText extract_html_text_from_bytes(std::string_view bytes);

// Every element named `name` (lower case) removed with its content and replaced by one space,
// the tags matched ignoring ASCII case; "<name" matches as a prefix ("<scripts"), "</name>"
// exactly. An element without its closing tag cuts the text at its opening.
std::string remove_html_element(std::string_view text, std::string_view name);

// Whether the last character is white space; false for an empty text.
bool ends_with_whitespace(std::string_view text);

}  // namespace teroa::text
