/*
 * Checks how command arguments in JSON are decoded into typed values, how failures are worded, and
 * how records are encoded again. The sample records describe themselves through record_name and
 * fields(), which serve object input, array input and encoding alike. Tests that go through
 * decode_command_input() expect a prefix naming the key and the command before the detail text;
 * those that call record::decode() directly see the detail alone.
 */
#include "core/command_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace teroa {
namespace {

// A record with a single required field. Input and error texts use the key backupId, while the C++
// member is backup_id.
struct LocalBackupRestoreInput {
    std::string backup_id;
    static constexpr std::string_view record_name = "LocalBackupRestoreInput";
    static constexpr auto fields() {
        return std::tuple{record::field("backupId", &LocalBackupRestoreInput::backup_id)};
    }
};

// The tuple order fixes the array form, so [1,"a"] reads as count 1 and label a; swapping the two
// entries would change what such input means.
struct SampleItem {
    std::int64_t count = 0;
    std::string label;
    static constexpr std::string_view record_name = "SampleItem";
    static constexpr auto fields() {
        return std::tuple{record::field("count", &SampleItem::count),
                          record::field("label", &SampleItem::label)};
    }
};

// In array form the elements follow fields(), from enabled at position 0 to tags at position 4.
// note may be absent because of its optional type, tags because of defaulted_field.
struct SampleInput {
    bool enabled = false;
    std::vector<SampleItem> items;
    std::optional<std::string> note;
    double ratio = 0;
    std::vector<std::string> tags;
    static constexpr std::string_view record_name = "SampleInput";
    static constexpr auto fields() {
        return std::tuple{
            record::field("enabled", &SampleInput::enabled), record::field("items", &SampleInput::items),
            record::field("note", &SampleInput::note), record::field("ratio", &SampleInput::ratio),
            record::defaulted_field("tags", &SampleInput::tags)};
    }
};

// Wraps JSON text as the arguments of a call; the false flag says the payload is not bytes. Text
// that does not parse fails the test without stopping it, so a default value stands in rather than
// reading a failed result.
CommandArgs args_of(std::string_view text) {
    Result<json::Value> parsed = json::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return CommandArgs{parsed.ok() ? *parsed : json::Value(), false};
}

// Returns the error text of a decode that should fail. The marker (decoded) equals none of the
// expected texts, so an unexpected success shows up as a mismatch.
template <class T>
std::string decode_error(std::string_view command, std::string_view key, std::string_view args) {
    Result<T> r = decode_command_input<T>(args_of(args), command, key);
    return r.ok() ? "(decoded)" : r.error();
}

// Separates the stages at which input can fail. Arguments without the key, an empty array among
// them, give a missing key, but a null input is present and so fails on its type. An input array
// is read by position: with one field, no elements are too few and two too many, yet [5,"b"]
// already stops at the 5.
TEST(CommandArgs, ComposedFailureTexts) {
    struct Case {
        std::string args;
        std::string error;
    };
    const std::string prefix = "invalid args `input` for command `restore_local_sqlite_backup`: ";
    const Case cases[] = {
        {"{}", prefix + "command restore_local_sqlite_backup missing required key input"},
        {"[]", prefix + "command restore_local_sqlite_backup missing required key input"},
        {"{\"input\":{}}", prefix + "missing field `backupId`"},
        {"{\"input\":null}", prefix + "invalid type: null, expected struct LocalBackupRestoreInput"},
        {"{\"input\":\"b\"}", prefix + "invalid type: string \"b\", expected struct LocalBackupRestoreInput"},
        {"{\"input\":[]}",
         prefix + "invalid length 0, expected struct LocalBackupRestoreInput with 1 element"},
        {"{\"input\":[\"a\",\"b\"]}", prefix + "invalid length 2, expected fewer elements in array"},
        {"{\"input\":{\"backupId\":5}}", prefix + "invalid type: integer `5`, expected a string"},
        {"{\"input\":{\"backupId\":null}}", prefix + "invalid type: null, expected a string"},
        {"{\"input\":[5,\"b\"]}", prefix + "invalid type: integer `5`, expected a string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_error<LocalBackupRestoreInput>("restore_local_sqlite_backup", "input", c.args),
                  c.error)
            << c.args;
}

// 3.0 has the wrong type although it is whole, because the reader keeps it as floating point.
// 9223372036854775808 has the right type but lies one above the i64 maximum, hence an invalid
// value. A quoted 3 is not converted.
TEST(CommandArgs, IntegerCountTexts) {
    const std::string prefix = "invalid args `count` for command `set_app_badge_count`: ";
    EXPECT_EQ(decode_error<std::int64_t>("set_app_badge_count", "count", "{\"count\":3.0}"),
              prefix + "invalid type: floating point `3.0`, expected i64");
    EXPECT_EQ(decode_error<std::int64_t>("set_app_badge_count", "count", "{\"count\":9223372036854775808}"),
              prefix + "invalid value: integer `9223372036854775808`, expected i64");
    EXPECT_EQ(decode_error<std::int64_t>("set_app_badge_count", "count", "{\"count\":\"3\"}"),
              prefix + "invalid type: string \"3\", expected i64");
    Result<std::int64_t> minus = decode_command_input<std::int64_t>(args_of("{\"count\":-5}"), "c", "count");
    ASSERT_TRUE(minus.ok());
    EXPECT_EQ(*minus, -5);
}

// Every field is defaulted, so a case can give just the one it is about. The array form takes them
// in the order i32, u32, u64, f64, text.
struct WholeNumbers {
    std::int32_t small = 0;
    std::uint32_t small_unsigned = 0;
    std::uint64_t wide_unsigned = 0;
    double number = 0;
    std::string text;
    static constexpr std::string_view record_name = "WholeNumbers";
    static constexpr auto fields() {
        return std::tuple{record::defaulted_field("i32", &WholeNumbers::small),
                          record::defaulted_field("u32", &WholeNumbers::small_unsigned),
                          record::defaulted_field("u64", &WholeNumbers::wide_unsigned),
                          record::defaulted_field("f64", &WholeNumbers::number),
                          record::defaulted_field("text", &WholeNumbers::text)};
    }
};

// Whole numbers outside the 64-bit ranges must appear in the message digit for digit, not rounded:
// 18446744073709551616 is one above the u64 maximum. The array case puts its large number in the
// fifth position, the text field, so there the type is wrong rather than the value. With .0 added
// the number is a double and prints as 18446744073709552000.0, its shortest digits padded with
// zeros.
TEST(CommandArgs, IntegersBeyondEvery64BitRangeAreInvalidValuesWithTheirDigits) {
    struct Case {
        std::string input;
        std::string detail;
    };
    const Case cases[] = {
        {R"({"u64":18446744073709551616})", "invalid value: integer `18446744073709551616`, expected u64"},
        {R"({"u64":123456789012345678901234567890})",
         "invalid value: integer `123456789012345678901234567890`, expected u64"},
        {R"({"u64":-9223372036854775809})", "invalid value: integer `-9223372036854775809`, expected u64"},
        {R"({"i32":99999999999999999999})", "invalid value: integer `99999999999999999999`, expected i32"},
        {R"({"u32":-18446744073709551617})", "invalid value: integer `-18446744073709551617`, expected u32"},
        {"[0,0,0,0,100000000000000000000]",
         "invalid type: integer `100000000000000000000`, expected a string"},
        // With a fraction or an exponent the number is floating point, however large.
        {R"({"u64":18446744073709551616.0})",
         "invalid type: floating point `18446744073709552000.0`, expected u64"},
        {R"({"u64":2e19})", "invalid type: floating point `20000000000000000000.0`, expected u64"},
        {R"({"i32":-0})", "invalid type: floating point `-0.0`, expected i32"},
    };
    const std::string prefix = "invalid args `input` for command `c`: ";
    for (const Case& c : cases)
        EXPECT_EQ(decode_error<WholeNumbers>("c", "input", "{\"input\":" + c.input + "}"), prefix + c.detail)
            << c.input;

    // A number field takes such a whole number as its nearest double.
    Result<WholeNumbers> wide = decode_command_input<WholeNumbers>(
        args_of(R"({"input":{"f64":18446744073709551617}})"), "c", "input");
    ASSERT_TRUE(wide.ok()) << wide.error();
    // 2^64 + 1 has no exact double; neighbouring doubles there lie thousands apart, so it rounds
    // to 2^64.
    EXPECT_EQ(wide->number, 18446744073709551616.0);

    const std::string count = "invalid args `count` for command `set_app_badge_count`: ";
    EXPECT_EQ(decode_error<std::int64_t>("set_app_badge_count", "count", R"({"count":18446744073709551616})"),
              count + "invalid value: integer `18446744073709551616`, expected i64");
    EXPECT_EQ(decode_error<std::int64_t>("set_app_badge_count", "count", R"({"count":-9223372036854775809})"),
              count + "invalid value: integer `-9223372036854775809`, expected i64");
}

TEST(CommandArgs, BytesPayloadIsRefused) {
    // The true flag marks a bytes payload, and the refusal must say so instead of reporting a
    // missing key or a wrong type.
    CommandArgs bytes{json::Value(), true};
    Result<std::string> r = decode_command_input<std::string>(bytes, "open_external_url", "url");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(),
              "invalid args `url` for command `open_external_url`: command open_external_url expected a "
              "value for key "
              "url but the IPC call used a bytes payload");
}

// Both texts describe the same record. The object form has its keys out of order and an unknown
// key, extra, which is ignored. The items mix both forms within each text, so the form is chosen
// per record, not once for the whole input.
TEST(CommandArgs, ObjectAndArrayFormsAgree) {
    const char* object_form =
        "{\"input\":{\"ratio\":2,\"items\":[{\"label\":\"a\",\"count\":1},[2,\"b\"]],\"enabled\":true,"
        "\"extra\":{\"ignored\":1},\"note\":\"n\",\"tags\":[\"x\"]}}";
    const char* array_form = "{\"input\":[true,[[1,\"a\"],{\"count\":2,\"label\":\"b\"}],\"n\",2.0,[\"x\"]]}";
    Result<SampleInput> a = decode_command_input<SampleInput>(args_of(object_form), "cmd", "input");
    Result<SampleInput> b = decode_command_input<SampleInput>(args_of(array_form), "cmd", "input");
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    // The sample records define no equality operator, so their encodings are compared. ratio
    // arrives as 2 and as 2.0, and both are written as 2.0.
    EXPECT_EQ(record::encode(*a), record::encode(*b));
    EXPECT_EQ(record::encode(*a),
              "{\"enabled\":true,\"items\":[{\"count\":1,\"label\":\"a\"},{\"count\":2,\"label\":\"b\"}],"
              "\"note\":\"n\",\"ratio\":2.0,\"tags\":[\"x\"]}");
}

// In array form the elements are decoded before the length is judged: [1,[]] fails on the 1
// although it is also too short, and a bad tag is reported ahead of the surplus sixth element. The
// text for a short array asks for 5 elements, counting the defaulted tags, yet four are accepted.
TEST(CommandArgs, RecordDecodingRules) {
    struct Case {
        std::string input;
        std::string outcome;  // the encoded record, or the detail text
    };
    const Case cases[] = {
        // Optional absent or null is none; a defaulted list may be left out.
        {"{\"enabled\":false,\"items\":[],\"ratio\":1}",
         "{\"enabled\":false,\"items\":[],\"note\":null,\"ratio\":1.0,\"tags\":[]}"},
        {"{\"enabled\":false,\"items\":[],\"note\":null,\"ratio\":1}",
         "{\"enabled\":false,\"items\":[],\"note\":null,\"ratio\":1.0,\"tags\":[]}"},
        // Missing fields are reported in declared order, after every present value decoded.
        {"{\"ratio\":1}", "missing field `enabled`"},
        {"{\"enabled\":true,\"ratio\":1}", "missing field `items`"},
        // Members are visited in key order: "enabled" fails before "ratio".
        {"{\"ratio\":\"x\",\"enabled\":1}", "invalid type: integer `1`, expected a boolean"},
        // A failure deep inside gives the innermost text alone.
        {"{\"enabled\":true,\"items\":[{\"count\":1.5,\"label\":\"a\"}],\"ratio\":1}",
         "invalid type: floating point `1.5`, expected i64"},
        {"{\"enabled\":true,\"items\":{},\"ratio\":1}", "invalid type: map, expected a sequence"},
        {"{\"enabled\":true,\"items\":[],\"ratio\":true}", "invalid type: boolean `true`, expected f64"},
        {"{\"Enabled\":true,\"items\":[],\"ratio\":1}", "missing field `enabled`"},
        // Array form: every field but the defaulted one needs its element; null is an absent optional.
        {"[true,[],null,1]", "{\"enabled\":true,\"items\":[],\"note\":null,\"ratio\":1.0,\"tags\":[]}"},
        {"[true,[]]", "invalid length 2, expected struct SampleInput with 5 elements"},
        {"[1,[]]", "invalid type: integer `1`, expected a boolean"},
        {"[true,[],null,1,[],0]", "invalid length 6, expected fewer elements in array"},
        {"[true,[],null,1,[5],0]", "invalid type: integer `5`, expected a string"},
    };
    for (const Case& c : cases) {
        Result<json::Value> value = json::parse(c.input);
        ASSERT_TRUE(value.ok()) << c.input;
        Result<SampleInput> r = record::decode<SampleInput>(*value);
        EXPECT_EQ(r.ok() ? record::encode(*r) : r.error(), c.outcome) << c.input;
    }
}

// Arguments of 7 are not an object, so the key counts as absent, as with {}. That is a success
// with an empty optional here, where the required form reports an error. Input that is present
// must still decode: {} lacks backupId and fails.
TEST(CommandArgs, OptionalInputAbsentOrNullIsNone) {
    for (const char* args : {"{}", "{\"input\":null}", "7"}) {
        Result<std::optional<LocalBackupRestoreInput>> r =
            decode_optional_command_input<LocalBackupRestoreInput>(args_of(args), "cmd", "input");
        ASSERT_TRUE(r.ok()) << args;
        EXPECT_FALSE(r->has_value()) << args;
    }
    Result<std::optional<LocalBackupRestoreInput>> bad =
        decode_optional_command_input<LocalBackupRestoreInput>(args_of("{\"input\":{}}"), "cmd", "input");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "invalid args `input` for command `cmd`: missing field `backupId`");
}

// The stored kind may differ from the target as long as the value fits: 3000000000 is above the
// i32 maximum of 2147483647, while an unsigned 64-bit 7 fits u32.
TEST(CommandArgs, NarrowIntegerKinds) {
    EXPECT_EQ(record::decode<std::uint32_t>(json::Value(std::int64_t{-1})).error(),
              "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(record::decode<std::int32_t>(json::Value(std::uint64_t{3000000000})).error(),
              "invalid value: integer `3000000000`, expected i32");
    EXPECT_EQ(*record::decode<std::uint32_t>(json::Value(std::uint64_t{7})), 7u);
}

// An empty optional is written as null, and as a field it keeps its key. The slash stays as it is,
// while control byte 1 must be escaped.
TEST(RecordEncoding, ReplyKindsAndEscaping) {
    EXPECT_EQ(record::encode(std::optional<std::string>{}), "null");
    EXPECT_EQ(record::encode(true), "true");
    EXPECT_EQ(record::encode(std::int64_t{-3}), "-3");
    EXPECT_EQ(record::encode(std::vector<std::string>{"a/b", "\x01"}), "[\"a/b\",\"\\u0001\"]");
    SampleInput value;
    // JSON has no infinity, so a non-finite number is written as null.
    value.ratio = std::numeric_limits<double>::infinity();
    EXPECT_EQ(record::encode(value),
              "{\"enabled\":false,\"items\":[],\"note\":null,\"ratio\":null,\"tags\":[]}");
}

}  // namespace
}  // namespace teroa
