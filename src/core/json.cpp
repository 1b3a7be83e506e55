/*
 * Turns JSON text into Value trees and back, and words values for messages. parse runs one Parser,
 * a recursive descent reader whose methods share a position, a depth budget and one error text;
 * the first failure ends the parse and comes back with its line and column. The writers visit the
 * variant inside a Value and append to one string, compact or indented. Both number writers start
 * from the same shortest digits but lay them out differently, and strings have two forms: JSON
 * escapes for output and a readable quoting for messages.
 */
#include "core/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/unicode.h"

namespace teroa::json {

// Anything but an object acts like an object without keys, so callers test one null pointer for
// both cases. The result points into this value and lasts no longer than the member it refers to.
const Value* Value::find(std::string_view key) const {
    const Object* object = as_object();
    if (object == nullptr) return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &it->second;
}

namespace {

// Both sides must hold a 64-bit integer, signed or unsigned, since std::get throws on any other
// alternative. Equality goes by number, not by storage: 5 held as int64 equals 5 held as uint64.
bool integer_equal(const Value::Data& a, const Value::Data& b) {
    const auto* ai = std::get_if<std::int64_t>(&a);
    const auto* bi = std::get_if<std::int64_t>(&b);
    if (ai != nullptr && bi != nullptr) return *ai == *bi;
    if (ai == nullptr && bi == nullptr) return std::get<std::uint64_t>(a) == std::get<std::uint64_t>(b);
    const std::int64_t signed_value = ai != nullptr ? *ai : *bi;
    const std::uint64_t unsigned_value =
        ai != nullptr ? std::get<std::uint64_t>(b) : std::get<std::uint64_t>(a);
    // The sign test must come before the cast: -1 cast to uint64 is 18446744073709551615 and would
    // match that number.
    return signed_value >= 0 && static_cast<std::uint64_t>(signed_value) == unsigned_value;
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
    // Integers need their own path because variants first compare which alternative they hold, so
    // one number stored signed and unsigned would differ. By the same rule 1 and 1.0 are unequal.
    if (a.is_integer() && b.is_integer()) return integer_equal(a.data_, b.data_);
    return a.data_ == b.data_;
}

namespace {

// Bounds the recursion, and with it the stack, on deeply nested input. enter refuses when the
// count reaches zero, so 127 nested brackets pass and the 128th fails.
constexpr int max_depth = 128;

// Methods that return bool report failure as false with the text already in error_, and
// parse_value writes its out parameter only on success. i_ is the next unread byte and never
// passes the end of s_; peek may be called only when at_end is false.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Result<Value> parse_document() {
        Value value;
        if (!parse_value(value)) return fail(error_);
        skip_white_space();
        // A text holds one document: `1 2` fails here at the 2, and so does `1x`, because
        // parse_number stops at the first byte it cannot use. White space at the end is fine.
        if (i_ < s_.size()) return peek_error("trailing characters");
        return value;
    }

private:
    // Positions follow the usual convention of JSON readers: the line is counted from 1, the
    // column is the number of bytes of that line up to and including the offending one.
    std::string at(std::size_t index) const {
        std::size_t line = 1;
        std::size_t start_of_line = 0;
        for (std::size_t k = 0; k < index; ++k) {
            if (s_[k] == '\n') {
                ++line;
                start_of_line = k + 1;
            }
        }
        return " at line " + std::to_string(line) + " column " + std::to_string(index - start_of_line);
    }

    // An error at the last consumed byte.
    Failure error(const char* what) {
        error_ = std::string(what) + at(i_);
        return Failure{error_};
    }
    // An error at the byte about to be read.
    Failure peek_error(const char* what) {
        // Counts the unread byte as if it were read, but the clamp keeps the position on the last
        // byte once the input has ended: a lone `[` fails at column 1.
        error_ = std::string(what) + at(std::min(s_.size(), i_ + 1));
        return Failure{error_};
    }
    // Lets a caller record the error and return false in one expression; each parse method passes
    // that false straight up.
    bool set(Failure f) {
        error_ = std::move(f.text);
        return false;
    }

    void skip_white_space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r'))
            ++i_;
    }
    bool at_end() const { return i_ >= s_.size(); }
    char peek() const { return s_[i_]; }

    bool parse_value(Value& out) {
        skip_white_space();
        if (at_end()) return set(peek_error("EOF while parsing a value"));
        switch (peek()) {
            case 'n':
                return parse_literal("null", out, Value(nullptr));
            case 't':
                return parse_literal("true", out, Value(true));
            case 'f':
                return parse_literal("false", out, Value(false));
            case '"': {
                // The opening quote is consumed here because parse_string starts at the first byte
                // of the content. parse_object does the same for keys.
                ++i_;
                std::string text;
                if (!parse_string(text)) return false;
                out = Value(std::move(text));
                return true;
            }
            case '[':
                return parse_array(out);
            case '{':
                return parse_object(out);
            default:
                // JSON numbers start with a minus or a digit, so `+1` and `.5` end in the
                // "expected value" error.
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parse_number(out);
                return set(peek_error("expected value"));
        }
    }

    bool parse_literal(const char* word, Value& out, Value value) {
        // parse_value has already matched the first letter. Later bytes are consumed before they
        // are compared, so `nul!` fails at column 4, the wrong byte itself.
        ++i_;
        for (const char* p = word + 1; *p != '\0'; ++p) {
            if (at_end()) return set(error("EOF while parsing a value"));
            const char c = s_[i_++];
            if (c != *p) return set(error("expected ident"));
        }
        out = std::move(value);
        return true;
    }

    // Checks the grammar by hand while adding up the digits, then picks the storage: unsigned for
    // whole numbers from zero up, signed for negative ones, LargeInteger for those that do not
    // fit, and double for a fraction or exponent, so `1.0` and `1e2` are doubles.
    bool parse_number(Value& out) {
        const std::size_t start = i_;
        const bool negative = peek() == '-';
        if (negative) ++i_;
        if (at_end()) return set(error("invalid number"));
        const char first = s_[i_++];
        if (first < '0' || first > '9') return set(error("invalid number"));
        bool integral = true;
        bool overflow = false;
        std::uint64_t significand = static_cast<std::uint64_t>(first - '0');
        if (first == '0') {
            // A leading zero must stand alone before the point: `01` is refused at the 1, while
            // `0.1` goes on to the fraction.
            if (!at_end() && peek() >= '0' && peek() <= '9') return set(peek_error("invalid number"));
        } else {
            while (!at_end() && peek() >= '0' && peek() <= '9') {
                const auto digit = static_cast<std::uint64_t>(peek() - '0');
                // Tested before multiplying, as unsigned arithmetic wraps silently. With digit 5
                // the limit is 1844674407370955161, so 18446744073709551615 still fits; with digit
                // 6 the limit drops by one and the same prefix overflows. The loop runs on
                // regardless, to consume the remaining digits.
                if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
                significand = significand * 10 + digit;
                ++i_;
            }
        }
        if (!at_end() && peek() == '.') {
            integral = false;
            ++i_;
            std::size_t digits = 0;
            while (!at_end() && peek() >= '0' && peek() <= '9') {
                ++i_;
                ++digits;
            }
            if (digits == 0) {
                if (at_end()) return set(peek_error("EOF while parsing a value"));
                return set(peek_error("invalid number"));
            }
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            ++i_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
            if (at_end()) return set(error("invalid number"));
            const char c = s_[i_++];
            if (c < '0' || c > '9') return set(error("invalid number"));
            while (!at_end() && peek() >= '0' && peek() <= '9')
                ++i_;
        }
        if (integral && !overflow) {
            if (!negative) {
                out = Value(significand);
                return true;
            }
            // "-0" is kept as a negative zero double, as JSON readers commonly do.
            if (significand != 0 &&
                significand <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
                // The lowest int64 has a magnitude one above the highest, hence the `+ 1` in the
                // test. Subtracting as unsigned avoids negating a signed value with no positive
                // counterpart: 9223372036854775808 becomes -9223372036854775808.
                out = Value(static_cast<std::int64_t>(0 - significand));
                return true;
            }
        }
        // strtod needs a terminating zero byte, which a view does not promise, so the literal is
        // copied. The copy also supplies the exact digits of a LargeInteger.
        std::string literal(s_.substr(start, i_ - start));
        char* end = nullptr;
        errno = 0;
        const double number = std::strtod(literal.c_str(), &end);
        // `1e999` becomes infinity and is refused, as is a whole number too long for a double. A
        // tiny number such as `1e-999` rounds to zero and passes.
        if (std::isinf(number)) return set(error("number out of range"));
        // "-0" stays a double; any other whole number got here because no 64-bit integer holds it.
        if (integral && (overflow || significand != 0)) {
            // The text is kept beside the rounded double, so 18446744073709551616 is written back
            // digit for digit.
            out = Value(LargeInteger{std::move(literal), number});
            return true;
        }
        out = Value(number);
        return true;
    }

    bool parse_hex4(std::uint16_t& out) {
        // With fewer than four bytes left, the position moves to the end so that the error names
        // the last byte.
        if (i_ + 4 > s_.size()) {
            i_ = s_.size();
            return set(error("EOF while parsing a string"));
        }
        std::uint16_t value = 0;
        bool valid = true;
        // All four bytes are read even after a bad one, so an invalid escape is reported at its
        // fourth byte.
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_ + static_cast<std::size_t>(k)];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) valid = false;
            value = static_cast<std::uint16_t>(value * 16 + (digit < 0 ? 0 : digit));
        }
        i_ += 4;
        if (!valid) return set(error("invalid escape"));
        out = value;
        return true;
    }

    bool parse_unicode_escape(std::string& out) {
        std::uint16_t first = 0;
        if (!parse_hex4(first)) return false;
        // A low surrogate cannot come first, and a high one must be followed at once by an escaped
        // low one. Either alone is no character and has no valid UTF-8 form.
        if (first >= 0xDC00 && first <= 0xDFFF) return set(error("lone leading surrogate in hex escape"));
        if (first < 0xD800 || first > 0xDBFF) {
            unicode::append_utf8(out, first);
            return true;
        }
        if (at_end()) return set(error("EOF while parsing a string"));
        if (peek() != '\\') {
            ++i_;
            return set(error("unexpected end of hex escape"));
        }
        ++i_;
        if (at_end()) return set(error("EOF while parsing a string"));
        if (peek() != 'u') {
            ++i_;
            return set(error("unexpected end of hex escape"));
        }
        ++i_;
        std::uint16_t second = 0;
        if (!parse_hex4(second)) return false;
        if (second < 0xDC00 || second > 0xDFFF) return set(error("lone leading surrogate in hex escape"));
        // Each half carries ten bits above 0x10000: for D83D and DE00 this is 0x10000 + 0xF400 +
        // 0x200 = 0x1F600.
        unicode::append_utf8(out,
                             0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (second - 0xDC00));
        return true;
    }

    // Copies runs of plain bytes whole and handles one escape between runs. It starts after the
    // opening quote and consumes the closing one; on failure, out may hold part of the text.
    bool parse_string(std::string& out) {
        while (true) {
            const std::size_t run_start = i_;
            // The unsigned cast matters where char is signed: bytes from 0x80 up would be
            // negative, hence below 0x20, and would count as control characters.
            while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\\' &&
                   static_cast<unsigned char>(s_[i_]) >= 0x20)
                ++i_;
            const std::string_view run = s_.substr(run_start, i_ - run_start);
            // A run ends at an ASCII byte or the end of input, and ASCII bytes never occur inside
            // a multi-byte sequence, so no valid character is split by this check. It comes before
            // the end test, so a sequence cut short by the end is reported as invalid.
            if (!unicode::is_valid_utf8(run)) return set(error("invalid unicode code point"));
            out.append(run);
            if (at_end()) return set(error("EOF while parsing a string"));
            const char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\')
                return set(error("control character (\\u0000-\\u001F) found while parsing a string"));
            if (at_end()) return set(error("EOF while parsing a string"));
            const char e = s_[i_++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u':
                    if (!parse_unicode_escape(out)) return false;
                    break;
                default:
                    return set(error("invalid escape"));
            }
        }
    }

    bool enter() {
        // Called with the bracket still unread, so the error points at it. The callers give the
        // level back on closing; after a failure the parse is over and nothing needs restoring.
        if (--remaining_depth_ == 0) return set(peek_error("recursion limit exceeded"));
        return true;
    }

    // Steps to the next element of a list or object, past its separator; `done` when the
    // closing bracket was read instead.
    bool next_element(char close, bool& first, bool& done, const char* eof_text, const char* expected_text) {
        skip_white_space();
        if (at_end()) return set(peek_error(eof_text));
        if (peek() == close) {
            ++i_;
            done = true;
            return true;
        }
        // Every element but the first needs a separator before it. A closing bracket right after
        // the comma is caught here, since `[1,]` would otherwise get the vaguer "expected value"
        // from parse_value.
        if (!first) {
            if (peek() != ',') return set(peek_error(expected_text));
            ++i_;
            skip_white_space();
            if (at_end()) return set(peek_error("EOF while parsing a value"));
            if (peek() == close) return set(peek_error("trailing comma"));
        }
        first = false;
        return true;
    }

    bool parse_array(Value& out) {
        if (!enter()) return false;
        ++i_;
        Array items;
        bool first = true;
        while (true) {
            bool done = false;
            if (!next_element(']', first, done, "EOF while parsing a list", "expected `,` or `]`"))
                return false;
            if (done) break;
            Value item;
            if (!parse_value(item)) return false;
            items.push_back(std::move(item));
        }
        ++remaining_depth_;
        out = Value(std::move(items));
        return true;
    }

    bool parse_object(Value& out) {
        if (!enter()) return false;
        ++i_;
        Object members;
        bool first = true;
        while (true) {
            bool done = false;
            if (!next_element('}', first, done, "EOF while parsing an object", "expected `,` or `}`"))
                return false;
            if (done) break;
            // next_element has skipped white space and left a byte to read, so peek needs no end
            // test here.
            if (peek() != '"') return set(peek_error("key must be a string"));
            ++i_;
            std::string key;
            if (!parse_string(key)) return false;
            skip_white_space();
            if (at_end()) return set(peek_error("EOF while parsing an object"));
            if (peek() != ':') return set(peek_error("expected `:`"));
            ++i_;
            Value value;
            if (!parse_value(value)) return false;
            // A repeated key replaces the earlier value: `{"a":1,"a":2}` gives 2 for a.
            members.insert_or_assign(std::move(key), std::move(value));
        }
        ++remaining_depth_;
        out = Value(std::move(members));
        return true;
    }

    // Borrowed, so the text must outlive the parser. Parsed strings are copies and do not depend
    // on it.
    std::string_view s_;
    std::size_t i_ = 0;
    int remaining_depth_ = max_depth;
    std::string error_;
};

// Shortest round-trip digits of a finite, non-zero double and the decimal exponent of its last
// digit: value = digits x 10^exponent.
void shortest_digits(double number, std::string& digits, int& exponent) {
    // Without a precision, to_chars gives the fewest digits that read back as the same double: at
    // most 17, plus a point and an exponent such as e-308, which fit easily.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(number), std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    digits.clear();
    for (char c : text.substr(0, e))
        if (c != '.') digits.push_back(c);
    const int scientific_exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    // Moves the point from after the first digit to after the last. 0.00125 prints as 1.25e-03,
    // giving digits 125 and -3 - 3 + 1 = -5, and 125 x 10^-5 is the number again.
    exponent = scientific_exponent - static_cast<int>(digits.size()) + 1;
}

// indent is the level of the line on which the value starts; its elements go one level deeper, at
// two spaces each. Compact output ignores it.
void write_value(std::string& out, const Value& value, int indent, bool pretty) {
    const auto newline = [&](int level) {
        out.push_back('\n');
        out.append(static_cast<std::size_t>(level) * 2, ' ');
    };
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
                out += std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                write_f64(out, v);
            } else if constexpr (std::is_same_v<T, LargeInteger>) {
                out += v.digits;
            } else if constexpr (std::is_same_v<T, std::string>) {
                write_string(out, v);
            } else if constexpr (std::is_same_v<T, Array>) {
                out.push_back('[');
                for (std::size_t k = 0; k < v.size(); ++k) {
                    if (k > 0) out.push_back(',');
                    if (pretty) newline(indent + 1);
                    write_value(out, v[k], indent + 1, pretty);
                }
                // An empty list stays `[]` even in pretty output, as no element has started a new
                // line; objects follow the same rule.
                if (pretty && !v.empty()) newline(indent);
                out.push_back(']');
            } else {
                out.push_back('{');
                bool first = true;
                for (const auto& [key, member] : v) {
                    if (!first) out.push_back(',');
                    first = false;
                    if (pretty) newline(indent + 1);
                    write_string(out, key);
                    out += pretty ? ": " : ":";
                    write_value(out, member, indent + 1, pretty);
                }
                if (pretty && !v.empty()) newline(indent);
                out.push_back('}');
            }
        },
        value.data());
}

// Plain decimal notation of the shortest digits, never an exponent, with ".0" added when there is
// no fraction: the form used when a found number is described in a decoding text.
std::string describe_f64(double number) {
    // NaN and infinity must be dealt with before shortest_digits, which looks for an exponent that
    // their text lacks.
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
    std::string out = std::signbit(number) ? "-" : "";
    if (number == 0) return out + "0.0";
    std::string digits;
    int exponent = 0;
    shortest_digits(number, digits, exponent);
    const int point = static_cast<int>(digits.size()) + exponent;  // digits before the decimal point
    // The point falls after, inside or before the digits. 1e20 gets twenty zeros, 12.5 splits 125
    // after two digits, and 0.00125 has digits 125 and point -2, so two zeros go in front.
    if (exponent >= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent), '0');
        out += ".0";
    } else if (point > 0) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    }
    return out;
}

}  // namespace

Result<Value> parse(std::string_view text) { return Parser(text).parse_document(); }

std::string write(const Value& value) {
    std::string out;
    write_value(out, value, 0, false);
    return out;
}

std::string write_pretty(const Value& value) {
    std::string out;
    write_value(out, value, 0, true);
    return out;
}

// Works on bytes and passes those from 0x80 up through unchanged, so the output is valid UTF-8
// only if the text is.
void write_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

void write_f64(std::string& out, double number) {
    // JSON has no notation for NaN or infinity, so these read back as null and not as numbers.
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    if (std::signbit(number)) out.push_back('-');
    // The sign is already written, so negative zero gives -0.0. The fraction makes the parser read
    // a double again.
    if (number == 0) {
        out += "0.0";
        return;
    }
    std::string digits;
    int exponent = 0;
    shortest_digits(number, digits, exponent);
    const int length = static_cast<int>(digits.size());
    const int point = length + exponent;
    // The added ".0" keeps a whole double from reading back as an integer. Up to 16 digits may
    // stand before the point: 1e15 has point 16 and is written 1000000000000000.0, while 1e16 has
    // point 17 and falls through to the exponent form.
    if (exponent >= 0 && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        // At most four zeros follow the point: 0.00001 has point -4 and stays plain, 0.000001 has
        // point -5 and becomes 1e-6.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits.substr(0, 1);
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        // One digit stands before the point, so the exponent is one less than point. 1.25e-7 has
        // digits 125 and exponent -9, so point is -6 and -7 is written.
        out += std::to_string(point - 1);
    }
}

// Lists and objects give only their kind, whatever they contain, while strings are quoted in full.
// A double is always shown with a fraction, which tells 1.0 from the integer 1.
std::string describe(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "boolean `true`" : "boolean `false`";
            } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
                return "integer `" + std::to_string(v) + "`";
            } else if constexpr (std::is_same_v<T, double>) {
                return "floating point `" + describe_f64(v) + "`";
            } else if constexpr (std::is_same_v<T, LargeInteger>) {
                return "integer `" + v.digits + "`";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return "string " + debug_quote(v);
            } else if constexpr (std::is_same_v<T, Array>) {
                return "sequence";
            } else {
                return "map";
            }
        },
        value.data());
}

std::string debug_quote(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        // next_char moves pos past the character it returns. Going by characters is what lets the
        // test below see U+200B, which takes three bytes in UTF-8.
        const char32_t c = unicode::next_char(text, pos);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (unicode::is_control(c) || c == 0x200B || c == 0xFEFF || (c >= 0x2028 && c <= 0x2029)) {
                    // Characters a reader could not see are spelled out as \u{...}.
                    out += "\\u{";
                    std::string digits;
                    for (char32_t v = c; v > 0 || digits.empty(); v >>= 4)
                        digits.insert(digits.begin(), hex[v & 0xF]);
                    out += digits;
                    out += '}';
                } else {
                    unicode::append_utf8(out, c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace teroa::json
