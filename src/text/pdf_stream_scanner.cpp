/*
 * Collects strings from a PDF's raw bytes without parsing its objects: it finds pairs of stream
 * and endstream, inflates the data marked FlateDecode and takes other data as it is. scan_content
 * then picks out literal and hexadecimal strings, and the text of each stream that has some is
 * closed with a line feed. One inflation budget is shared by all streams of a call, so many small
 * compressed streams cannot together grow past the limit. Damaged compressed data shortens the
 * result and does not raise an error.
 */
#include "text/pdf_stream_scanner.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "core/unicode.h"

namespace teroa::text {
namespace {

// What a zlib stream decodes to before its end, an error or the end of the budget, which it
// spends; errors are dropped.
std::string inflate_prefix(std::string_view compressed, std::size_t& budget) {
    std::string out;
    if (budget == 0) return out;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return out;
    // zlib declares its input pointer non-const by default, but inflate does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::array<char, 64 * 1024> chunk;
    while (out.size() < budget) {
        // Capping each round keeps the output within the budget: with 100,000 bytes left, the
        // rounds take up to 65,536 and then 34,464.
        const std::size_t room = std::min(chunk.size(), budget - out.size());
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(room);
        const int status = inflate(&stream, Z_NO_FLUSH);
        // Appended before the status is looked at, so what decoded ahead of an error is kept.
        out.append(chunk.data(), room - stream.avail_out);
        if (status != Z_OK) break;  // the end, damaged data, or input that ran out
    }
    inflateEnd(&stream);
    budget -= out.size();
    return out;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// A hexadecimal string from just after its '<'; `i` ends after the closing '>'.
std::string read_hex_string(std::string_view content, std::size_t& i) {
    std::string digits;
    while (i < content.size() && content[i] != '>') {
        if (is_hex_digit(content[i])) digits.push_back(content[i]);
        ++i;
    }
    if (i < content.size()) ++i;
    // An odd count gets a final zero: 414 becomes the bytes 41 and 40, which read as "A@".
    if (digits.size() % 2 != 0) digits.push_back('0');
    std::string bytes;
    for (std::size_t k = 0; k < digits.size(); k += 2) {
        const char byte = static_cast<char>(hex_value(digits[k]) * 16 + hex_value(digits[k + 1]));
        // Dropping zero bytes lets two-byte codes of ASCII characters come out as plain text:
        // 00480069 gives "Hi".
        if (byte != 0) bytes.push_back(byte);
    }
    return unicode::decode_utf8_lossy(bytes);
}

// A literal string from just after its '('; `i` ends after the closing ')'.
std::string read_literal_string(std::string_view content, std::size_t& i) {
    std::string bytes;
    int depth = 1;
    while (i < content.size()) {
        const char c = content[i];
        if (c == '\\') {
            if (i + 1 >= content.size()) {
                bytes.push_back('\\');
                ++i;
                break;
            }
            const char x = content[i + 1];
            i += 2;
            switch (x) {
                case 'n':
                    bytes.push_back('\n');
                    break;
                case 'r':
                    bytes.push_back('\r');
                    break;
                case 't':
                    bytes.push_back('\t');
                    break;
                case 'b':
                    bytes.push_back('\b');
                    break;
                case 'f':
                    bytes.push_back('\f');
                    break;
                case '\n':
                case '\r':
                    break;  // a line continuation
                default:
                    bytes.push_back(x);
                    break;
            }
            continue;
        }
        ++i;
        // Balanced parentheses belong to the string: (a(b)c) gives a(b)c, and only the last one
        // closes it. Escaped ones were handled above and leave the depth alone. Without a closing
        // one, the string runs to the end of this content.
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            break;
        }
        bytes.push_back(c);
    }
    return unicode::decode_utf8_lossy(bytes);
}

std::string scan_content(std::string_view content) {
    std::string text;
    std::size_t i = 0;
    while (true) {
        // Operators, numbers, names and binary data yield nothing: go straight to a string.
        i = content.find_first_of("<(", i);
        if (i == std::string_view::npos) break;
        std::string piece;
        if (content[i] == '(') {
            ++i;
            piece = read_literal_string(content, i);
        } else if (i + 1 < content.size() && content[i + 1] == '<') {
            // Without this skip, the dictionary's text up to the next '>' would be read as a
            // hexadecimal string, its letters a to f taken as digits.
            i += 2;  // a dictionary opening
            continue;
        } else {
            ++i;
            piece = read_hex_string(content, i);
        }
        // A space follows each string whatever the operators around it say: [(Hel) -20 (lo)] gives
        // "Hel lo ".
        if (!unicode::is_blank(piece)) {
            text += piece;
            text.push_back(' ');
        }
    }
    return text;
}

}  // namespace

std::string scan_pdf_streams(std::string_view bytes) {
    constexpr std::string_view stream_keyword = "stream";
    constexpr std::string_view end_keyword = "endstream";
    std::string result;
    std::size_t pos = 0;
    // The last '<' before the current stream keyword, found by a scan that only moves forward.
    std::size_t scanned = 0;
    std::size_t last_angle = std::string_view::npos;
    std::size_t inflate_budget = pdf_inflated_size_limit;
    while (bytes.size() - pos >= stream_keyword.size()) {
        const std::size_t s = bytes.find(stream_keyword, pos);
        if (s == std::string_view::npos || bytes.size() - s < end_keyword.size()) break;
        const std::size_t e = bytes.find(end_keyword, s);
        if (e == std::string_view::npos) break;

        for (; scanned < s; ++scanned) {
            if (bytes[scanned] == '<') last_angle = scanned;
        }
        // The window runs from that '<' to the keyword; the 300 bytes before the keyword serve
        // only while no '<' has been seen at all.
        const std::size_t dictionary_start =
            last_angle != std::string_view::npos ? last_angle : (s > 300 ? s - 300 : 0);
        // ASCII bytes survive lossy UTF-8 decoding unchanged, so the raw bytes are searched.
        const bool flate = bytes.substr(dictionary_start, s - dictionary_start).find("/FlateDecode") !=
                           std::string_view::npos;

        std::size_t begin = s + stream_keyword.size();
        // The line end after the keyword is not data; left in, it would stand where inflate
        // expects the zlib header.
        if (begin < bytes.size() && bytes[begin] == '\r') ++begin;
        if (begin < bytes.size() && bytes[begin] == '\n') ++begin;
        std::size_t end = e;
        // Line ends before endstream are dropped too. If one was really the last compressed byte,
        // inflate_prefix still returns what decoded before its input ran out.
        while (end > begin && (bytes[end - 1] == '\r' || bytes[end - 1] == '\n'))
            --end;
        const std::string_view data = begin < end ? bytes.substr(begin, end - begin) : std::string_view{};

        const std::string text =
            flate ? scan_content(inflate_prefix(data, inflate_budget)) : scan_content(data);
        if (!text.empty()) {
            result += text;
            result.push_back('\n');
        }
        pos = e + end_keyword.size();
    }
    return result;
}

}  // namespace teroa::text
