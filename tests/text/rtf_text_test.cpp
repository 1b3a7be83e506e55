#include "text/rtf_text.h"

#include <gtest/gtest.h>

#include <string>

#include "text_test_files.h"

namespace teroa::text {
namespace {

using namespace std::literals;

std::string text_of(std::string_view rtf) {
    const auto result = extract_rtf_text_from_bytes(rtf);
    return result.ok() ? *result : "failure: " + result.error();
}

struct Case {
    std::string_view rtf;
    std::string_view text;
};

TEST(RtfText, DecodesByteEscapesThroughTheCodePage) {
    const Case cases[] = {
        {"{\\rtf1\\ansi\\ansicpg949 \\'c7\\'d1\\'b1\\'db}", "\uD55C\uAE00"},
        {"{\\rtf1\\ansi\\ansicpg1361 \\'c7\\'d1\\'b1\\'db}", "\uD55C\uAE00"},
        {"{\\rtf1\\ansi\\ansicpg949 \\'81\\'41}", "\uAC02"},
        {"{\\rtf1 caf\\'e9}", "caf\u00E9"},
        {"{\\rtf1\\ansicpg1251 caf\\'e9}", "caf\u0439"},
        {"{\\rtf1\\ansicpg874 \\'a1\\'db}", "\u0E01\uFFFD"},
        {"{\\rtf1\\ansicpg65001 \\'ed\\'95\\'9c}", "\uD55C"},
        // No encoding for these: escapes fall back to windows-1252.
        {"{\\rtf1\\ansicpg932 \\'e9}", "\u00E9"},
        {"{\\rtf1\\ansicpg936 \\'e9}", "\u00E9"},
        {"{\\rtf1\\ansicpg99999999999 \\'e9}", "\u00E9"},
        // Only the first code page counts.
        {"{\\rtf1\\ansicpg1251\\ansicpg949 \\'e9}", "\u0439"},
        // Any other character ends a run of escapes: the halves decode apart.
        {"{\\rtf1\\ansicpg949 \\'c7 \\'d1}", "\uFFFD \uFFFD"},
        // A byte-order mark at the start of a run switches its decoding.
        {"{\\rtf1\\ansicpg1251 \\'ef\\'bb\\'bf\\'c3\\'a9}", "\u00E9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(c.rtf), c.text) << c.rtf;
}

TEST(RtfText, CodePageDecodesTheWholeFileWithoutAByteOrderMark) {
    // Raw EUC-KR bytes in the body are read through the code page, not as UTF-8.
    EXPECT_EQ(text_of("{\\rtf1\\ansicpg949 \xC7\xD1 x}"), "\uD55C x");
    EXPECT_EQ(text_of("{\\rtf1 \xC7\xD1 x}"), "\uFFFD\uFFFD x");
    // With a byte-order mark the file is UTF-16 and its code page serves only the escapes.
    std::string utf16 = "\xFF\xFE"s;
    for (char c : "{\\rtf1\\ansicpg949 \\'c7\\'d1 a}"sv)
        utf16 += {c, '\0'};
    utf16 += "\x5C\xD5"s;  // U+D55C as UTF-16LE
    EXPECT_EQ(text_of(utf16), "\uD55C a\uD55C");
}

TEST(RtfText, UnicodeEscapesAndFallbacks) {
    const Case cases[] = {
        {"\\u54620?", "\uD55C"},
        {"\\u-10916?", "\uD55C"},
        {"\\uc0\\u54620?", "\uD55C?"},
        {"\\uc2\\u54620ab c", "\uD55C c"},
        {"\\uc2\\u54620\\'e9x y", "\uD55C y"},  // a byte escape counts as one fallback character
        {"\\uc2\\u54620{}ab c", "\uD55C c"},    // braces neither consume nor reset the count
        {"\\uc2\\u54620\\par ab", "\uD55C"},    // control words do not consume it
        {"{\\uc0}\\u54620?", "\uD55C?"},        // the count is not restored at group ends
        {"\\uc-3\\u54620?", "\uD55C?"},
        {"\\u-10179?\\u-8704?", "??"},  // surrogate halves append nothing, skip nothing
        {"\\u1114112?", "?"},
        {"\\u2147483648?", "?"},  // too large: no parameter, yet the digits are consumed
        {"\\u?x", "?x"},
        {"\\u65 B", "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(c.rtf), c.text) << c.rtf;
}

TEST(RtfText, SkipsDestinationsAndIgnorableGroups) {
    const Case cases[] = {
        {"{\\fonttbl{\\f0 Arial;}}Hello", "Hello"},
        {"{\\*\\generator X;}Hello", "Hello"},
        {"{\\stylesheet{\\s0 Normal;}}Hello", "Hello"},
        {"{\\FONTTBL x}y", "xy"},
        {"{\\colortbl;\\red0;}{\\info{\\title T}}{\\header H}{\\footerr F}{\\pict 0a0b}Body", "Body"},
        {"{\\object{\\objdata 01}{\\result R}}after", "after"},
        {"{\\themedata 7b}{\\datastore 00}{\\xmlnstbl x}{\\nonshppict y}z", "z"},
        {"a{\\info\\u54620?\\'e9\\par}b", "ab"},  // nothing of a skipped group reaches the output
        {"{\\pict{\\*\\x}{inner}}{kept}", "kept"},
        {"{\\*\\x}{\\*\\y {z}}w", "w"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(c.rtf), c.text) << c.rtf;
}

TEST(RtfText, ControlSymbolsWordsAndMalformedSyntax) {
    const Case cases[] = {
        {"}}Hello{", "Hello"},
        {"Hello\\", "Hello"},
        {"a\\par b\\line c\\tab d", "a\nb\nc d"},
        {"one\ntwo", "one\ntwo"},
        {"x\\~y\\-z\\\\", "x y-z\\"},
        {"\\{\\}\\_x", "{}-x"},
        {"a\\'4", "a4"},
        {"\\'zz", "zz"},
        {"\\'4", "4"},
        {"a\\'41b", "aAb"},
        {"\\bullet\\b0 bold\\b-\\i-12 text", "boldtext"},
        {"\\par2\\par", "failure: EMPTY"},
        {"\\rtf1\\fs24  two spaces", "two spaces"},
        {"{\\rtf1}", "failure: EMPTY"},
        {"", "failure: EMPTY"},
        {"\\!\\:\\|x", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(c.rtf), c.text) << c.rtf;
}

TEST(RtfCodePage, FindsTheFirstCodePage) {
    EXPECT_EQ(find_rtf_code_page("\\ansi\\ansicpg1252\\deff0"), 1252);
    EXPECT_EQ(find_rtf_code_page("\\ansicpg949\\ansicpg1252"), 949);
    EXPECT_EQ(find_rtf_code_page("\\ansicpg"), std::nullopt);
    EXPECT_EQ(find_rtf_code_page("\\ansicpg x1252"), std::nullopt);
    EXPECT_EQ(find_rtf_code_page("\\ansicpg2147483647"), 2147483647);
    EXPECT_EQ(find_rtf_code_page("\\ansicpg2147483648"), std::nullopt);
    EXPECT_EQ(find_rtf_code_page("\\ANSICPG1252"), std::nullopt);
    EXPECT_EQ(find_rtf_code_page("\\ansicpg-1"), std::nullopt);

    EXPECT_EQ(encoding_for_code_page(949), Encoding::euc_kr);
    EXPECT_EQ(encoding_for_code_page(1361), Encoding::euc_kr);
    EXPECT_EQ(encoding_for_code_page(65001), Encoding::utf8);
    EXPECT_EQ(encoding_for_code_page(874), Encoding::windows_874);
    for (int n = 1250; n <= 1258; ++n) {
        ASSERT_TRUE(encoding_for_code_page(n)) << n;
        EXPECT_EQ(encoding_name(*encoding_for_code_page(n)), "windows-" + std::to_string(n));
    }
    for (int n : {0, 437, 932, 936, 950, 1200, 1259, -1252})
        EXPECT_EQ(encoding_for_code_page(n), std::nullopt) << n;
}

TEST(RtfText, FileChecks) {
    test::TempDir docs;
    const auto ok = extract_rtf_text(docs.write("a.rtf", "{\\rtf1\\ansicpg949 \\'c7\\'d1}"));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(*ok, "\uD55C");
    const auto directory = docs.path() / "notes.rtf";
    std::filesystem::create_directory(directory);
    EXPECT_EQ(extract_rtf_text(directory).error(), "MISSING");
    EXPECT_EQ(extract_rtf_text((docs.path() / "gone.rtf")).error(), "MISSING");
    EXPECT_EQ(extract_rtf_text(docs.write("big.rtf", std::string(1'048'577, 'a'))).error(), "TOO_LARGE");
    EXPECT_EQ(extract_rtf_text(docs.write("empty.rtf", "{\\rtf1}")).error(), "EMPTY");
}

}  // namespace
}  // namespace teroa::text
