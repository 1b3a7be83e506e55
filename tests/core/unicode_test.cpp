/*
 * Checks the Unicode helpers on short texts: decoding damaged UTF-8 and UTF-16, the wording of
 * UTF-8 errors, white space and trimming, full case mapping and character properties.
 */
#include "core/unicode.h"

#include <gtest/gtest.h>

namespace teroa::unicode {
namespace {

TEST(Unicode, LossyUtf8ReplacesEachMaximalSubpart) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // A cut-off but so far valid start such as F0 9F 98 becomes one replacement character. C0 can
    // never begin a sequence, so C0 AF gives two. Literals are split before a letter like a or c
    // because a hex escape would swallow it as another digit.
    const Case cases[] = {
        {"abc", "abc"},
        {"\xED\x95\x9C", "한"},
        {"\x80", "\xEF\xBF\xBD"},
        // A truncated three-byte sequence is one maximal subpart, then the next character.
        {"\xE2\x82"
         "a",
         "\xEF\xBF\xBD"
         "a"},
        // Surrogates encoded in UTF-8 are ill-formed: each byte is replaced.
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        // Valid runs on both sides of each bad byte are kept whole.
        {"ab\x80\xED\x95\x9C\xFF"
         "c",
         "ab\xEF\xBF\xBD\xED\x95\x9C\xEF\xBF\xBD"
         "c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_utf8_lossy(c.bytes), c.expected) << c.bytes;
}

TEST(Unicode, WhiteSpaceAroundTheAsciiEdges) {
    for (const char32_t c :
         {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', char32_t{0x85}, char32_t{0xA0}, U'\u3000'})
        EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    // These are direct neighbours of the white space ranges, plus U+FEFF, which lacks the
    // property.
    for (const char32_t c : {char32_t{0x08}, char32_t{0x0E}, char32_t{0x1F}, U'!', char32_t{0x7F}, U'\uFEFF'})
        EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
}

TEST(Unicode, Utf8ErrorTexts) {
    EXPECT_EQ(utf8_error("ok"), std::nullopt);
    EXPECT_EQ(utf8_error("ab\xFF"), "invalid utf-8 sequence of 1 bytes from index 2");
    // The same two bytes are "incomplete" at the end of the text but "invalid" once another
    // character follows. The index is the byte where the sequence starts.
    EXPECT_EQ(utf8_error("a\xE2\x82"), "incomplete utf-8 byte sequence from index 1");
    EXPECT_EQ(utf8_error("a\xE2\x82z"), "invalid utf-8 sequence of 2 bytes from index 1");
}

TEST(Unicode, Utf16LoneSurrogatesBecomeReplacement) {
    EXPECT_EQ(decode_utf16_lossy(u"\xD55C\xAE00"), "한글");
    // The pair combines to 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    EXPECT_EQ(decode_utf16_lossy(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(decode_utf16_lossy(std::u16string{0xD83D, u'a'}),
              "\xEF\xBF\xBD"
              "a");
    EXPECT_EQ(decode_utf16_lossy(std::u16string{0xDE00}), "\xEF\xBF\xBD");
    // 5C D5 is read low byte first as D55C, and the odd byte left over becomes one replacement.
    // The length is given because the literal holds a zero byte.
    EXPECT_EQ(decode_utf16le_lossy(std::string("\x5C\xD5\x00", 3)), "한\xEF\xBF\xBD");
}

TEST(Unicode, TrimUsesWhiteSpacePropertyOnly) {
    EXPECT_EQ(trim("\u3000 \t a b \u2029\u0085"), "a b");
    EXPECT_EQ(trim("\uFEFFa"), "\uFEFFa");
    EXPECT_EQ(trim("\u200Ba\u200B"), "\u200Ba\u200B");
    EXPECT_TRUE(is_blank(" \u00A0\u1680\u202F\u205F"));
    EXPECT_FALSE(is_blank("\u200B"));
    EXPECT_EQ(trim(""), "");
}

// One character may become several, as ß does. lower_char sees no neighbours, so it gives σ where
// to_lower gives ς at the end of a word.
TEST(Unicode, CaseMappingIsFull) {
    EXPECT_EQ(to_lower("ΟΔΟΣ"), "οδος");  // final sigma in context
    EXPECT_EQ(to_upper("straße"), "STRASSE");
    EXPECT_EQ(to_utf8(lower_char(U'İ')), "i\u0307");
    EXPECT_EQ(to_utf8(lower_char(U'Σ')), "σ");
    EXPECT_EQ(to_lower("한글 ABC"), "한글 abc");
}

TEST(Unicode, Properties) {
    EXPECT_TRUE(is_alphabetic(U'한'));
    EXPECT_TRUE(is_alphabetic(U'a'));
    EXPECT_FALSE(is_alphabetic(U'1'));
    EXPECT_TRUE(is_numeric(U'1'));
    EXPECT_TRUE(is_numeric(U'Ⅻ'));
    EXPECT_TRUE(is_numeric(U'½'));
    EXPECT_FALSE(is_numeric(U'x'));
}

}  // namespace
}  // namespace teroa::unicode
