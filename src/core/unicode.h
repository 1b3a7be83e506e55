#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text is UTF-8 in std::string; a "character" is a Unicode scalar value.
namespace teroa::unicode {

inline constexpr char32_t replacement_character = 0xFFFD;

// The decoding error of the first invalid sequence, worded as
// "invalid utf-8 sequence of N bytes from index I" or "incomplete utf-8 byte sequence from index I";
// nothing when the bytes are valid UTF-8.
std::optional<std::string> utf8_error(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Invalid sequences become U+FFFD, one per maximal subpart (the WHATWG / Unicode practice).
std::string decode_utf8_lossy(std::string_view bytes);

// UTF-16 code units; a lone surrogate becomes U+FFFD.
std::string decode_utf16_lossy(std::u16string_view units);
// Bytes as UTF-16 of the given order; an odd final byte becomes U+FFFD, together with a lead
// surrogate right before it.
std::string decode_utf16le_lossy(std::string_view bytes);
std::string decode_utf16be_lossy(std::string_view bytes);

// The out-of-line halves of next_char and append_utf8, for everything past ASCII.
char32_t next_multibyte_char(std::string_view text, std::size_t& pos);
void append_multibyte_utf8(std::string& out, char32_t c);

// Reads the character at `pos` of valid UTF-8 and advances `pos` past it. On an invalid sequence
// it yields U+FFFD and advances over the maximal subpart, so it never stalls. ASCII is decoded
// here, inline: extraction walks every character of every document through this.
inline char32_t next_char(std::string_view text, std::size_t& pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        ++pos;
        return byte;
    }
    return next_multibyte_char(text, pos);
}
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80)
        out.push_back(static_cast<char>(c));
    else
        append_multibyte_utf8(out, c);
}
std::string to_utf8(std::u32string_view chars);
std::u32string to_utf32(std::string_view text);
std::size_t char_count(std::string_view text);

// The 25 code points of the White_Space property (not U+FEFF, not U+200B).
bool is_white_space_past_ascii(char32_t c);
inline bool is_white_space(char32_t c) {
    if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return is_white_space_past_ascii(c);
}
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
bool is_blank(std::string_view text);

bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No.
bool is_numeric(char32_t c);
bool is_alphanumeric(char32_t c);
bool is_control(char32_t c);

// Full case mapping of a whole text (final sigma handled as in context).
std::string to_lower(std::string_view text);
// Whether to_lower(text) only folds its ASCII letters: valid UTF-8 with no character past ASCII
// that changes when lowercased (Hangul, CJK and most punctuation do not).
bool lowers_as_ascii(std::string_view text);
std::string to_upper(std::string_view text);
// Full case mapping of one character on its own: one to three characters.
std::u32string lower_char(char32_t c);
std::u32string upper_char(char32_t c);

}  // namespace teroa::unicode
