#include "text/html_text.h"

#include "core/unicode.h"
#include "text/extracted_lines.h"
#include "text/text_helpers.h"

namespace teroa::text {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first position at or after `from` where `pattern` (lower case) occurs ignoring ASCII case.
// The patterns are ASCII, so a byte match is a character match in UTF-8.
std::size_t find_ignoring_ascii_case(std::string_view text, std::string_view pattern, std::size_t from) {
    if (pattern.empty() || text.size() < pattern.size()) return std::string_view::npos;
    const std::size_t last = text.size() - pattern.size();
    for (std::size_t i = from; i <= last; ++i) {
        const auto hit = text.find(pattern.front(), i);
        if (hit == std::string_view::npos || hit > last) return std::string_view::npos;
        std::size_t k = 1;
        while (k < pattern.size() && ascii_lower(text[hit + k]) == pattern[k])
            ++k;
        if (k == pattern.size()) return hit;
        i = hit;
    }
    return std::string_view::npos;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const auto hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

// Every tag becomes at most one space; what stands between '<' and '>' is dropped.
std::string strip_tags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_tag = false;
    for (const char c : text) {
        if (c == '<' || c == '>') {
            if (!ends_with_whitespace(out)) out.push_back(' ');
            in_tag = c == '<';
        } else if (!in_tag) {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// One forward scan. Rescanning from the start after each removal would give the same text:
// the space put in place of an element cannot be part of a tag pattern, so no match can start
// before the point reached.
std::string remove_html_element(std::string_view text, std::string_view name) {
    const std::string opening = "<" + std::string(name);
    const std::string closing = "</" + std::string(name) + ">";
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const auto open = find_ignoring_ascii_case(text, opening, pos);
        if (open == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, open - pos));
        const auto close = find_ignoring_ascii_case(text, closing, open);
        if (close == std::string_view::npos) return out;
        out.push_back(' ');
        pos = close + closing.size();
    }
}

bool ends_with_whitespace(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = text.size() - 1;
    // Back to the lead byte of the last character (at most three continuation bytes).
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    std::size_t pos = start;
    const char32_t last = unicode::next_char(text, pos);
    return pos == text.size() && unicode::is_white_space(last);
}

ExtractedText extract_html_text_from_bytes(std::string_view bytes) {
    std::string text = decode_text_bytes(bytes);
    for (const std::string_view element : {"script", "style", "noscript"}) {
        text = remove_html_element(text, element);
    }
    text = strip_tags(text);
    text = replace_all(text, "&nbsp;", " ");
    return text_from_lines(decode_xml_entities(text));
}

ExtractedText extract_html_text(const std::filesystem::path& path) {
    TEROA_TRY(const std::string bytes, read_source_file(path));
    return extract_html_text_from_bytes(bytes);
}

}  // namespace teroa::text
