/*
 * Converts between raw bytes and padded Base64, three bytes to four characters at a time by way of
 * a 24-bit number. The decoder accepts only text that encode could have produced, so whitespace,
 * missing padding and stray characters give no value. Empty input gives an empty string in both
 * directions.
 */
#include "core/base64.h"

#include <array>

namespace teroa::base64 {
namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' also gives -1, which is how decode rejects padding in a wrong place.
int value_of(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as an addition because size() - 2 would wrap around for input shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(alphabet[(n >> 18) & 63]);
        out.push_back(alphabet[(n >> 12) & 63]);
        out.push_back(alphabet[(n >> 6) & 63]);
        out.push_back(alphabet[n & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes remain, and the missing ones count as zero bits. "M" is 0x4D, so n is
    // 0x4D0000 and the output is "TQ==".
    if (rest > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(alphabet[(n >> 18) & 63]);
        out.push_back(alphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? alphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::array<int, 4> v{};
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            // Padding counts only as the third or fourth character of the last group; "A===" fails
            // at its second character.
            if (c == '=' && last && k >= 2) {
                v[static_cast<std::size_t>(k)] = 0;
                ++padding;
                continue;
            }
            // Once padding has begun, nothing else may follow, so "TQ=A" is rejected.
            if (padding > 0) return std::nullopt;
            v[static_cast<std::size_t>(k)] = value_of(c);
            if (v[static_cast<std::size_t>(k)] < 0) return std::nullopt;
        }
        // For "TR==" n is 0x4D1000: the byte 0x4D is written, but the leftover 0x1000 makes the
        // final check reject the text.
        const unsigned n = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                           (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
        out.push_back(static_cast<char>((n >> 16) & 0xFF));
        // Each padding character stands for one byte fewer in the output.
        if (padding < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(n & 0xFF));
        // Non-canonical trailing bits mean the text was not made by an encoder.
        if ((padding == 1 && (n & 0xFF) != 0) || (padding == 2 && (n & 0xFFFF) != 0)) return std::nullopt;
    }
    return out;
}

}  // namespace teroa::base64
