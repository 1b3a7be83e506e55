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

}  // namespace
}  // namespace teroa::unicode
