#include "text/hwpx_text.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "text/text_helpers.h"
#include "text/zip_reader.h"

namespace teroa::text {

namespace {

// The tag's name: from after '<' to the first white space, '/' or '>'.
std::string_view tag_name(std::string_view tag_body) {
    std::size_t pos = 0;
    while (pos < tag_body.size()) {
        if (tag_body[pos] == '/' || tag_body[pos] == '>') break;
        std::size_t next = pos;
        if (unicode::is_white_space(unicode::next_char(tag_body, next))) break;
        pos = next;
    }
    return tag_body.substr(0, pos);
}

std::string_view local_name(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_self_closing(std::string_view tag_without_close) {
    const std::string_view inner = unicode::trim_end(tag_without_close);
    return !inner.empty() && inner.back() == '/';
}

// The texts of a section. The pieces of one paragraph join with nothing between them, since a
// formatting change inside a word splits it over two runs; a paragraph's start or end tag (one of a
// table cell inside it too) begins a new text, and pieces outside every paragraph stand alone.
std::vector<std::string> section_texts(std::string_view xml) {
    std::vector<std::string> texts;
    int paragraph_depth = 0;
    bool joining = false;  // the last text belongs to the paragraph still being read
    const auto paragraph_boundary = [&](int depth_change) {
        paragraph_depth = std::max(0, paragraph_depth + depth_change);
        joining = false;
    };
    std::size_t pos = 0;
    while (true) {
        const std::size_t open = xml.find('<', pos);
        if (open == std::string_view::npos) break;
        if (open + 1 < xml.size() && (xml[open + 1] == '!' || xml[open + 1] == '/' || xml[open + 1] == '?')) {
            if (xml[open + 1] == '/' && local_name(tag_name(xml.substr(open + 2))) == "p")
                paragraph_boundary(-1);
            pos = open + 1;
            continue;
        }
        const std::size_t close = xml.find('>', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view tag = xml.substr(open + 1, close - open - 1);  // between '<' and '>'
        const std::string_view name = tag_name(tag);
        if (local_name(name) == "p") {
            paragraph_boundary(is_self_closing(tag) ? 0 : 1);
            pos = close + 1;
            continue;
        }
        if (local_name(name) != "t" || is_self_closing(tag)) {
            pos = close + 1;
            continue;
        }
        const std::string close_tag = "</" + std::string(name) + ">";
        const std::size_t close_at = xml.find(close_tag, close + 1);
        if (close_at == std::string_view::npos) {
            pos = close + 1;
            continue;
        }
        // Inner markup stays in the piece as it stands.
        std::string piece = decode_xml_entities(xml.substr(close + 1, close_at - close - 1));
        if (joining) {
            texts.back() += piece;
        } else {
            texts.push_back(std::move(piece));
            joining = paragraph_depth > 0;
        }
        pos = close_at + close_tag.size();
    }
    return texts;
}

}  // namespace

ExtractedText extract_hwpx_text_from_bytes(std::string_view container) {
    TEROA_TRY(std::vector<ZipEntry> sections,
              read_zip_entries(container, ZipSelection::prefixed("Contents/section", ".xml")));
    sort_zip_entries_by_name(sections);
    std::string text;
    for (const ZipEntry& section : sections) {
        const std::vector<std::string> pieces =
            keep_nonblank_pieces(section_texts(unicode::decode_utf8_lossy(section.data)));
        std::string line;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) line.push_back(' ');
            line += pieces[i];
        }
        if (unicode::is_blank(line)) continue;
        if (!text.empty()) text.push_back('\n');
        text += line;
    }
    std::string trimmed(unicode::trim(text));
    if (!trimmed.empty()) return trimmed;

    // The preview member is only worth inflating when the body gave nothing.
    auto preview = read_zip_entry(container, "Preview/PrvText.txt");
    if (!preview.ok()) return fail(std::string(status_empty));
    std::string decoded = decode_text_bytes(*preview);
    if (decoded.empty()) return fail(std::string(status_empty));
    return decoded;
}

ExtractedText extract_hwpx_text(const std::filesystem::path& path) {
    TEROA_TRY(const std::string bytes, read_source_file(path));
    return extract_hwpx_text_from_bytes(bytes);
}

}  // namespace teroa::text
