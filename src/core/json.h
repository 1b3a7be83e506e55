#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

// The JSON tree, reader and writer of the command contract: error texts, positions, the depth
// limit and the number rules are part of what pages and files see.
namespace teroa::json {

class Value;
using Array = std::vector<Value>;

// A whole number, written without fraction or exponent, beyond both the i64 and the u64 range. Its
// digits are kept as written, so that a decoding text can name it as given; number fields take
// the nearest double.
struct LargeInteger {
    std::string digits;  // with a leading '-' when negative
    double nearest = 0;

    friend bool operator==(const LargeInteger& a, const LargeInteger& b) { return a.digits == b.digits; }
};

// Objects are byte-sorted maps; when a key repeats in a text, the later value is kept.
using Object = std::map<std::string, Value, std::less<>>;

class Value {
public:
    // Non-negative integers are read as u64, negative ones as i64, whole numbers beyond both as
    // LargeInteger, anything else as f64.
    using Data = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array,
                              Object, LargeInteger>;

    Value() : data_(nullptr) {}
    Value(std::nullptr_t) : data_(nullptr) {}              // NOLINT
    Value(bool b) : data_(b) {}                            // NOLINT
    Value(int i) : data_(static_cast<std::int64_t>(i)) {}  // NOLINT
    Value(std::int64_t i) : data_(i) {}                    // NOLINT
    Value(std::uint64_t u) : data_(u) {}                   // NOLINT
    Value(double d) : data_(d) {}                          // NOLINT
    Value(std::string s) : data_(std::move(s)) {}          // NOLINT
    Value(std::string_view s) : data_(std::string(s)) {}   // NOLINT
    Value(const char* s) : data_(std::string(s)) {}        // NOLINT
    Value(Array a) : data_(std::move(a)) {}                // NOLINT
    Value(Object o) : data_(std::move(o)) {}               // NOLINT
    Value(LargeInteger n) : data_(std::move(n)) {}         // NOLINT

    const Data& data() const { return data_; }
    Data& data() { return data_; }

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(data_); }
    bool is_bool() const { return std::holds_alternative<bool>(data_); }
    // An integer that fits i64 or u64.
    bool is_integer() const {
        return std::holds_alternative<std::int64_t>(data_) || std::holds_alternative<std::uint64_t>(data_);
    }
    bool is_number() const {
        return is_integer() || std::holds_alternative<double>(data_) ||
               std::holds_alternative<LargeInteger>(data_);
    }
    bool is_string() const { return std::holds_alternative<std::string>(data_); }
    bool is_array() const { return std::holds_alternative<Array>(data_); }
    bool is_object() const { return std::holds_alternative<Object>(data_); }

    // Null when the value is of another kind.
    const bool* as_bool() const { return std::get_if<bool>(&data_); }
    const std::string* as_string() const { return std::get_if<std::string>(&data_); }
    const Array* as_array() const { return std::get_if<Array>(&data_); }
    const Object* as_object() const { return std::get_if<Object>(&data_); }
    Array* as_array() { return std::get_if<Array>(&data_); }
    Object* as_object() { return std::get_if<Object>(&data_); }

    // The member `key` of an object; null when this is no object or has no such key.
    const Value* find(std::string_view key) const;

    friend bool operator==(const Value& a, const Value& b);

private:
    Data data_;
};

// Reads exactly one JSON value, with white space (SP, HT, LF, CR) around it. A failure reads
// "<description> at line L column C", e.g. "EOF while parsing a value at line 1 column 0".
// Arrays and objects may nest 127 levels; the 128th fails with "recursion limit exceeded".
Result<Value> parse(std::string_view text);

// Compact form. Object members come out in their map (byte) order; a LargeInteger as its digits.
std::string write(const Value& value);
// Two-space indent, no final newline: the form of the preference files.
std::string write_pretty(const Value& value);

void write_string(std::string& out, std::string_view text);
// Shortest form that reads back to the same double, with ".0" for whole numbers; null when not finite.
void write_f64(std::string& out, double number);

// The description of a found value in decoding texts: "null", "boolean `true`", "integer `5`",
// "floating point `3.0`", "string \"a\"", "sequence", "map". A LargeInteger is an integer with
// its digits as written.
std::string describe(const Value& value);
// A text in double quotes with backslash escapes, as a programmer's debug form shows it.
std::string debug_quote(std::string_view text);

}  // namespace teroa::json
