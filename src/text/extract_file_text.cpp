/*
 * Routes a path to the extractor for its extension; the first matching test wins, and a failure
 * from the chosen extractor passes through to the caller.
 */
#include "text/extract_file_text.h"

#include <string>

#include "text/file_types.h"
#include "text/html_text.h"
#include "text/hwpx_text.h"
#include "text/ooxml_text.h"
#include "text/pdf_text.h"
#include "text/rtf_text.h"
#include "text/text_helpers.h"

namespace teroa::text {

ExtractedText extract_file_text(const std::filesystem::path& path) {
    const std::string name = path.string();
    if (is_docx_extension(name)) return extract_docx_text(path);
    if (is_hwpx_extension(name)) return extract_hwpx_text(path);
    if (is_xlsx_extension(name)) return extract_xlsx_text(path);
    if (is_pptx_extension(name)) return extract_pptx_text(path);
    if (is_pdf_extension(name)) return extract_pdf_text(path);
    if (is_rtf_extension(name)) return extract_rtf_text(path);
    if (is_html_extension(name)) return extract_html_text(path);
    if (is_plain_text_extension(name)) {
        // Plain text skips the line normalisation of text_from_lines, so its blank lines are not
        // removed there. A read failure returns before any decoding.
        TEROA_TRY(const std::string bytes, read_source_file(path));
        return decode_text_bytes(bytes);
    }
    return fail(std::string(status_unsupported));
}

}  // namespace teroa::text
