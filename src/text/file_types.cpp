/*
 * Classifies a path by its text alone; the file system is not consulted. Both the set predicates
 * and the MIME lookup start from path_extension, whose result is a view into the caller's path and
 * so must not outlive it. The predicates compare that view with small constant arrays ignoring
 * ASCII case, while the MIME lookup lowers a copy and scans its own table. The two sides share no
 * data, so a new format has to be entered in each separately.
 */
#include "text/file_types.h"

#include <array>
#include <string>
#include <utility>

namespace teroa::text {

namespace {

// Plain range checks keep the result independent of the locale and leave the bytes of multi-byte
// UTF-8 characters unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
    // Equal sizes also keep b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// N is deduced from the array passed, so sets of different lengths share this code.
template <std::size_t N>
bool extension_in(std::string_view path, const std::array<std::string_view, N>& set) {
    const auto extension = path_extension(path);
    if (!extension) return false;
    for (std::string_view candidate : set)
        if (equals_ascii_case_insensitive(*extension, candidate)) return true;
    return false;
}

// The declared count must match the entries: a larger one would leave empty views at the end, and
// these would match the empty extension of "notes.".
constexpr std::array<std::string_view, 9> plain_text_extensions = {"txt",  "md",    "markdown", "csv", "tsv",
                                                                   "json", "jsonl", "yaml",     "yml"};
constexpr std::array<std::string_view, 1> docx_extensions = {"docx"};
constexpr std::array<std::string_view, 1> hwpx_extensions = {"hwpx"};
constexpr std::array<std::string_view, 1> xlsx_extensions = {"xlsx"};
constexpr std::array<std::string_view, 1> pptx_extensions = {"pptx"};
constexpr std::array<std::string_view, 1> pdf_extensions = {"pdf"};
constexpr std::array<std::string_view, 1> rtf_extensions = {"rtf"};
constexpr std::array<std::string_view, 2> html_extensions = {"htm", "html"};

// Keys must be lower case, because the lookup compares them exactly with a lowered extension.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> mime_types = {{
    {"md", "text/markdown"},
    {"txt", "text/plain"},
    {"csv", "text/csv"},
    {"tsv", "text/tab-separated-values"},
    {"json", "application/json"},
    {"jsonl", "application/x-ndjson"},
    {"yaml", "application/yaml"},
    {"yml", "application/yaml"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"pdf", "application/pdf"},
    {"rtf", "application/rtf"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"hwpx", "application/vnd.hancom.hwpx"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
}};

}  // namespace

std::optional<std::string_view> path_extension(std::string_view path) {
    // Trailing separators do not start a new component: "dir/notes.txt/" names notes.txt.
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Without this test the last '.' at index 1 would give ".." an empty extension instead of
    // none.
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    // Only the last '.' counts: "a.tar.gz" has it at index 5 and yields "gz". The zero test also
    // covers the name ".".
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool is_plain_text_extension(std::string_view path) { return extension_in(path, plain_text_extensions); }
bool is_docx_extension(std::string_view path) { return extension_in(path, docx_extensions); }
bool is_hwpx_extension(std::string_view path) { return extension_in(path, hwpx_extensions); }
bool is_xlsx_extension(std::string_view path) { return extension_in(path, xlsx_extensions); }
bool is_pptx_extension(std::string_view path) { return extension_in(path, pptx_extensions); }
bool is_pdf_extension(std::string_view path) { return extension_in(path, pdf_extensions); }
bool is_rtf_extension(std::string_view path) { return extension_in(path, rtf_extensions); }
bool is_html_extension(std::string_view path) { return extension_in(path, html_extensions); }

// A new format predicate must be added to this chain too, or its files stay unsupported.
bool is_supported_extension(std::string_view path) {
    return is_plain_text_extension(path) || is_docx_extension(path) || is_hwpx_extension(path) ||
           is_xlsx_extension(path) || is_pptx_extension(path) || is_pdf_extension(path) ||
           is_rtf_extension(path) || is_html_extension(path);
}

std::optional<std::string_view> mime_type_for_path(std::string_view path) {
    const auto extension = path_extension(path);
    if (!extension) return std::nullopt;
    std::string lowered(*extension);
    for (char& c : lowered)
        c = ascii_lower(c);
    // The returned type views a string literal, so it stays valid after the lowered copy is gone.
    for (const auto& [key, type] : mime_types)
        if (key == lowered) return type;
    return std::nullopt;
}

}  // namespace teroa::text
