/*
 * Checks the text helpers against tables of exact input and output strings, from raw byte decoding
 * through clean-up to splitting into pieces. The tests share no state and can run in any order.
 * Expected values are UTF-8, so a change to white space, marker or replacement handling shows up
 * as a plain string mismatch.
 */
#include "text/text_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace teroa::text {
namespace {

using ::testing::ElementsAre;
using namespace std::string_literals;

// Inputs use the s suffix because UTF-16 cases hold NUL bytes; a plain literal converted to
// std::string would stop at the first one.
struct DecodeCase {
    std::string bytes;
    std::string text;
};

TEST(DecodeTextBytes, HonoursByteOrderMarksAndReplacesDamage) {
    // The surrogate pair D83D DE00 works out as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const DecodeCase cases[] = {
        {"\xFF\xFE\x41\x00\x42"s, "A"},  // odd last byte dropped
        {"\xFF\xFE"s, ""},
        {"\xFE\xFF\xD8\x00\x00\x41"s, "\uFFFDA"},  // unpaired high surrogate, then 'A' on its own
        {"\xEF\xBB\xBF"s, ""},
        {"\xEF\xBB\xBFhi"s, "hi"},
        {"\xEF\xBB\x41"s, "\uFFFDA"},  // not a mark: a truncated sequence, then 'A'
        {"a\xFF"
         "b"s,
         "a\uFFFDb"},
        {"\xFF\xFE\x5C\xD5\x6D\xAD"s, "한국"},
        {"\xFE\xFF\xD8\x3D\xDE\x00"s, "\U0001F600"},   // surrogate pair
        {"\xFF\xFE\x00\xDC\x41\x00"s, "\uFFFDA"},      // lone low surrogate
        {"  \r\nline\r\n\0end\r  "s, "line\n\n end"},  // cleaned: NUL to space, CR to LF, trimmed
        {"日本語のテキスト"s, "日本語のテキスト"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_text_bytes(c.bytes), c.text);
}

TEST(DecodeUtf16Text, ReadsEitherByteOrder) {
    EXPECT_EQ(decode_utf16_text("\x5C\xD5\x6D\xAD"s, ByteOrder::little_endian), "한국");
    EXPECT_EQ(decode_utf16_text("\xD5\x5C\xAD\x6D"s, ByteOrder::big_endian), "한국");
    // One byte cannot form a 16-bit unit, so it is dropped without a replacement character.
    EXPECT_EQ(decode_utf16_text("\x41"s, ByteOrder::little_endian), "");
    // The unit after an unpaired high surrogate is decoded on its own.
    EXPECT_EQ(decode_utf16_text("\x00\xD8\x00\xD8\x00\xDC"s, ByteOrder::little_endian), "\uFFFD\U00010000");
}

TEST(CleanExtractedText, TurnsCarriageReturnsIntoLineFeeds) {
    // Each carriage return is mapped on its own, so a CR LF pair yields two line feeds, not one.
    EXPECT_EQ(clean_extracted_text("a\r\nb"), "a\n\nb");
    EXPECT_EQ(clean_extracted_text("a\rb"), "a\nb");
    EXPECT_EQ(clean_extracted_text("\0x\0"s), "x");
    EXPECT_EQ(clean_extracted_text("\u3000 x \u00A0"), "x");
}

TEST(NormalizeTextPiece, CollapsesWhiteSpaceAndStripsEndMarkers) {
    // Markers go from both ends repeatedly, with the spaces between them, but stay inside the
    // text: "- • * item -" gives "item", "a - b" is unchanged, and "-12" loses its sign.
    const std::pair<std::string, std::string> cases[] = {
        {"  Hello\t\n world  ", "Hello world"},
        {"• Item", "Item"},
        {"-12", "12"},
        {"***", ""},
        {"- -", ""},
        {"a - b", "a - b"},
        {"- • * item -", "item"},
        {"\u3000회의록\u2003정리\u00A0", "회의록 정리"},
        {"•\u2022•", ""},
        {"*会議* メモ*", "会議* メモ"},
        {"", ""},
        {"x\u2028y", "x y"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalize_text_piece(in), out) << in;
}

TEST(DecodeXmlEntities, ReplacesTheFivePredefinedOnesOnce) {
    // Output is not scanned again: "&amp;quot;" stops at "&quot;". Numeric references, other names
    // and an entity without its semicolon pass through.
    const std::pair<std::string, std::string> cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&amp;quot;", "&quot;"},
        {"&amp;lt;", "&lt;"},
        {"&#65; &nbsp;", "&#65; &nbsp;"},
        {"&lt;a href=&quot;x&quot;&gt; &apos;q&apos;", "<a href=\"x\"> 'q'"},
        {"&lt", "&lt"},
        {"R&amp;D 연구", "R&D 연구"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(decode_xml_entities(in), out) << in;
}

TEST(TruncateChars, CountsScalarValues) {
    EXPECT_EQ(truncate_chars("hello", 5), "hello");
    EXPECT_EQ(truncate_chars("hello", 3), "hel");
    EXPECT_EQ(truncate_chars("한국어 문서", 2), "한국");
    // The emoji takes four UTF-8 bytes but counts as one.
    EXPECT_EQ(truncate_chars("😀😀x", 1), "😀");
    EXPECT_EQ(truncate_chars("abc", 0), "");
    EXPECT_EQ(truncate_chars("", 3), "");
}

TEST(NormalizedLines, DropsLinesThatNormaliseToNothing) {
    EXPECT_THAT(normalized_lines("\n  a  \n\n - \nb\r\n"), ElementsAre("a", "b"));
    EXPECT_THAT(normalized_lines(""), ElementsAre());
    EXPECT_THAT(normalized_lines("• 첫째\n* 二番目"), ElementsAre("첫째", "二番目"));
}

TEST(KeepNonblankPieces, NormalisesAndKeepsOrder) {
    EXPECT_THAT(keep_nonblank_pieces({"  b  ", "", "- ", "a\tc"}), ElementsAre("b", "a c"));
}

}  // namespace
}  // namespace teroa::text
