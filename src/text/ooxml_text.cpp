/*
 * Turns Word, PowerPoint and Excel containers into plain text by pulling XML members out of the
 * ZIP and walking chosen elements in order. Each walk calls next_xml_element from a position and
 * then moves that position to the element's end, so it does not revisit what lies inside. Word
 * text comes from one member; slides and sheets are gathered and sorted by name first, and Excel
 * also needs its shared string table before cells can be resolved. An empty result is returned as
 * a failure carrying status_empty, not as an empty success.
 */
#include "text/ooxml_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "text/text_helpers.h"
#include "text/xml_elements.h"
#include "text/zip_reader.h"

namespace teroa::text {

namespace {

// Empty parts keep their separator: A, an empty part and B joined with a line feed leave a blank
// line between A and B.
std::string join(const std::vector<std::string>& parts, char separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back(separator);
        out += parts[i];
    }
    return out;
}

ExtractedText text_or_empty(std::string text) {
    if (text.empty()) return fail(std::string(status_empty));
    return text;
}

Result<std::vector<ZipEntry>> sorted_members(std::string_view container, std::string_view prefix,
                                             std::string_view suffix) {
    TEROA_TRY(std::vector<ZipEntry> members,
              read_zip_entries(container, ZipSelection::prefixed(prefix, suffix)));
    sort_zip_entries_by_name(members);
    return members;
}

// Digits only after at most one '+'; nothing for anything else or a value past 64 bits.
std::optional<std::uint64_t> parse_index(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap to a wrong but plausible
        // index. At 1844674407370955161 a next digit of 5 still fits 64 bits, while 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The closing quote is part of the search, so asking for s does not match t="str".
bool has_type_attribute(std::string_view start_tag, std::string_view type) {
    const std::string double_quoted = "t=\"" + std::string(type) + "\"";
    const std::string single_quoted = "t='" + std::string(type) + "'";
    return start_tag.find(double_quoted) != std::string_view::npos ||
           start_tag.find(single_quoted) != std::string_view::npos;
}

std::vector<std::string> shared_string_table(std::string_view container) {
    std::vector<std::string> table;
    auto member = read_zip_entry(container, "xl/sharedStrings.xml");
    if (!member.ok()) return table;  // absent or unreadable: cells that refer to it come out empty
    const std::string xml = unicode::decode_utf8_lossy(*member);
    std::size_t pos = 0;
    while (auto item = next_xml_element(xml, "si", pos)) {
        const std::string value = concat_text_elements(item->content, "t");
        // A blank item still takes a slot, because cells refer to strings by position: after A,
        // blank, B, index 2 must give B.
        table.push_back(unicode::is_blank(value) ? std::string() : normalize_text_piece(value));
        pos = item->end;
    }
    return table;
}

std::string cell_value(const XmlElement& cell, const std::vector<std::string>& shared_strings) {
    if (has_type_attribute(cell.start_tag, "s")) {
        const auto raw = first_element_text(cell.content, "v");
        if (!raw) return {};
        const auto index = parse_index(unicode::trim(*raw));
        // A malformed or out-of-range index gives an empty value, which the caller leaves out,
        // rather than failing the whole workbook.
        if (!index || *index >= shared_strings.size()) return {};
        return shared_strings[static_cast<std::size_t>(*index)];
    }
    if (has_type_attribute(cell.start_tag, "inlineStr")) return concat_text_elements(cell.content, "t");
    // Other cells give their stored value with no number format applied, so a date stored as a
    // serial number comes out as that number.
    return first_element_text(cell.content, "v").value_or(std::string());
}

}  // namespace

ExtractedText extract_docx_text_from_bytes(std::string_view container) {
    TEROA_TRY(const std::string member, read_zip_entry(container, "word/document.xml"));
    const std::string xml = unicode::decode_utf8_lossy(member);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (auto paragraph = next_xml_element(xml, "w:p", pos)) {
        // Runs split inside a word join up again: nothing goes between the pieces.
        const std::string joined = concat_text_elements(paragraph->content, "w:t");
        // A paragraph of only list markers still keeps its (empty) line.
        if (!unicode::is_blank(joined)) lines.push_back(normalize_text_piece(joined));
        pos = paragraph->end;
    }
    return text_or_empty(join(lines, '\n'));
}

ExtractedText extract_pptx_text_from_bytes(std::string_view container) {
    TEROA_TRY(const std::vector<ZipEntry> slides, sorted_members(container, "ppt/slides/slide", ".xml"));
    std::vector<std::string> lines;
    for (const ZipEntry& slide : slides) {
        const std::string xml = unicode::decode_utf8_lossy(slide.data);
        std::vector<std::string> pieces;
        std::size_t pos = 0;
        while (auto run = next_xml_element(xml, "a:t", pos)) {
            // Entities are decoded first so that normalising sees the real characters; the blank
            // test comes last because normalising can leave nothing.
            std::string piece = normalize_text_piece(decode_xml_entities(run->content));
            if (!unicode::is_blank(piece)) pieces.push_back(std::move(piece));
            pos = run->end;
        }
        // Runs are joined with a space, unlike the runs of a Word paragraph. A slide with no text
        // adds no line, so line numbers need not match slide numbers.
        std::string line = join(pieces, ' ');
        if (!unicode::is_blank(line)) lines.push_back(std::move(line));
    }
    return text_or_empty(std::string(unicode::trim(join(lines, '\n'))));
}

ExtractedText extract_xlsx_text_from_bytes(std::string_view container) {
    // Loaded once, since all sheets share it; a workbook without it still yields numbers and
    // inline strings.
    const std::vector<std::string> shared_strings = shared_string_table(container);
    TEROA_TRY(const std::vector<ZipEntry> sheets, sorted_members(container, "xl/worksheets/sheet", ".xml"));
    std::vector<std::string> lines;
    for (const ZipEntry& sheet : sheets) {
        const std::string xml = unicode::decode_utf8_lossy(sheet.data);
        std::vector<std::string> values;
        std::size_t pos = 0;
        while (auto cell = next_xml_element(xml, "c", pos)) {
            std::string value = normalize_text_piece(cell_value(*cell, shared_strings));
            if (!unicode::is_blank(value)) values.push_back(std::move(value));
            pos = cell->end;
        }
        std::string line = join(values, ' ');
        if (!unicode::is_blank(line)) lines.push_back(std::move(line));
    }
    return text_or_empty(std::string(unicode::trim(join(lines, '\n'))));
}

ExtractedText extract_docx_text(const std::filesystem::path& path) {
    // The whole file is held in memory during the extraction; a read failure ends the call before
    // any ZIP parsing.
    TEROA_TRY(const std::string bytes, read_source_file(path));
    return extract_docx_text_from_bytes(bytes);
}

ExtractedText extract_pptx_text(const std::filesystem::path& path) {
    TEROA_TRY(const std::string bytes, read_source_file(path));
    return extract_pptx_text_from_bytes(bytes);
}

ExtractedText extract_xlsx_text(const std::filesystem::path& path) {
    TEROA_TRY(const std::string bytes, read_source_file(path));
    return extract_xlsx_text_from_bytes(bytes);
}

}  // namespace teroa::text
