/*
 * Checks the JSON reader, the writer and the descriptions of values used in error texts. parse()
 * turns text into a Value whose stored kind depends on how a number was written, and write() and
 * describe() then rely on that kind. The reader tests therefore compare kinds as well as values,
 * and failures are compared by full text, line and column.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace teroa::json {
namespace {

// Builds the openings followed by the closings, so 3 levels of brackets give [[[]]]. levels must
// not be negative, as the cast would turn it into a huge length.
std::string nested(int levels, char open, char close) {
    return std::string(static_cast<std::size_t>(levels), open) +
           std::string(static_cast<std::size_t>(levels), close);
}

std::string parse_error(std::string_view text) {
    Result<Value> r = parse(text);
    return r.ok() ? "(parsed)" : r.error();
}

TEST(JsonReader, FailureTextsAndPositions) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"x", "expected value at line 1 column 1"},
        {"1 x", "trailing characters at line 1 column 3"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"\n\n  ]", "expected value at line 3 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "invalid number at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "invalid number at line 1 column 2"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trUe", "expected ident at line 1 column 3"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
        {"\x0C"
         "1",
         "expected value at line 1 column 1"},  // form feed is not white space
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_error(c.text), c.error) << "text: " << c.text;
}

// Level 127 is the last one accepted, and the error points at the bracket that opens level 128.
// Arrays and objects share the limit.
TEST(JsonReader, DepthLimitIs127Levels) {
    EXPECT_TRUE(parse(nested(127, '[', ']')).ok());
    EXPECT_EQ(parse_error(nested(128, '[', ']')), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    for (int i = 0; i < 127; ++i)
        objects += "{\"k\":";
    objects += "1" + std::string(127, '}');
    EXPECT_TRUE(parse(objects).ok());
    // Each object opening takes 5 characters, so 127 of them fill 635 columns and the brace of
    // level 128 stands at column 636.
    EXPECT_EQ(parse_error("{\"k\":" + objects + "}"), "recursion limit exceeded at line 1 column 636");
}

// A whole number is held as unsigned if it is not negative and as signed if it is, as long as it
// fits 64 bits; a fraction or exponent makes it a double. 1e-400 is too small for a double and
// becomes 0.0, unlike 1e400, which is an error.
TEST(JsonReader, NumbersKeepTheirKind) {
    struct Case {
        std::string text;
        Value expected;
    };
    const Case cases[] = {
        {"0", Value(std::uint64_t{0})},
        {"-5", Value(std::int64_t{-5})},
        {"18446744073709551615", Value(std::numeric_limits<std::uint64_t>::max())},
        {"-9223372036854775808", Value(std::numeric_limits<std::int64_t>::min())},
        // Whole numbers beyond both ranges keep their digits as written.
        {"18446744073709551616", Value(LargeInteger{"18446744073709551616", 18446744073709551616.0})},
        {"-9223372036854775809", Value(LargeInteger{"-9223372036854775809", -9223372036854775809.0})},
        {"18446744073709551616.0", Value(18446744073709551616.0)},
        {"1e19", Value(1e19)},
        {"1.5", Value(1.5)},
        {"1E2", Value(100.0)},
        {"1e-400", Value(0.0)},
    };
    for (const Case& c : cases) {
        Result<Value> r = parse(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        // Pins the stored kind apart from the value: 1E2 must be held as a double, not as the
        // integer 100.
        EXPECT_EQ(r->data().index(), c.expected.data().index()) << c.text;
        EXPECT_EQ(*r, c.expected) << c.text;
    }
    // Negative zero needs its own check because 0.0 and -0.0 compare equal; just the sign bit
    // tells them apart.
    Result<Value> negative_zero = parse("-0");
    ASSERT_TRUE(negative_zero.ok());
    const double* d = std::get_if<double>(&negative_zero->data());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(std::signbit(*d));
    EXPECT_EQ(describe(*negative_zero), "floating point `-0.0`");
    EXPECT_EQ(write(*negative_zero), "-0.0");
}

TEST(JsonReader, StringsAndObjects) {
    Result<Value> r = parse(" {\"b\": \"\\u D\", \"a\": [true, null], \"b\": \"\\ud83d\\ude00\\n\\/\"} ");
    ASSERT_FALSE(r.ok());  // "\u D" is an invalid escape
    r = parse(" {\"b\": 1, \"a\": [true, null], \"b\": \"\\ud83d\\ude00\\n\\/\"}\r\n");
    ASSERT_TRUE(r.ok()) << r.error();
    // The later of two equal keys wins; members come out in byte order.
    EXPECT_EQ(write(*r), "{\"a\":[true,null],\"b\":\"\xF0\x9F\x98\x80\\n/\"}");
    // The surrogate pair D83D DE00 joins into code point 1F600, which takes the four UTF-8 bytes
    // F0 9F 98 80.
    EXPECT_EQ(*r->find("b")->as_string(), "\xF0\x9F\x98\x80\n/");
    EXPECT_EQ(r->find("missing"), nullptr);
}

// The slash, byte 7F and non-ASCII text pass through unchanged. Controls with a short escape use
// it, and the others get four lowercase hex digits, as 1F does.
TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControls) {
    EXPECT_EQ(write(Value("a\"b\\c/\x01\x1F\x7F\b\f\n\r\t한")),
              "\"a\\\"b\\\\c/\\u0001\\u001f\x7F\\b\\f\\n\\r\\t한\"");
}

// A whole double keeps .0, so it reads back as floating point and not as an integer. Plain
// notation runs from 0.00001 to 1e15 in these cases; 1e16 and 1e-6 already take an exponent.
// Infinity and NaN become null.
TEST(JsonWriter, NumbersInShortestForm) {
    struct Case {
        double number;
        std::string text;
    };
    const Case cases[] = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e17, "1.5e17"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.2345e-7, "1.2345e-7"},
        {123456.789, "123456.789"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(write(Value(c.number)), c.text) << c.number;
    EXPECT_EQ(write(Value(std::int64_t{-7})), "-7");
    EXPECT_EQ(write(Value(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
}

// Empty arrays and objects stay on one line even in the indented form.
TEST(JsonWriter, PrettyFormHasTwoSpaceIndentAndNoFinalNewline) {
    Result<Value> r = parse("{\"a\":[1,{}],\"b\":{\"c\":[]}}");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(write_pretty(*r), "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": {\n    \"c\": []\n  }\n}");
}

// The texts are already compact, so reading and writing must give back the same bytes, including
// the digits of integers too large for 64 bits.
TEST(JsonWriter, RoundTripsWhatItReads) {
    const std::string texts[] = {
        "null",
        "[true,false]",
        "{\"k\":[1,-2,3.5,\"x\"]}",
        "\"\\u0000\"",
        "[[[]]]",
        "{\"\":{}}",
        "[123456789012345678901234567890,-98765432109876543210]",
    };
    for (const std::string& text : texts) {
        Result<Value> r = parse(text);
        ASSERT_TRUE(r.ok()) << text;
        EXPECT_EQ(write(*r), text);
    }
}

// Descriptions write numbers without an exponent: 1e-7 becomes 0.0000001. The .0 is what tells the
// double 1e20 from the integer with the same digits. Strings are shown quoted and escaped, while
// lists and objects are named by kind alone.
TEST(JsonDescribe, FoundValues) {
    struct Case {
        std::string text;
        std::string description;
    };
    const Case cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"5", "integer `5`"},
        {"-5", "integer `-5`"},
        {"3.0", "floating point `3.0`"},
        {"1.5", "floating point `1.5`"},
        {"1e20", "floating point `100000000000000000000.0`"},
        {"100000000000000000000", "integer `100000000000000000000`"},
        {"-18446744073709551617", "integer `-18446744073709551617`"},
        {"1e-7", "floating point `0.0000001`"},
        {"\"a\\\"b\\n\"", "string \"a\\\"b\\n\""},
        {"\"한\"", "string \"한\""},
        {"[]", "sequence"},
        {"{}", "map"},
    };
    for (const Case& c : cases) {
        Result<Value> r = parse(c.text);
        ASSERT_TRUE(r.ok()) << c.text;
        EXPECT_EQ(describe(*r), c.description) << c.text;
    }
}

}  // namespace
}  // namespace teroa::json
