/*
 * Turns raw bytes into tidy UTF-8 text and cuts that text into pieces for display. Decoding picks
 * the encoding from a byte-order mark and ends with the same cleaning in each case. Lines and
 * lists of pieces both depend on normalize_text_piece, which decides what counts as empty and is
 * therefore dropped. The functions share no state and can be called in any order.
 */
#include "text/text_helpers.h"

#include "core/unicode.h"

namespace teroa::text {

namespace {

// Builds the result in one pass and never searches the inserted text again. The search string must
// not be empty: the position would not advance and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = text.find(from);
    if (pos == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (pos != std::string::npos) {
        out.append(text, start, pos - start);
        out.append(to);
        start = pos + from.size();
        pos = text.find(from, start);
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

// The bullet U+2022 in UTF-8.
constexpr std::string_view bullet = "\xE2\x80\xA2";

// Sets length only when it returns true. The length is in bytes, so a bullet counts 3 and is
// removed whole.
bool starts_with_marker(std::string_view text, std::size_t& length) {
    if (text.empty()) return false;
    if (text.front() == ' ' || text.front() == '-' || text.front() == '*') {
        length = 1;
        return true;
    }
    if (text.starts_with(bullet)) {
        length = bullet.size();
        return true;
    }
    return false;
}

bool ends_with_marker(std::string_view text, std::size_t& length) {
    if (text.empty()) return false;
    if (text.back() == ' ' || text.back() == '-' || text.back() == '*') {
        length = 1;
        return true;
    }
    if (text.ends_with(bullet)) {
        length = bullet.size();
        return true;
    }
    return false;
}

}  // namespace

std::string decode_text_bytes(std::string_view bytes) {
    // The mark is cut off before decoding, as it would otherwise remain in the text as U+FEFF.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return clean_extracted_text(decode_utf16_text(bytes.substr(2), ByteOrder::little_endian));
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return clean_extracted_text(decode_utf16_text(bytes.substr(2), ByteOrder::big_endian));
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return clean_extracted_text(unicode::decode_utf8_lossy(bytes));
}

std::string decode_utf16_text(std::string_view bytes, ByteOrder order) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // The bound i + 1 leaves out an odd last byte, which has no partner to form a unit.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
        units.push_back(order == ByteOrder::little_endian ? static_cast<char16_t>(first | (second << 8))
                                                          : static_cast<char16_t>((first << 8) | second));
    }
    return unicode::decode_utf16_lossy(units);
}

std::string clean_extracted_text(std::string_view text) {
    std::string out(text);
    // Working byte by byte is enough, since in UTF-8 neither value occurs inside a multi-byte
    // character.
    for (char& c : out) {
        if (c == '\0')
            c = ' ';
        else if (c == '\r')
            c = '\n';
    }
    // Trimming comes last, so NUL and CR at either end, by now a space and a line feed, go as
    // well.
    return std::string(unicode::trim(out));
}

std::string normalize_text_piece(std::string_view text) {
    std::string collapsed;
    collapsed.reserve(text.size());
    bool pending_space = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = unicode::next_char(text, pos);
        if (unicode::is_white_space(c)) {
            // White space before the first character leaves this false, and a run at the end is
            // never written out.
            pending_space = !collapsed.empty();
            continue;
        }
        if (pending_space) collapsed.push_back(' ');
        pending_space = false;
        unicode::append_utf8(collapsed, c);
    }
    // After collapsing, the only white space left is the single ASCII space between parts.
    std::string_view view = collapsed;
    std::size_t length = 0;
    // Removing one marker can expose another or a space, hence the loop. Markers between words
    // stay, as in "a - b", and a piece made only of markers becomes empty.
    while (starts_with_marker(view, length))
        view.remove_prefix(length);
    while (ends_with_marker(view, length))
        view.remove_suffix(length);
    return std::string(view);
}

std::string decode_xml_entities(std::string_view text) {
    std::string out(text);
    if (out.find('&') == std::string::npos) return out;
    replace_all(out, "&lt;", "<");
    replace_all(out, "&gt;", ">");
    replace_all(out, "&quot;", "\"");
    replace_all(out, "&apos;", "'");
    replace_all(out, "&amp;", "&");
    return out;
}

std::string truncate_chars(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    // Advances by whole characters, so the cut never falls inside one: the first character of "éa"
    // takes two bytes.
    for (std::size_t count = 0; count < n && pos < text.size(); ++count)
        unicode::next_char(text, pos);
    return std::string(text.substr(0, pos));
}

std::vector<std::string> normalized_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text that ends in a line feed gets one more, empty round here. The last line sets start to
    // size + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = normalize_text_piece(text.substr(start, end - start));
        // Lines holding only markers, such as "---", are empty after normalizing and are dropped
        // too.
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> keep_nonblank_pieces(const std::vector<std::string>& pieces) {
    std::vector<std::string> kept;
    kept.reserve(pieces.size());
    for (const std::string& piece : pieces) {
        std::string normalized = normalize_text_piece(piece);
        // The pieces keep their order, and repeated ones are all kept.
        if (!unicode::is_blank(normalized)) kept.push_back(std::move(normalized));
    }
    return kept;
}

}  // namespace teroa::text
