/*
 * Pins down how decode_text turns JSON text into records: the exact wording and position of each
 * failure, its agreement with decoding an already parsed tree, and which keys may repeat. Two
 * sample records, one nested in the other, list their fields as a tuple of names and member
 * pointers. The order of that tuple is also the order of the elements when a record is written as
 * an array.
 */
#include "core/record_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace teroa::record {
namespace {

// In an object, size may be left out because it is optional. In an array it may not: ["n"] fails
// with length 1 where 2 elements are expected.
struct Inner {
    std::string name;
    std::optional<std::int64_t> size;
    static constexpr std::string_view record_name = "Inner";
    static constexpr auto fields() {
        return std::tuple{field("name", &Inner::name), field("size", &Inner::size)};
    }
};

// Only flag is required in an object. In an array the two defaulted fields at the end may be
// dropped, so [false,null] decodes, but the optional inner needs its element, so [true] fails.
struct Outer {
    bool flag = false;
    std::optional<Inner> inner;
    std::vector<Inner> list;
    json::Value any;
    static constexpr std::string_view record_name = "Outer";
    static constexpr auto fields() {
        return std::tuple{field("flag", &Outer::flag), field("inner", &Outer::inner),
                          defaulted_field("list", &Outer::list), defaulted_field("any", &Outer::any)};
    }
};

// A text that decodes gives "(decoded)", so an unexpected success shows up as a mismatch instead
// of reading an error that is not there.
std::string error_of(std::string_view text) {
    Result<Outer> decoded = decode_text<Outer>(text);
    return decoded.ok() ? "(decoded)" : decoded.error();
}

TEST(RecordText, FailureTextsWithTheirPositions) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // Columns point at the last character read. In the first case the second "flag" fills columns
    // 14 to 19, so the duplicate is reported at 19, its closing quote. A syntax fault wins even
    // when it stands further right: the trailing comma case names column 26, although a repeated
    // key ended at 19.
    const Case cases[] = {
        {"a field given twice", R"({"flag":true,"flag":false})",
         "duplicate field `flag` at line 1 column 19"},
        {"twice inside a nested record", R"({"flag":true,"inner":{"name":"a","name":"b"}})",
         "duplicate field `name` at line 1 column 39"},
        {"twice inside a record of a list",
         R"({"flag":true,"list":[{"name":"a"},{"name":"a","size":1,"size":2}]})",
         "duplicate field `size` at line 1 column 61"},
        {"null counts as given", R"({"flag":true,"inner":null,"inner":{"name":"a"}})",
         "duplicate field `inner` at line 1 column 33"},
        {"at the key's end, before white space", R"({"flag":true,"flag" :false})",
         "duplicate field `flag` at line 1 column 19"},
        {"lines and columns count from 1", "{\n  \"flag\": true,\n  \"flag\": true\n}",
         "duplicate field `flag` at line 3 column 8"},
        {"a missing field, at the closing brace", R"({"inner":{"size":1}})",
         "missing field `name` at line 1 column 19"},
        {"the outer missing field after the inner record", R"({"inner":{"name":"n"}})",
         "missing field `flag` at line 1 column 22"},
        {"a wrong type, at the value's end", R"({"flag":"yes"})",
         "invalid type: string \"yes\", expected a boolean at line 1 column 13"},
        {"a wrong type inside a list", R"({"flag":true,"list":[{"name":5}]})",
         "invalid type: integer `5`, expected a string at line 1 column 30"},
        {"a list that is a map", R"({"flag":true,"list":{}})",
         "invalid type: map, expected a sequence at line 1 column 22"},
        {"a list where a scalar belongs, at the list's end", R"({"flag":[1,[2]]})",
         "invalid type: sequence, expected a boolean at line 1 column 15"},
        {"no object and no array", R"("text")",
         "invalid type: string \"text\", expected struct Outer at line 1 column 6"},
        {"too few elements", "[true]",
         "invalid length 1, expected struct Outer with 4 elements at line 1 column 6"},
        {"too few elements of a nested record", R"([true,["n"]])",
         "invalid length 1, expected struct Inner with 2 elements at line 1 column 11"},
        {"too many elements", "[true,null,[],1,2]",
         "invalid length 5, expected fewer elements in array at line 1 column 18"},
        {"the reader's own faults come first", R"({"flag":true,"flag":true,})",
         "trailing comma at line 1 column 26"},
        {"nothing after the value", R"({"flag":true} {})", "trailing characters at line 1 column 15"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(c.text), c.error) << c.what;
}

TEST(RecordText, DecodesLikeTheTreeWhereNoFieldRepeats) {
    // These cover fields out of order, records written as arrays, a brace inside a string and an
    // array that leaves out its defaulted end.
    const char* texts[] = {
        R"({"flag":true})",
        R"( {"list":[{"size":2,"name":"b"},["c",null]],"inner":{"name":"a"},"flag":false,"any":[1,{"x":"}"}]} )",
        R"([true,{"name":"a","size":-3},[],"any"])",
        R"([false,null])",
    };
    for (const char* text : texts) {
        Result<Outer> from_text = decode_text<Outer>(text);
        // The parse result is dereferenced unchecked, so each text in the list must be valid JSON.
        Result<Outer> from_tree = decode<Outer>(*json::parse(text));
        ASSERT_TRUE(from_text.ok()) << text << ": " << from_text.error();
        ASSERT_TRUE(from_tree.ok()) << text;
        // The records define no equality, so their encoded forms are compared.
        EXPECT_EQ(encode(*from_text), encode(*from_tree)) << text;
    }
}

TEST(RecordText, KeysThatNameNoFieldAndFreeJsonValuesMayRepeat) {
    // The key x names no field of Outer, so giving it twice is no duplicate; k repeats inside a
    // free value.
    Result<Outer> decoded = decode_text<Outer>(R"({"x":1,"flag":true,"x":2,"any":{"k":1,"k":[2]}})");
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_TRUE(decoded->flag);
    // A free value is the reader's tree, where the later of two keys counts.
    EXPECT_EQ(json::write(decoded->any), R"({"k":[2]})");
}

}  // namespace
}  // namespace teroa::record
