#include "search/matched_line.h"

#include <algorithm>

#include "core/unicode.h"
#include "search/linear_search.h"

namespace teroa::search {
namespace {

constexpr std::size_t matched_line_chars = 180;

// The lower-case form of a line; one whose only characters that change are ASCII letters (ASCII,
// Hangul, most of most texts) without the round trip through ICU.
std::string lowered(std::string_view line) {
    if (std::any_of(line.begin(), line.end(), [](char c) { return (c & 0x80) != 0; }) &&
        !unicode::lowers_as_ascii(line))
        return unicode::to_lower(line);
    std::string out(line);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The first `n` characters of `text`.
std::string_view first_chars(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t count = 0; count < n && pos < text.size(); ++count)
        unicode::next_char(text, pos);
    return text.substr(0, pos);
}

}  // namespace

std::optional<std::string> matched_line(std::string_view content, std::string_view needle) {
    const NeedleSearch search(needle);
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r' && end < content.size()) line.remove_suffix(1);
        if (search.in(lowered(line))) {
            std::string cut(first_chars(unicode::trim(line), matched_line_chars));
            if (unicode::is_blank(cut)) return std::nullopt;
            return cut;
        }
        pos = end + 1;
    }
    return std::nullopt;
}

}  // namespace teroa::search
