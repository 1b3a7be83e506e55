#pragma once

#include <optional>
#include <string_view>

// File types by extension: which extractor handles a path, and the MIME table.
namespace teroa::text {

// The part of the path's last component after its last '.'. Nothing when the component has no
// '.', when its only '.' is its first character (".docx"), or for "..". A name ending in '.' has
// the empty extension, which matches no set.
std::optional<std::string_view> path_extension(std::string_view path);

// Whether the path's extension belongs to the named set; only ASCII A-Z are folded.
bool is_plain_text_extension(std::string_view path);  // txt md markdown csv tsv json jsonl yaml yml
bool is_docx_extension(std::string_view path);
bool is_hwpx_extension(std::string_view path);
bool is_xlsx_extension(std::string_view path);
bool is_pptx_extension(std::string_view path);
bool is_pdf_extension(std::string_view path);
bool is_rtf_extension(std::string_view path);
bool is_html_extension(std::string_view path);  // htm html
// The plain-text set and every format set above.
bool is_supported_extension(std::string_view path);

// The MIME type of the path's extension (lower-cased in ASCII, looked up exactly), or nothing.
// Independent of the extraction sets: "doc" has a type but is not extracted, "markdown" the reverse.
std::optional<std::string_view> mime_type_for_path(std::string_view path);

}  // namespace teroa::text
