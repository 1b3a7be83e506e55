#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace teroa::store {

// SQLite's lenient reading of UTF-8, which its LIKE and the trigram tokenizer share: the character
// that starts at bytes[i], with i moved past it. A stray continuation byte is a character of its
// own; an overlong form, a surrogate or a non-character reads as U+FFFD.
inline std::uint32_t read_sqlite_character(const unsigned char* bytes, std::size_t size, std::size_t& i) {
    // The value bits of a lead byte from 0xC0 up, as SQLite's reader takes them.
    static constexpr unsigned char lead_bits[64] = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
    };
    std::uint32_t c = bytes[i++];
    if (c < 0xC0) return c;
    c = lead_bits[c - 0xC0];
    while (i < size && (bytes[i] & 0xC0) == 0x80) c = (c << 6) + (0x3F & bytes[i++]);
    if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
    return c;
}

// Calls each(c) for the characters of `text` as SQLite's LIKE reads them: up to the first NUL,
// ASCII letters folded; stops early once each answers false.
template <class Each>
void for_each_like_character(std::string_view text, Each&& each) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t c = read_sqlite_character(bytes, text.size(), i);
        if (c == 0) return;
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (!each(c)) return;
    }
}

}  // namespace teroa::store
