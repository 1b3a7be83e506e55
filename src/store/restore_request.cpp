#include "store/restore_request.h"

#include <array>
#include <optional>

#include "core/json.h"

namespace teroa::store {
namespace {

constexpr std::array<std::string_view, 3> field_keys = {"backupId", "backupPath", "requestedAt"};

std::string position_suffix(std::string_view text, std::size_t index) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(index - line_start + 1);
}

// Walks text that the JSON reader has already accepted, so only positions are looked for here.
class Walker {
public:
    explicit Walker(std::string_view text) : text_(text) {}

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

    std::string_view slice(std::size_t from, std::size_t last) const {
        return text_.substr(from, last - from + 1);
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

Result<std::string> decode_string(std::string_view value_text) {
    Result<json::Value> value = json::parse(value_text);
    if (!value.ok()) return value.failure();
    return record::decode<std::string>(*value);
}

}  // namespace

std::string write_pending_sqlite_restore(const PendingSqliteRestore& request) {
    std::string out = "{\n";
    const std::array<const std::string*, 3> values = {&request.backup_id, &request.backup_path,
                                                      &request.requested_at};
    for (std::size_t i = 0; i < field_keys.size(); ++i) {
        out += "  ";
        json::write_string(out, field_keys[i]);
        out += ": ";
        json::write_string(out, *values[i]);
        out += i + 1 < field_keys.size() ? ",\n" : "\n";
    }
    out += "}";
    return out;
}

Result<PendingSqliteRestore> read_pending_sqlite_restore(std::string_view bytes) {
    Result<json::Value> parsed = json::parse(bytes);
    if (!parsed.ok()) return parsed.failure();

    std::array<std::optional<std::string>, 3> values;
    Walker walker(bytes);
    walker.skip_white_space();
    const std::size_t start = walker.pos();
    if (walker.peek() == '{') {
        walker.advance();
        walker.skip_white_space();
        while (walker.peek() != '}') {
            const std::size_t key_start = walker.pos();
            const std::size_t key_last = walker.skip_value();
            TEROA_TRY(const std::string key, decode_string(walker.slice(key_start, key_last)));
            walker.skip_white_space();
            walker.advance();  // ':'
            walker.skip_white_space();
            const std::size_t value_start = walker.pos();
            const std::size_t value_last = walker.skip_value();
            for (std::size_t i = 0; i < field_keys.size(); ++i) {
                if (key != field_keys[i]) continue;
                if (values[i].has_value())
                    return fail("duplicate field `" + key + "`" + position_suffix(bytes, key_last));
                Result<std::string> value = decode_string(walker.slice(value_start, value_last));
                if (!value.ok()) return fail(value.error() + position_suffix(bytes, value_last));
                values[i] = std::move(value).value();
            }
            walker.skip_white_space();
            if (walker.peek() == ',') {
                walker.advance();
                walker.skip_white_space();
            }
        }
        for (std::size_t i = 0; i < field_keys.size(); ++i) {
            if (!values[i].has_value())
                return fail("missing field `" + std::string(field_keys[i]) + "`" +
                            position_suffix(bytes, walker.pos()));
        }
    } else if (walker.peek() == '[') {
        walker.advance();
        walker.skip_white_space();
        std::size_t count = 0;
        while (walker.peek() != ']') {
            const std::size_t value_start = walker.pos();
            const std::size_t value_last = walker.skip_value();
            if (count < values.size()) {
                Result<std::string> value = decode_string(walker.slice(value_start, value_last));
                if (!value.ok()) return fail(value.error() + position_suffix(bytes, value_last));
                values[count] = std::move(value).value();
            }
            ++count;
            walker.skip_white_space();
            if (walker.peek() == ',') {
                walker.advance();
                walker.skip_white_space();
            }
        }
        if (count < values.size())
            return fail("invalid length " + std::to_string(count) +
                        ", expected struct PendingSqliteRestore with 3 elements" +
                        position_suffix(bytes, walker.pos()));
        if (count > values.size())
            return fail("invalid length " + std::to_string(count) + ", expected fewer elements in array" +
                        position_suffix(bytes, walker.pos()));
    } else {
        const std::size_t last = walker.skip_value();
        return fail(record::invalid_type(*parsed, "struct PendingSqliteRestore").text +
                    position_suffix(bytes, last < start ? start : last));
    }
    return PendingSqliteRestore{std::move(*values[0]), std::move(*values[1]), std::move(*values[2])};
}

}  // namespace teroa::store
