/*
 * Joins the normalised lines, adding the separator only once some text exists, so the result
 * neither starts nor ends with an added line feed.
 */
#include "text/extracted_lines.h"

#include <string>

#include "text/text_helpers.h"

namespace teroa::text {

ExtractedText text_from_lines(std::string_view raw) {
    std::string result;
    for (const std::string& line : normalized_lines(raw)) {
        if (!result.empty()) result.push_back('\n');
        result += line;
    }
    if (result.empty()) return fail(std::string(status_empty));
    return result;
}

}  // namespace teroa::text
