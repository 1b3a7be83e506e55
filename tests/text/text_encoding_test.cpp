/*
 * Compares the decoders with two sources of truth: the index data file, whose path is set at build
 * time, and short byte sequences with known results. index_entries reads one index from that file,
 * and the exhaustive tests walk through all its entries. The remaining tests cover what an index
 * cannot express: how many bytes an error consumes, what is pending at the end of input, and how
 * labels are matched. decode honours a byte-order mark before the given encoding, while
 * decode_without_bom treats the mark as ordinary data.
 */
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/unicode.h"

namespace teroa::text {
namespace {

using namespace std::literals;

// The entries of one index as the data file lists them: -1 for null.
std::vector<long> index_entries(const std::string& name) {
    // If the file cannot be opened, the source stays empty, the key is not found and an empty list
    // is returned. The size assertions in the callers then stop the test.
    std::ifstream in(TEROA_WHATWG_INDEXES_FILE);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string source = buffer.str();
    // The quotes and the opening bracket make the match cover the whole name, and they require the
    // file to have no space after the colon.
    const std::string key = "\"" + name + "\":[";
    const auto start = source.find(key);
    if (start == std::string::npos) return {};
    // An index is a flat list of numbers and nulls, so the first closing bracket ends it.
    const auto end = source.find(']', start);
    std::vector<long> entries;
    std::stringstream list(source.substr(start + key.size(), end - start - key.size()));
    std::string item;
    // Only an item that is exactly "null" becomes -1. Other items go to std::stol, which throws if
    // no number can be read.
    while (std::getline(list, item, ','))
        entries.push_back(item == "null" ? -1 : std::stol(item));
    return entries;
}

// The name is both the key in the index file and the label in failure messages, so it must be
// spelled as the file spells it.
struct SingleByteCase {
    const char* name;
    Encoding encoding;
};

constexpr SingleByteCase single_byte_cases[] = {
    {"windows-874", Encoding::windows_874},   {"windows-1250", Encoding::windows_1250},
    {"windows-1251", Encoding::windows_1251}, {"windows-1252", Encoding::windows_1252},
    {"windows-1253", Encoding::windows_1253}, {"windows-1254", Encoding::windows_1254},
    {"windows-1255", Encoding::windows_1255}, {"windows-1256", Encoding::windows_1256},
    {"windows-1257", Encoding::windows_1257}, {"windows-1258", Encoding::windows_1258},
};

TEST(SingleByteDecoders, DecodeEveryHighByteAsTheIndexFileSays) {
    for (const auto& c : single_byte_cases) {
        SCOPED_TRACE(c.name);
        const auto entries = index_entries(c.name);
        // Stops before the loop could read past the end of a short or missing index.
        ASSERT_EQ(entries.size(), 128u);
        for (int b = 0x80; b <= 0xFF; ++b) {
            // The index starts at byte 0x80, so byte 0xE9 is entry 105. ASCII is not listed and
            // has its own test.
            const long entry = entries[b - 0x80];
            const std::u32string expected(1, entry < 0 ? U'\uFFFD' : static_cast<char32_t>(entry));
            // Comparing in UTF-32 demands exactly one code point for each byte, either the listed
            // one or U+FFFD.
            EXPECT_EQ(unicode::to_utf32(decode_without_bom(std::string(1, static_cast<char>(b)), c.encoding)),
                      expected)
                << "byte " << b;
        }
    }
}

TEST(SingleByteDecoders, KeepAsciiAndKnownMappings) {
    std::string ascii;
    // The range includes the zero byte, which std::string carries like any other.
    for (int b = 0; b < 0x80; ++b)
        ascii.push_back(static_cast<char>(b));
    for (const auto& c : single_byte_cases)
        EXPECT_EQ(decode_without_bom(ascii, c.encoding), ascii) << c.name;

    // Values that differ between libraries: the decoders must follow the standard's indexes.
    EXPECT_EQ(decode_without_bom("\x80\xDB", Encoding::windows_874), "\u20AC\uFFFD");
    // 0x81 has no printable character in this encoding, yet the index maps it to the control
    // character U+0081 and not to U+FFFD.
    EXPECT_EQ(decode_without_bom("\x81\xE9", Encoding::windows_1252), "\u0081\u00E9");
    EXPECT_EQ(decode_without_bom("\xCA", Encoding::windows_1255), "\u05BA");
    EXPECT_EQ(decode_without_bom("\xE9", Encoding::windows_1251), "\u0439");
    EXPECT_EQ(decode_without_bom("\xD2", Encoding::windows_1258), "\u0309");
}

TEST(EucKrDecoder, FollowsTheStandard) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The rows differ in what follows a bad lead byte: an ASCII trail is decoded again as itself,
    // while a non-ASCII trail is swallowed with the lead. One literal is split after "\x80"
    // because the letter b would otherwise be read as a further hexadecimal digit.
    const Case cases[] = {
        {"\xC7\xD1\xB1\xDB", "\uD55C\uAE00"},
        {"\x81\x41", "\uAC02"},  // the code page 949 extension: one character
        {"\xA1\xA1z", "\u3000z"},
        {"\xA2\xE6", "\u20AC"},
        {"\xC9\xA1", "\uFFFD"},    // no code point: both bytes consumed
        {"\xC8 x", "\uFFFD x"},    // ASCII trail given back to the stream
        {"\xC8\x80x", "\uFFFDx"},  // non-ASCII trail outside the range consumed
        {"a\x80"
         "b\xFF",
         "a\uFFFDb\uFFFD"},
        {"ab\xB0", "ab\uFFFD"},  // lead byte at the end
        {"\xB0\xA1\xB0", "\uAC00\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_without_bom(c.bytes, Encoding::euc_kr), c.text) << c.bytes;
}

// A pointer counts 190 trail bytes for each lead byte, with leads from 0x81 and trails from 0x41.
// The bytes C7 D1 are pointer 70 * 190 + 144 = 13444. The 23940 entries cover 126 leads, up to
// 0xFE.
TEST(EucKrDecoder, DecodesEveryPointerAsTheIndexFileSays) {
    const auto entries = index_entries("euc-kr");
    ASSERT_EQ(entries.size(), 23940u);
    for (std::size_t pointer = 0; pointer < entries.size(); ++pointer) {
        const int lead = 0x81 + static_cast<int>(pointer / 190);
        const int trail = 0x41 + static_cast<int>(pointer % 190);
        const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
        const auto decoded = unicode::to_utf32(decode_without_bom(bytes, Encoding::euc_kr));
        if (entries[pointer] >= 0) {
            ASSERT_EQ(decoded, std::u32string(1, static_cast<char32_t>(entries[pointer]))) << pointer;
        } else {
            // Only the first character is compared, because an ASCII trail is given back and
            // follows the replacement as a second character.
            ASSERT_EQ(decoded.front(), U'\uFFFD') << pointer;
        }
    }
}

TEST(Decode, ByteOrderMarkOverridesTheEncoding) {
    EXPECT_EQ(decode("\xEF\xBB\xBF\xC3\xA9", Encoding::windows_1252), "\u00E9");
    // The sv suffix keeps the length of the literal; as a plain C string it would end at the zero
    // byte. The last byte is half a code unit and becomes one replacement.
    EXPECT_EQ(decode("\xFF\xFE\x41\x00\x42"sv, Encoding::euc_kr), "A\uFFFD");
    EXPECT_EQ(decode("\xFE\xFF\xD5\x5C", Encoding::windows_1252), "\uD55C");
    EXPECT_EQ(decode("\xFE\xFF", Encoding::windows_1252), "");
    EXPECT_EQ(decode("\xC3\xA9", Encoding::windows_1252), "\u00C3\u00A9");
    EXPECT_EQ(decode_without_bom("\xEF\xBB\xBF"
                                 "a",
                                 Encoding::utf8),
              "\uFEFF"
              "a");
    // Without the mark check these two bytes are ordinary windows-1252 letters.
    EXPECT_EQ(decode_without_bom("\xFF\xFE", Encoding::windows_1252), "\u00FF\u00FE");
}

TEST(Decode, Utf8AndUtf16FollowTheStandard) {
    // After 0xE0 the next byte must be at least 0xA0, so 0x80 does not continue the sequence and
    // each of the two bytes is an error of its own.
    EXPECT_EQ(decode_without_bom("a\xFF"
                                 "b\xE0\x80",
                                 Encoding::utf8),
              "a\uFFFD"
              "b\uFFFD\uFFFD");
    // The unit after the lone lead surrogate is not lost: it is decoded again and gives the letter
    // A.
    EXPECT_EQ(decode_without_bom("\x00\xD8\x41\x00"sv, Encoding::utf16le),
              "\uFFFD"
              "A");
    // The units are D83D and DE00: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    EXPECT_EQ(decode_without_bom("\x3D\xD8\x00\xDE"sv, Encoding::utf16le), "\U0001F600");
}

// A lead surrogate and an odd byte can both be waiting when the input ends, and they share one
// U+FFFD. With two lead surrogates, the first already fails when the second arrives, so two
// replacements result. A trail surrogate without a lead fails at once and leaves only the odd byte
// pending.
TEST(Decode, Utf16EndOfInputGivesOneReplacementForWhatIsPending) {
    struct Case {
        const char* what;
        std::string_view bytes;
        Encoding encoding;
        bool sniff;  // through the byte-order mark
        std::string_view expected;
    };
    const Case cases[] = {
        {"lead surrogate and an odd byte, LE", "\x3D\xD8\x41"sv, Encoding::utf16le, false, "\uFFFD"},
        {"lead surrogate and an odd byte, BE", "\xD8\x3D\x41"sv, Encoding::utf16be, false, "\uFFFD"},
        {"after a character", "\x41\x00\x3D\xD8\x41"sv, Encoding::utf16le, false, "A\uFFFD"},
        {"LE mark, then lead surrogate and an odd byte", "\xFF\xFE\x3D\xD8\x41"sv, Encoding::utf8, true,
         "\uFFFD"},
        {"BE mark, then lead surrogate and an odd byte", "\xFE\xFF\xD8\x3D\x41"sv, Encoding::windows_1252,
         true, "\uFFFD"},
        {"two lead surrogates and an odd byte", "\x3D\xD8\x3D\xD8\x41"sv, Encoding::utf16le, false,
         "\uFFFD\uFFFD"},
        {"a trail surrogate is its own error", "\x00\xDE\x41"sv, Encoding::utf16le, false, "\uFFFD\uFFFD"},
        {"a lead surrogate alone", "\x3D\xD8"sv, Encoding::utf16le, false, "\uFFFD"},
        {"an odd byte alone", "\x41"sv, Encoding::utf16be, false, "\uFFFD"},
        {"a pair and an odd byte", "\x3D\xD8\x00\xDE\x41"sv, Encoding::utf16le, false, "\U0001F600\uFFFD"},
    };
    for (const Case& c : cases) {
        // The sniffed rows pass an encoding other than UTF-16, so they succeed only if the mark
        // overrides it.
        const std::string decoded =
            c.sniff ? decode(c.bytes, c.encoding) : decode_without_bom(c.bytes, c.encoding);
        EXPECT_EQ(decoded, c.expected) << c.what;
    }
}

// White space around a label and ASCII case are ignored, but the rest must match in full, so
// "windows-1250x" is unknown. The last row starts with a dotless i, which Unicode case rules could
// relate to "i"; it must not be taken for "iso-8859-1".
TEST(EncodingLabels, LookUpByTheStandardsLabels) {
    struct Case {
        const char* label;
        std::optional<Encoding> encoding;
    };
    const Case cases[] = {
        {"windows-874", Encoding::windows_874},
        {"windows-1258", Encoding::windows_1258},
        {" \tWINDOWS-1250\n", Encoding::windows_1250},
        {"latin1", Encoding::windows_1252},
        {"ks_c_5601-1987", Encoding::euc_kr},
        {"windows-949", Encoding::euc_kr},
        {"utf8", Encoding::utf8},
        {"utf-16", Encoding::utf16le},
        {"utf-16be", Encoding::utf16be},
        {"windows-1259", std::nullopt},
        {"windows-932", std::nullopt},
        {"windows-936", std::nullopt},
        {"", std::nullopt},
        {"windows-1250x", std::nullopt},
        {"\xC4\xB1so-8859-1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encoding_for_label(c.label), c.encoding) << c.label;
    // The name is the standard's own spelling, whichever label was used for the lookup.
    EXPECT_EQ(encoding_name(Encoding::euc_kr), "EUC-KR");
    EXPECT_EQ(encoding_name(Encoding::windows_1252), "windows-1252");
}

}  // namespace
}  // namespace teroa::text
