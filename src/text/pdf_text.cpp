/*
 * Asks a text source for the PDF's text and scans the raw bytes only when that source fails.
 * Either result goes through the same white-space collapsing, and the failure returned depends on
 * which route left nothing.
 */
#include "text/pdf_text.h"

#include <optional>

#include "core/unicode.h"
#include "text/pdf_library.h"
#include "text/pdf_stream_scanner.h"

namespace teroa::text {
namespace {

// White-space runs to single spaces, without trimming anything else (list markers stay).
std::string collapse_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = unicode::next_char(text, pos);
        if (unicode::is_white_space(c)) {
            // Only remembered here and written before the next character, so white space at both
            // ends disappears: " a \n b " gives "a b".
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out.push_back(' ');
        gap = false;
        unicode::append_utf8(out, c);
    }
    return out;
}

}  // namespace

ExtractedText extract_pdf_text(const std::filesystem::path& path) {
    return extract_pdf_text(path, pdf_library_text);
}

ExtractedText extract_pdf_text(const std::filesystem::path& path, const PdfTextSource& source) {
    TEROA_TRY(const std::string bytes, read_source_file(path));
    if (!std::string_view(bytes).starts_with("%PDF-")) return fail(std::string(status_unsupported));

    std::string raw;
    std::optional<std::string> library_message;
    auto library_text = source(path);
    // A source that succeeds with blank text is final: no scan follows, and the result is the
    // empty status.
    if (library_text.ok()) {
        raw = std::move(library_text).value();
    } else {
        std::string scanned = scan_pdf_streams(bytes);
        if (!unicode::is_blank(scanned)) {
            raw = std::move(scanned);
        } else {
            // Kept only when the scan is blank too, so the source's own message is reported
            // instead of the empty status.
            library_message = library_text.error();
        }
    }
    std::string text = collapse_white_space(raw);
    if (!text.empty()) return text;
    if (library_message) return fail(*library_message);
    return fail(std::string(status_empty));
}

}  // namespace teroa::text
