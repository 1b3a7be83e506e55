#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/json.h"
#include "core/record.h"
#include "core/result.h"

// Records decoded straight from JSON text rather than from a tree, for the readers that must refuse
// a field given twice (a tree keeps only the later value). The rules and texts are those of
// record::decode; members are visited in the order of the text, and a field key that comes again
// fails with "duplicate field `{}`". Every decoding failure ends with " at line L column C" for the
// place where reading stopped, in the JSON reader's convention: lines counted from 1, the column
// the number of bytes of that line up to and including the last one read. A failure stands just
// after what offends: a repeated key, a value of the wrong kind (a list or an object as well as a
// scalar), the closing brace of an object that lacks a field, the closing bracket of an array form
// with too few or too many values. The text is first checked by the JSON reader, so syntax errors
// keep its texts. Fields of kind json::Value are taken as the reader builds them.
namespace teroa::record {

namespace text_detail {

// Walks text that the JSON reader has accepted.
class Cursor {
public:
    explicit Cursor(std::string_view text) : s_(text) {}

    // After `consumed` bytes.
    std::string at(std::size_t consumed) const {
        consumed = std::min(consumed, s_.size());
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t k = 0; k < consumed; ++k)
            if (s_[k] == '\n') {
                ++line;
                line_start = k + 1;
            }
        return " at line " + std::to_string(line) + " column " + std::to_string(consumed - line_start);
    }
    Failure here(const std::string& what) const { return fail(what + at(i_)); }
    Failure after(const std::string& what, std::size_t consumed) const { return fail(what + at(consumed)); }

    void skip_white_space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r'))
            ++i_;
    }
    bool at_end() const { return i_ >= s_.size(); }
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void advance() { ++i_; }
    std::size_t consumed() const { return i_; }

    // Consumes one value and returns its text.
    std::string_view take_value() {
        const std::size_t start = i_;
        const char c = peek();
        if (c == '"') {
            skip_string();
        } else if (c == '{' || c == '[') {
            int depth = 0;
            do {
                const char d = peek();
                if (d == '"') {
                    skip_string();
                    continue;
                }
                if (d == '{' || d == '[') ++depth;
                if (d == '}' || d == ']') --depth;
                ++i_;
            } while (depth > 0 && i_ < s_.size());
        } else {
            while (i_ < s_.size() && std::string_view(",}] \t\n\r").find(s_[i_]) == std::string_view::npos)
                ++i_;
        }
        return s_.substr(start, i_ - start);
    }

private:
    void skip_string() {
        ++i_;
        while (i_ < s_.size() && s_[i_] != '"')
            i_ += s_[i_] == '\\' ? 2 : 1;
        ++i_;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

template <class T>
Result<T> decode_at(Cursor& cursor);

// The value at the cursor into the record's member named by field `f`.
template <class R, class F>
Status decode_member(Cursor& cursor, R& record, const F& f) {
    using M = std::remove_cvref_t<decltype(record.*(f.member))>;
    TEROA_TRY(record.*(f.member), decode_at<M>(cursor));
    return ok_status();
}

// A scalar where a value of kind T was expected: decoded by the tree rules, positioned after it.
// A list or an object where a scalar belongs is refused from its first character; it is only
// skipped, never built, so that the failure stands after it like every other.
template <class T>
Result<T> decode_scalar(Cursor& cursor) {
    if (cursor.peek() == '[' || cursor.peek() == '{') {
        const std::string kind = cursor.peek() == '[' ? "sequence" : "map";
        (void)cursor.take_value();
        return cursor.here("invalid type: " + kind + ", expected " + expected_description<T>());
    }
    Result<json::Value> token = json::parse(cursor.take_value());
    if (!token.ok()) return cursor.here(token.error());
    Result<T> decoded = decode<T>(*token);
    if (!decoded.ok()) return cursor.here(decoded.error());
    return decoded;
}

template <class T>
Result<T> decode_list(Cursor& cursor) {
    if (cursor.peek() != '[') return decode_scalar<T>(cursor);
    cursor.advance();
    T out;
    bool first = true;
    for (;;) {
        cursor.skip_white_space();
        if (cursor.peek() == ']') break;
        if (!first) {
            cursor.advance();  // ','
            cursor.skip_white_space();
        }
        first = false;
        TEROA_TRY(typename T::value_type item, decode_at<typename T::value_type>(cursor));
        out.push_back(std::move(item));
    }
    cursor.advance();
    return out;
}

template <class R>
Result<R> decode_object(Cursor& cursor) {
    constexpr auto fields = R::fields();
    constexpr std::size_t n = std::tuple_size_v<decltype(fields)>;
    R record{};
    std::array<bool, n> seen{};
    cursor.advance();  // '{'
    bool first = true;
    for (;;) {
        cursor.skip_white_space();
        if (cursor.peek() == '}') break;
        if (!first) {
            cursor.advance();  // ','
            cursor.skip_white_space();
        }
        first = false;
        Result<json::Value> key_token = json::parse(cursor.take_value());
        if (!key_token.ok()) return cursor.here(key_token.error());
        const std::string key = *key_token->as_string();
        const std::size_t key_end = cursor.consumed();
        cursor.skip_white_space();
        Status status;
        bool matched = false;
        std::size_t index = 0;
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        const std::size_t this_index = index++;
                        if (matched || f.key != key) return;
                        matched = true;
                        if (seen[this_index]) {
                            status = cursor.after("duplicate field `" + key + "`", key_end);
                            return;
                        }
                        seen[this_index] = true;
                        cursor.advance();  // ':'
                        cursor.skip_white_space();
                        status = decode_member(cursor, record, f);
                    }(),
                    ...);
            },
            fields);
        TEROA_CHECK(status);
        if (!matched) {
            cursor.advance();  // ':'
            cursor.skip_white_space();
            (void)cursor.take_value();
        }
    }
    cursor.advance();  // '}'
    Status missing;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    const std::size_t this_index = index++;
                    using M = std::remove_cvref_t<decltype(record.*(f.member))>;
                    if (!missing.ok() || seen[this_index] || f.defaulted || is_optional<M>::value) return;
                    missing = cursor.here("missing field `" + std::string(f.key) + "`");
                }(),
                ...);
        },
        fields);
    TEROA_CHECK(missing);
    return record;
}

template <class R>
Result<R> decode_array_form(Cursor& cursor) {
    constexpr auto fields = R::fields();
    R record{};
    cursor.advance();  // '['
    Status status;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    const std::size_t this_index = index++;
                    if (!status.ok()) return;
                    cursor.skip_white_space();
                    if (cursor.peek() == ']') {
                        if (f.defaulted) return;
                        cursor.advance();
                        status = cursor.here("invalid length " + std::to_string(this_index) + ", expected " +
                                             detail::array_description<R>());
                        return;
                    }
                    if (this_index > 0) {
                        cursor.advance();  // ','
                        cursor.skip_white_space();
                    }
                    status = decode_member(cursor, record, f);
                }(),
                ...);
        },
        fields);
    TEROA_CHECK(status);
    std::size_t count = std::tuple_size_v<decltype(fields)>;
    cursor.skip_white_space();
    if (cursor.peek() != ']') {
        // Values beyond the fields, skipped to count them.
        while (cursor.peek() == ',') {
            cursor.advance();
            cursor.skip_white_space();
            (void)cursor.take_value();
            ++count;
            cursor.skip_white_space();
        }
        cursor.advance();  // ']'
        return cursor.here("invalid length " + std::to_string(count) + ", expected fewer elements in array");
    }
    cursor.advance();  // ']'
    return record;
}

template <class T>
Result<T> decode_at(Cursor& cursor) {
    cursor.skip_white_space();
    if constexpr (is_optional<T>::value) {
        if (cursor.peek() == 'n') {
            (void)cursor.take_value();
            return T{};
        }
        TEROA_TRY(typename T::value_type inner, decode_at<typename T::value_type>(cursor));
        return T{std::move(inner)};
    } else if constexpr (std::is_same_v<T, json::Value>) {
        Result<json::Value> token = json::parse(cursor.take_value());
        if (!token.ok()) return cursor.here(token.error());
        return token;
    } else if constexpr (is_vector<T>::value) {
        return decode_list<T>(cursor);
    } else if constexpr (Record<T>) {
        if (cursor.peek() == '{') return decode_object<T>(cursor);
        if (cursor.peek() == '[') return decode_array_form<T>(cursor);
        return decode_scalar<T>(cursor);
    } else {
        return decode_scalar<T>(cursor);
    }
}

}  // namespace text_detail

// One JSON text (white space around it allowed) decoded as T.
template <class T>
Result<T> decode_text(std::string_view text) {
    Result<json::Value> checked = json::parse(text);
    if (!checked.ok()) return checked.failure();
    text_detail::Cursor cursor(text);
    return text_detail::decode_at<T>(cursor);
}

}  // namespace teroa::record
