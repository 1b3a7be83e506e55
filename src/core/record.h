/*
 * Converts between JSON values and C++ types, with each record described by a compile-time tuple
 * of keys and member pointers. decode picks a branch from the target type and hands records to
 * decode_record, which calls decode again for each member it fills, so nesting is handled by
 * recursion. The first failure is passed up unchanged, without the path to the field. encode_to
 * walks the same tuples in the other direction and appends to one string, which to_tree parses
 * again to get a tree. All of it works on arguments and locals alone.
 */
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"

// Records declared once as their fields, decoded from page JSON (object or array form) with the
// exact texts pages see, and encoded as replies in declared order.
//
//   struct LocalBackupRestoreInput {
//       std::string backup_id;
//       static constexpr std::string_view record_name = "LocalBackupRestoreInput";
//       static constexpr auto fields() {
//           return std::tuple{teroa::record::field("backupId", &LocalBackupRestoreInput::backup_id)};
//       }
//   };
//
// Field kinds follow the member's type: std::string, bool, std::int64_t / std::int32_t /
// std::uint32_t / std::uint64_t, double, std::optional<T> (null or absent means none),
// std::vector<T>, json::Value (any value, unchanged) and nested records.
namespace teroa::record {

// Ties a JSON key to a member of record R whose type is M; the decoders read M back from the
// member pointer to choose the conversion. The key is a view, so its characters must outlive the
// field, as a string literal does.
template <class R, class M>
struct Field {
    std::string_view key;
    M R::*member;
    // Absent in object form, or missing at the end of array form, takes the type's default.
    bool defaulted;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
    return {key, member, false};
}

// For a field that may be left out. It then keeps what R{} gives it, including an initializer
// written at the member.
template <class R, class M>
constexpr Field<R, M> defaulted_field(std::string_view key, M R::*member) {
    return {key, member, true};
}

// Checks just that the name and fields() exist; the code below further needs fields() to be a
// constexpr tuple of Field and R to be default-constructible.
template <class T>
concept Record = requires {
    { T::record_name } -> std::convertible_to<std::string_view>;
    T::fields();
};

// These traits match the bare type alone, so a const or reference type must be stripped first, as
// decode_record does with remove_cvref_t.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

// bool counts as integral in the standard library, so it is taken out here to keep true from being
// handled as a number.
template <class T>
constexpr bool is_integer_kind = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// The expected description of a kind in decoding texts.
template <class T>
std::string expected_description() {
    // An optional is described by its content, so a wrong value for optional<int32_t> says
    // "expected i32" and does not mention null.
    if constexpr (is_optional<T>::value) {
        return expected_description<typename T::value_type>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "a string";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "a boolean";
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return "i64";
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return "i32";
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return "u32";
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return "u64";
    } else if constexpr (std::is_same_v<T, double>) {
        return "f64";
    } else if constexpr (is_vector<T>::value) {
        return "a sequence";
    } else if constexpr (Record<T>) {
        return "struct " + std::string(T::record_name);
    } else {
        // The condition depends on T, so it stops compilation just for a type that reaches this
        // last branch.
        static_assert(std::is_same_v<T, json::Value>, "unsupported record field type");
        return "any valid JSON value";
    }
}

inline Failure invalid_type(const json::Value& found, const std::string& expected) {
    return fail("invalid type: " + json::describe(found) + ", expected " + expected);
}

// Declared ahead of its definition because decode_record and decode call each other.
template <class T>
Result<T> decode(const json::Value& value);

namespace detail {

// Range errors read "invalid value", wrong kinds "invalid type". For int32_t, 3000000000 exceeds
// 2147483647 and gives "invalid value: integer `3000000000`, expected i32"; for uint32_t the same
// number fits.
template <class T>
Result<T> decode_integer(const json::Value& value) {
    const std::string expected = expected_description<T>();
    if (const auto* u = std::get_if<std::uint64_t>(&value.data())) {
        // Compared as unsigned 64-bit: the maximum of T is never negative, so the cast keeps its
        // value.
        if (*u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return fail("invalid value: integer `" + std::to_string(*u) + "`, expected " + expected);
        return static_cast<T>(*u);
    }
    if (const auto* i = std::get_if<std::int64_t>(&value.data())) {
        if constexpr (std::is_unsigned_v<T>) {
            if (*i < 0)
                return fail("invalid value: integer `" + std::to_string(*i) + "`, expected " + expected);
        } else {
            // Both limits of a signed T fit in i64, so the test is exact: -3000000000 lies below
            // the int32_t minimum of -2147483648 and is refused.
            if (*i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                *i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                return fail("invalid value: integer `" + std::to_string(*i) + "`, expected " + expected);
        }
        return static_cast<T>(*i);
    }
    if (const auto* large = std::get_if<json::LargeInteger>(&value.data()))
        return fail("invalid value: integer `" + large->digits + "`, expected " + expected);
    // Doubles end here too, even whole ones: 3.0 is refused as a floating point value and not
    // converted to 3.
    return invalid_type(value, expected);
}

template <class R>
std::string array_description() {
    // Counts all declared fields, defaulted ones included, so the text names the full length even
    // where a shorter array would be accepted.
    constexpr std::size_t n = std::tuple_size_v<decltype(R::fields())>;
    return "struct " + std::string(R::record_name) + " with " + std::to_string(n) +
           (n == 1 ? " element" : " elements");
}

template <class R>
Result<R> decode_record(const json::Value& value) {
    constexpr auto fields = R::fields();
    constexpr std::size_t n = std::tuple_size_v<decltype(fields)>;
    // Value-initialized, so fields that the input leaves out hold their defaults, and optionals
    // hold none.
    R record{};
    if (const json::Object* object = value.as_object()) {
        std::array<bool, n> seen{};
        // Members in ascending key order (the object's own order); the first bad value ends it.
        for (const auto& entry : *object) {
            // Named references, not a structured binding: lambdas below capture them.
            const std::string& key = entry.first;
            const json::Value& member = entry.second;
            Status status;
            std::size_t index = 0;
            // The fields have different types, so a plain loop cannot visit them. The comma fold
            // runs one lambda per field from left to right, and a return inside a lambda acts like
            // continue.
            std::apply(
                [&](const auto&... f) {
                    (
                        [&] {
                            // Counted before any early return, so the index stays equal to the
                            // field's declared position, which seen relies on.
                            const std::size_t this_index = index++;
                            // A key that matches no field passes through all the lambdas without
                            // effect, so unknown members are ignored.
                            if (!status.ok() || f.key != key) return;
                            using M = std::remove_cvref_t<decltype(record.*(f.member))>;
                            Result<M> decoded = decode<M>(member);
                            if (!decoded.ok()) {
                                status = decoded.failure();
                                return;
                            }
                            record.*(f.member) = std::move(decoded).value();
                            seen[this_index] = true;
                        }(),
                        ...);
                },
                fields);
            TEROA_CHECK(status);
        }
        // Runs after all members have been decoded, so a bad value is reported ahead of a missing
        // field. Among several missing fields, the first in declared order is named.
        Status missing;
        std::size_t index = 0;
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        const std::size_t this_index = index++;
                        using M = std::remove_cvref_t<decltype(record.*(f.member))>;
                        if (!missing.ok() || seen[this_index] || f.defaulted || is_optional<M>::value) return;
                        missing = fail("missing field `" + std::string(f.key) + "`");
                    }(),
                    ...);
            },
            fields);
        TEROA_CHECK(missing);
        return record;
    }
    // Array form matches by position: element 0 goes to the first declared field, so reordering
    // fields() changes which input is accepted.
    if (const json::Array* array = value.as_array()) {
        Status status;
        std::size_t index = 0;
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        const std::size_t this_index = index++;
                        if (!status.ok()) return;
                        using M = std::remove_cvref_t<decltype(record.*(f.member))>;
                        // Being optional is no excuse here, unlike in object form: a trailing
                        // optional needs an explicit null unless it is defaulted. For a record of
                        // two required fields, [1] gives "invalid length 1", provided the 1 itself
                        // decodes.
                        if (this_index >= array->size()) {
                            if (!f.defaulted)
                                status = fail("invalid length " + std::to_string(array->size()) +
                                              ", expected " + array_description<R>());
                            return;
                        }
                        Result<M> decoded = decode<M>((*array)[this_index]);
                        if (!decoded.ok()) {
                            status = decoded.failure();
                            return;
                        }
                        record.*(f.member) = std::move(decoded).value();
                    }(),
                    ...);
            },
            fields);
        TEROA_CHECK(status);
        // Checked last, so a bad element among the first n is reported before the surplus.
        if (array->size() > n)
            return fail("invalid length " + std::to_string(array->size()) +
                        ", expected fewer elements in array");
        return record;
    }
    return invalid_type(value, expected_description<R>());
}

}  // namespace detail

// Decodes a value into a kind; the failure is the innermost detail text alone.
template <class T>
Result<T> decode(const json::Value& value) {
    if constexpr (is_optional<T>::value) {
        // Tested before the inner type, so null for optional<json::Value> means none and not a
        // held null.
        if (value.is_null()) return T{};
        Result<typename T::value_type> inner = decode<typename T::value_type>(value);
        if (!inner.ok()) return inner.failure();
        return T{std::move(inner).value()};
    } else if constexpr (std::is_same_v<T, json::Value>) {
        return value;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (const std::string* s = value.as_string()) return *s;
        return invalid_type(value, expected_description<T>());
    } else if constexpr (std::is_same_v<T, bool>) {
        if (const bool* b = value.as_bool()) return *b;
        return invalid_type(value, expected_description<T>());
    } else if constexpr (is_integer_kind<T>) {
        return detail::decode_integer<T>(value);
    } else if constexpr (std::is_same_v<T, double>) {
        // Takes all four number kinds. Integers beyond 2^53 may be rounded: 9007199254740993
        // becomes 9007199254740992.
        if (const auto* d = std::get_if<double>(&value.data())) return *d;
        if (const auto* i = std::get_if<std::int64_t>(&value.data())) return static_cast<double>(*i);
        if (const auto* u = std::get_if<std::uint64_t>(&value.data())) return static_cast<double>(*u);
        if (const auto* large = std::get_if<json::LargeInteger>(&value.data())) return large->nearest;
        return invalid_type(value, expected_description<T>());
    } else if constexpr (is_vector<T>::value) {
        const json::Array* array = value.as_array();
        if (array == nullptr) return invalid_type(value, expected_description<T>());
        T out;
        out.reserve(array->size());
        // One bad item fails the whole list, and the text does not say which position it had.
        for (const json::Value& item : *array) {
            Result<typename T::value_type> decoded = decode<typename T::value_type>(item);
            if (!decoded.ok()) return decoded.failure();
            out.push_back(std::move(decoded).value());
        }
        return out;
    } else {
        static_assert(Record<T>, "unsupported record field type");
        return detail::decode_record<T>(value);
    }
}

// Writes a value as compact JSON: records in their declared field order, absent optionals as null.
template <class T>
void encode_to(std::string& out, const T& value) {
    // Appends to out without clearing it, which lets nested values build up one string.
    if constexpr (is_optional<T>::value) {
        if (value.has_value()) {
            encode_to(out, *value);
        } else {
            out += "null";
        }
    } else if constexpr (std::is_same_v<T, json::Value>) {
        out += json::write(value);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        // string_view can be written but has no branch in decode, where it would have to point
        // into the tree.
        json::write_string(out, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (is_integer_kind<T>) {
        out += std::to_string(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        json::write_f64(out, static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
        out += "null";
    } else if constexpr (is_vector<T>::value) {
        out.push_back('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first) out.push_back(',');
            first = false;
            encode_to(out, item);
        }
        out.push_back(']');
    } else {
        static_assert(Record<T>, "unsupported record field type");
        out.push_back('{');
        bool first = true;
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        // The comma goes before each item but the first, so a record without
                        // fields comes out as {}.
                        if (!first) out.push_back(',');
                        first = false;
                        json::write_string(out, f.key);
                        out.push_back(':');
                        encode_to(out, value.*(f.member));
                    }(),
                    ...);
            },
            T::fields());
        out.push_back('}');
    }
}

template <class T>
std::string encode(const T& value) {
    std::string out;
    encode_to(out, value);
    return out;
}

// The record as a JSON tree (for files and events that are written as trees).
template <class T>
json::Value to_tree(const T& value) {
    // Going through text gives the tree the reader's number kinds: an int64_t of 5 comes back as
    // u64. Members end up in key order, not declared order.
    Result<json::Value> parsed = json::parse(encode(value));
    // Text the reader refuses, such as a json::Value field that takes the nesting past 127 levels,
    // yields a null value, so the caller gets no error text.
    return parsed.ok() ? std::move(parsed).value() : json::Value();
}

}  // namespace teroa::record
