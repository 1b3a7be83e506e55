#include <gtest/gtest.h>

#include "core/unicode.h"

namespace teroa::unicode {
namespace {

// The shortcut for characters without a lower-case mapping must agree with the full mapping of a
// whole text everywhere, not just where we looked.
TEST(UnicodeLowerChar, AgreesWithTheFullMappingForEveryScalarValue) {
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string one;
        append_utf8(one, c);
        if (lower_char(c) != to_utf32(to_lower(one)) && ++mismatches <= 5)
            ADD_FAILURE() << std::hex << unsigned(c);
    }
    EXPECT_EQ(mismatches, 0);
}

// Every character past ASCII that lowers_as_ascii() lets through lowers to itself, within a text
// and beside the ones around it (final sigma looks at its neighbours); what it refuses includes
// invalid bytes and characters that lower to ASCII.
TEST(UnicodeLowerChar, LowersAsAsciiOnlyWhereTheFullMappingFoldsAsciiAlone) {
    const auto ascii_folded = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    int mismatches = 0;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string text = "A";
        append_utf8(text, c);
        text += "B";
        if (lowers_as_ascii(text) && to_lower(text) != ascii_folded(text) && ++mismatches <= 5)
            ADD_FAILURE() << std::hex << unsigned(c);
    }
    EXPECT_EQ(mismatches, 0);
    const std::pair<const char*, bool> cases[] = {
        {"Plain ASCII", true},     {"한글 ABC 회의록", true}, {"ΟΔΟΣ", false},
        {"\xE2\x84\xAA", false},  // the Kelvin sign, which lowers to "k"
        {"\xC4\xB0", false},       // I with a dot above, which lowers to "i" and a combining dot
        {"ab\x80", false},          {"\xC3(", false},       {"", true},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(lowers_as_ascii(text), expected) << text;
}

}  // namespace
}  // namespace teroa::unicode
