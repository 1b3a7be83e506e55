/*
 * Validates, decodes and encodes UTF-8 and UTF-16, trims text, and asks ICU for character
 * properties and case mappings. Validation, lossy decoding and next_multibyte_char share
 * check_sequence, so they agree on where a bad sequence ends. ASCII takes short paths and the rest
 * goes through the multibyte functions. Case mapping converts UTF-8 to UTF-16, lets ICU map it and
 * converts back. The functions share no mutable state; those that take a position need it to lie
 * inside the text.
 */
#include "core/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace teroa::unicode {
namespace {

// Length of the valid prefix of a sequence starting at `pos`, and whether it is a whole character.
// Follows the well-formed byte table of Unicode chapter 3.
struct SequenceCheck {
    std::size_t length;  // bytes consumed: the whole character, or the maximal subpart
    bool valid;
    std::size_t needed;  // the full length the lead byte announced (0 for an invalid lead)
};

// Needs pos < s.size(). The length is at least 1 even on failure, which lets callers move on by
// it. E2 82 at the end of input gives {2, false, 3}; E2 28 gives {1, false, 3}.
SequenceCheck check_sequence(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return {1, true, 1};
    std::size_t need = 0;
    // Bounds for the second byte only. The narrowed ones refuse overlong forms (E0 80, F0 80),
    // surrogates (ED A0) and values above U+10FFFF (F4 90); later bytes may be anything in 80..BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, C0 and C1 (which could only start overlong forms) and F5..FF cannot
        // begin a character.
        return {1, false, 0};
    }
    std::size_t i = 1;
    for (; i < need; ++i) {
        if (pos + i >= s.size()) return {i, false, need};
        const auto b = static_cast<unsigned char>(s[pos + i]);
        const unsigned char l = (i == 1) ? lo : 0x80;
        const unsigned char h = (i == 1) ? hi : 0xBF;
        // The offending byte is left out of the length, because it may itself start the next
        // character.
        if (b < l || b > h) return {i, false, need};
    }
    return {need, true, need};
}

// Does no checking: the length must come from a check_sequence that found the character valid.
char32_t decode_valid(std::string_view s, std::size_t pos, std::size_t length) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (length == 1) return b0;
    // The mask keeps the payload bits of the lead byte: 1F, 0F or 07 for lengths 2, 3 and 4. E2 82
    // AC starts as 2, grows to 0x82 and ends as U+20AC.
    char32_t c = b0 & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
    return c;
}

std::u16string to_utf16(std::string_view text) {
    std::u16string out;
    // Enough for the whole result, as no character takes more UTF-16 units than it has UTF-8
    // bytes.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = next_char(text, pos);
        if (c >= 0x10000) {
            // Splits the 20 bits left after the subtraction into two halves: U+1F600 becomes
            // 0xF600, then D83D and DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// fn must have the signature of u_strToLower. Invalid UTF-8 in the text reaches it as U+FFFD,
// because to_utf16 reads through next_char.
template <class Fn>
std::string map_case(std::string_view text, Fn fn) {
    const std::u16string source = to_utf16(text);
    // A first guess at the room needed, since mapping can lengthen a text; the retry below covers
    // a longer result.
    std::vector<UChar> dest(source.size() * 3 + 8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length =
        fn(dest.data(), static_cast<int32_t>(dest.size()), reinterpret_cast<const UChar*>(source.data()),
           static_cast<int32_t>(source.size()), "", &status);
    // On overflow ICU still returns the full length, so the second call fits. The status must be
    // reset first, because ICU functions do nothing when handed a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        dest.resize(static_cast<std::size_t>(length) + 1);
        status = U_ZERO_ERROR;
        length =
            fn(dest.data(), static_cast<int32_t>(dest.size()), reinterpret_cast<const UChar*>(source.data()),
               static_cast<int32_t>(source.size()), "", &status);
    }
    // If ICU fails, the text comes back unmapped, with its invalid bytes still in place.
    if (U_FAILURE(status)) return std::string(text);
    return decode_utf16_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(dest.data()),
                                                  static_cast<std::size_t>(length)));
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // ASCII, most of most texts, eight bytes at a time.
        std::uint64_t word = 0;
        // The mask tests the top bit of all eight bytes at once, so byte order does not matter.
        // memcpy allows a read from an unaligned position, and the size test keeps it inside the
        // input.
        if (pos + sizeof word <= bytes.size() &&
            (std::memcpy(&word, bytes.data() + pos, sizeof word), (word & 0x8080808080808080ULL) == 0)) {
            pos += sizeof word;
            continue;
        }
        // Reached when fewer than eight bytes remain or one of the next eight is not ASCII; single
        // steps lead up to that byte.
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        // For 61 E2 82 the error is incomplete from index 1; for 61 E2 28 it is an invalid
        // sequence of 1 byte from index 1.
        const SequenceCheck check = check_sequence(bytes, pos);
        if (!check.valid) {
            // A sequence cut short by the end of input is "incomplete"; anything else is invalid.
            if (check.needed != 0 && pos + check.length >= bytes.size())
                return "incomplete utf-8 byte sequence from index " + std::to_string(pos);
            return "invalid utf-8 sequence of " + std::to_string(check.length) + " bytes from index " +
                   std::to_string(pos);
        }
        pos += check.length;
    }
    return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !utf8_error(bytes).has_value(); }

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Valid runs are copied whole; most texts are one run.
    std::size_t run = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const SequenceCheck check = check_sequence(bytes, pos);
        if (!check.valid) {
            // Flushes the valid run before the bad bytes and starts the next one after them: for
            // "ab", FF, "cd" this appends "ab" and U+FFFD, and the append after the loop adds
            // "cd".
            out.append(bytes.substr(run, pos - run));
            append_utf8(out, replacement_character);
            run = pos + check.length;
        }
        pos += check.length;
    }
    out.append(bytes.substr(run));
    return out;
}

std::string decode_utf16_lossy(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // A lead surrogate counts only with a trail right behind it. Otherwise it falls to the
        // next branch, and the unit after it is looked at on its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            // The trail was used up with its lead; without this step it would add a U+FFFD of its
            // own.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, replacement_character);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

namespace {
std::string decode_utf16_bytes(std::string_view bytes, bool little_endian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Stops before an unpaired last byte, which is dealt with after the loop. Little-endian 3D D8
    // 00 yields the unit D83D, which is then dropped, and the result is a single U+FFFD.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(little_endian ? (a | (b << 8)) : ((a << 8) | b)));
    }
    const bool odd_byte = bytes.size() % 2 != 0;
    // At the end of input a lead surrogate still waiting for its trail and the odd byte are one
    // error together, as the WHATWG decoder counts them.
    if (odd_byte && !units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
    std::string out = decode_utf16_lossy(units);
    if (odd_byte) append_utf8(out, replacement_character);
    return out;
}
}  // namespace

std::string decode_utf16le_lossy(std::string_view bytes) { return decode_utf16_bytes(bytes, true); }
std::string decode_utf16be_lossy(std::string_view bytes) { return decode_utf16_bytes(bytes, false); }

char32_t next_multibyte_char(std::string_view text, std::size_t& pos) {
    const SequenceCheck check = check_sequence(text, pos);
    const char32_t c = check.valid ? decode_valid(text, pos, check.length) : replacement_character;
    pos += check.length;
    return c;
}

void append_multibyte_utf8(std::string& out, char32_t c) {
    // These values have no UTF-8 form; replacing them keeps the output valid whatever the caller
    // passes.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement_character;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC gives E2, 82, AC: the top 4 bits, then two groups of 6.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string to_utf8(std::u32string_view chars) {
    std::string out;
    // Only a lower bound, as a character past ASCII takes two to four bytes.
    out.reserve(chars.size());
    for (char32_t c : chars)
        append_utf8(out, c);
    return out;
}

std::u32string to_utf32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        out.push_back(next_char(text, pos));
    return out;
}

// Counts what to_utf32 would return, so each maximal invalid subpart counts as one character.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        next_char(text, pos);
        ++count;
    }
    return count;
}

// Lists the ASCII cases too, so it is right for any character even when called without
// is_white_space.
bool is_white_space_past_ascii(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2000:
        case 0x2001:
        case 0x2002:
        case 0x2003:
        case 0x2004:
        case 0x2005:
        case 0x2006:
        case 0x2007:
        case 0x2008:
        case 0x2009:
        case 0x200A:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return false;
    }
}

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view trim_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_white_space(next_char(text, next))) break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        // Passes at most three continuation bytes, the most a character can have, so a long run of
        // stray ones costs no long walk back.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
            --start;
        std::size_t probe = start;
        const char32_t c = next_char(text, probe);
        // If the character read does not end exactly at `end`, the tail is malformed and is kept.
        // For 20 80 the walk stops at the space, which ends one byte short, so nothing is trimmed.
        if (probe != end || !is_white_space(c)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

// True for an empty text as well as for one of white space alone.
bool is_blank(std::string_view text) { return trim(text).empty(); }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0; }

bool is_numeric(char32_t c) {
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

bool is_control(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR; }

std::string to_lower(std::string_view text) { return map_case(text, u_strToLower); }
std::string to_upper(std::string_view text) { return map_case(text, u_strToUpper); }

bool lowers_as_ascii(std::string_view text) {
    // Needed first, because to_lower would turn invalid bytes into U+FFFD, which is more than
    // folding ASCII.
    if (!is_valid_utf8(text)) return false;
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const char32_t c = next_multibyte_char(text, pos);
        if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_LOWERCASED) != 0) return false;
    }
    return true;
}

std::u32string lower_char(char32_t c) {
    // Most characters of a text (ASCII, Hangul, CJK) need no full mapping; skipping ICU's string
    // call for them matters when every character of a document is lowered on its own.
    if (c < 0x80) return std::u32string(1, (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c);
    // Without this property a character is its own lowercase, so the result is the same as from
    // ICU.
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_LOWERCASED) == 0)
        return std::u32string(1, c);
    // Mapped alone, a capital sigma has no letter before it and becomes the ordinary small sigma,
    // not the final one.
    std::string one;
    append_utf8(one, c);
    return to_utf32(to_lower(one));
}

// The result can be longer than one character: U+00DF gives "SS".
std::u32string upper_char(char32_t c) {
    std::string one;
    append_utf8(one, c);
    return to_utf32(to_upper(one));
}

}  // namespace teroa::unicode
