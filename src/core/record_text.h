#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/json.h"
#include "core/record.h"
#include "core/result.h"

// Records decoded straight from JSON text rather than from a tree, for the readers that must refuse
// a field given twice (a tree keeps only the later value). The rules and texts are those of
// record::decode; members are visited in the order of the text, a field key that comes again fails
// with "duplicate field `{}`", and every decoding failure ends with " at line L column C" for the
// character where reading stopped (lines and columns counted from 1). Fields of kind json::Value
// are taken as the JSON reader builds them.
namespace teroa::record {

namespace text_detail {

// Walks text that the JSON reader has already accepted, so only positions are looked for here.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    void skip_white_space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    std::size_t pos() const { return pos_; }
    void advance() { ++pos_; }

    // Skips one value; returns the index of its last character.
    std::size_t skip_value() {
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
                ++pos_;
            } while (depth > 0 && pos_ < text_.size());
        } else {
            while (pos_ < text_.size() &&
                   std::string_view(",}] \t\n\r").find(text_[pos_]) == std::string_view::npos)
                ++pos_;
        }
        return pos_ - 1;
    }

    // Past the ',' after a member or element, if there is one.
    void skip_separator() {
        skip_white_space();
        if (peek() == ',') {
            advance();
            skip_white_space();
        }
    }

    std::string_view slice(std::size_t from, std::size_t last) const {
        return text_.substr(from, last - from + 1);
    }

    Failure failure_at(const std::string& what, std::size_t index) const {
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        return fail(what + " at line " + std::to_string(line) + " column " +
                    std::to_string(index - line_start + 1));
    }

private:
    void skip_string() {
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"')
            pos_ += text_[pos_] == '\\' ? 2 : 1;
        ++pos_;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

template <class T>
Status decode_value(Cursor& cursor, T& out);

// The value from `start` to `last` through the tree decoder.
template <class T>
Status decode_slice(const Cursor& cursor, std::size_t start, std::size_t last, T& out) {
    Result<json::Value> tree = json::parse(cursor.slice(start, last));
    if (!tree.ok()) return cursor.failure_at(tree.error(), last);
    Result<T> decoded = decode<T>(*tree);
    if (!decoded.ok()) return cursor.failure_at(decoded.error(), last);
    out = std::move(decoded).value();
    return ok_status();
}

// The next value through the tree decoder: scalars, json::Value, and the type faults of the other
// kinds.
template <class T>
Status decode_through_tree(Cursor& cursor, T& out) {
    const std::size_t start = cursor.pos();
    const std::size_t last = cursor.skip_value();
    return decode_slice(cursor, start, last, out);
}

template <class R>
Status decode_record_object(Cursor& cursor, R& record) {
    constexpr auto fields = R::fields();
    constexpr std::size_t n = std::tuple_size_v<decltype(fields)>;
    std::array<bool, n> seen{};
    cursor.advance();  // '{'
    cursor.skip_white_space();
    while (cursor.peek() != '}') {
        const std::size_t key_start = cursor.pos();
        const std::size_t key_last = cursor.skip_value();
        std::string key;
        TEROA_CHECK(decode_slice(cursor, key_start, key_last, key));
        cursor.skip_white_space();
        cursor.advance();  // ':'
        cursor.skip_white_space();
        bool named = false;
        Status status;
        std::size_t index = 0;
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        const std::size_t this_index = index++;
                        if (named || f.key != key) return;
                        named = true;
                        if (seen[this_index]) {
                            status = cursor.failure_at("duplicate field `" + key + "`", key_last);
                            return;
                        }
                        seen[this_index] = true;
                        status = decode_value(cursor, record.*(f.member));
                    }(),
                    ...);
            },
            fields);
        TEROA_CHECK(status);
        if (!named) cursor.skip_value();
        cursor.skip_separator();
    }
    const std::size_t close = cursor.pos();
    cursor.advance();
    Status missing;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    const std::size_t this_index = index++;
                    using M = std::remove_cvref_t<decltype(record.*(f.member))>;
                    if (!missing.ok() || seen[this_index] || f.defaulted || is_optional<M>::value) return;
                    missing = cursor.failure_at("missing field `" + std::string(f.key) + "`", close);
                }(),
                ...);
        },
        fields);
    return missing;
}

template <class R>
Status decode_record_array(Cursor& cursor, R& record) {
    constexpr std::size_t n = std::tuple_size_v<decltype(R::fields())>;
    cursor.advance();  // '['
    cursor.skip_white_space();
    std::size_t count = 0;
    Status status;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if (!status.ok()) return;
                    if (cursor.peek() == ']') {
                        if (!f.defaulted)
                            status = cursor.failure_at("invalid length " + std::to_string(count) +
                                                           ", expected " + detail::array_description<R>(),
                                                       cursor.pos());
                        return;
                    }
                    status = decode_value(cursor, record.*(f.member));
                    ++count;
                    cursor.skip_separator();
                }(),
                ...);
        },
        R::fields());
    TEROA_CHECK(status);
    while (cursor.peek() != ']') {
        cursor.skip_value();
        ++count;
        cursor.skip_separator();
    }
    const std::size_t close = cursor.pos();
    cursor.advance();
    if (count > n)
        return cursor.failure_at(
            "invalid length " + std::to_string(count) + ", expected fewer elements in array", close);
    return ok_status();
}

template <class T>
Status decode_value(Cursor& cursor, T& out) {
    if constexpr (is_optional<T>::value) {
        if (cursor.peek() == 'n') {
            cursor.skip_value();
            out.reset();
            return ok_status();
        }
        typename T::value_type inner{};
        TEROA_CHECK(decode_value(cursor, inner));
        out = std::move(inner);
        return ok_status();
    } else if constexpr (is_vector<T>::value) {
        if (cursor.peek() != '[') return decode_through_tree(cursor, out);
        cursor.advance();
        cursor.skip_white_space();
        out.clear();
        while (cursor.peek() != ']') {
            typename T::value_type item{};
            TEROA_CHECK(decode_value(cursor, item));
            out.push_back(std::move(item));
            cursor.skip_separator();
        }
        cursor.advance();
        return ok_status();
    } else if constexpr (Record<T>) {
        if (cursor.peek() == '{') return decode_record_object(cursor, out);
        if (cursor.peek() == '[') return decode_record_array(cursor, out);
        return decode_through_tree(cursor, out);
    } else {
        return decode_through_tree(cursor, out);
    }
}

}  // namespace text_detail

// Reads exactly one JSON value (the reader's own failures first, with their texts) and decodes it
// into T.
template <class T>
Result<T> decode_text(std::string_view text) {
    Result<json::Value> accepted = json::parse(text);
    if (!accepted.ok()) return accepted.failure();
    text_detail::Cursor cursor(text);
    cursor.skip_white_space();
    T value{};
    TEROA_CHECK(text_detail::decode_value(cursor, value));
    return value;
}

}  // namespace teroa::record
