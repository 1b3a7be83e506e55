/*
 * Reads and writes form-encoded text. find_query_param splits the raw query at "&" and "=" first
 * and decodes the parts afterwards, so an encoded "%26" or "%3D" inside a value can't be taken for
 * a separator. form_urlencode works byte by byte, and its output decodes back to the same text
 * when that is valid UTF-8.
 */
#include "signin/form_query.h"

#include "core/unicode.h"

namespace teroa::signin {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string decode_form_component(std::string_view encoded) {
    std::string bytes;
    bytes.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            bytes.push_back(' ');
            continue;
        }
        // Both digits must be there: "%4" at the end, or "%zz", falls through and keeps its "%" as
        // text.
        if (c == '%' && i + 2 < encoded.size()) {
            const int high = hex_digit(encoded[i + 1]);
            const int low = hex_digit(encoded[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(c);
    }
    // The bytes are gathered first because one character may span several escapes, as "%C3%A9"
    // does.
    return unicode::decode_utf8_lossy(bytes);
}

std::optional<std::string> find_query_param(std::string_view query, std::string_view name) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = query.find('&', start);
        const std::string_view piece =
            query.substr(start, end == std::string_view::npos ? query.npos : end - start);
        const std::size_t equals = piece.find('=');
        const std::string_view key = piece.substr(0, equals);
        if (decode_form_component(key) == name) {
            // A bare "code" without "=" counts as present with an empty value, unlike an absent
            // key.
            if (equals == std::string_view::npos) return std::string();
            return decode_form_component(piece.substr(equals + 1));
        }
        if (end == std::string_view::npos) return std::nullopt;
        start = end + 1;
    }
}

std::string form_urlencode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up index the hex table with 8 to 15 and not with a
        // negative number.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' ||
                           byte == '_';
        if (plain) {
            out.push_back(c);
        } else if (byte == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0F]);
        }
    }
    return out;
}

}  // namespace teroa::signin
