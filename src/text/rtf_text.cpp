/*
 * Reduces RTF markup to its body text. The bytes are first decoded provisionally to find the
 * declared code page, then decoded again with that page unless a byte-order mark has settled the
 * encoding. A single forward scan follows the braces with a stack of skip flags, collects escaped
 * bytes into runs for decoding, and counts off the fallback characters that follow a Unicode
 * escape. Each of these three states affects what the next character does, so pending bytes are
 * flushed before anything else is written.
 */
#include "text/rtf_text.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "text/extracted_lines.h"
#include "text/text_helpers.h"

namespace teroa::text {
namespace {

// The digit loops stop adding once the value is above this, so the 64-bit accumulator cannot
// overflow: the largest value it reaches is 2147483647 * 10 + 9.
constexpr std::int64_t max_parameter = 2'147'483'647;

// Groups whose whole content is not body text; compared case-sensitively.
constexpr std::array<std::u32string_view, 18> skipped_destinations = {
    U"info",     U"pict",     U"footer",    U"header",    U"object",     U"fonttbl",
    U"footerf",  U"footerl",  U"footerr",   U"headerf",   U"headerl",    U"headerr",
    U"colortbl", U"xmlnstbl", U"datastore", U"themedata", U"nonshppict", U"stylesheet",
};

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// A character that is no hex digit gives -1, which callers test by sign.
int hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

bool has_byte_order_mark(std::string_view bytes) {
    return (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) ||
           (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF");
}

// Holds the state of one scan. The output is moved out at the end and nothing is reset, so each
// text needs its own scanner.
class RtfScanner {
public:
    explicit RtfScanner(Encoding byte_encoding) : byte_encoding_(byte_encoding) {}

    std::string scan(const std::u32string& text) {
        const std::size_t n = text.size();
        std::size_t i = 0;
        while (i < n) {
            const char32_t c = text[i];
            if (c != '\\') {
                // A run of byte escapes is decoded as a whole, because a character may span two of
                // them: \'b0\'a1 is one EUC-KR character. Any other content ends the run and must
                // come after it in the output.
                flush_bytes();
                if (c == '{') {
                    // The new group inherits the skip flag, so everything nested in a skipped
                    // group is skipped too. The closing brace brings back the parent's flag.
                    groups_.push_back(groups_.back());
                } else if (c == '}') {
                    // A surplus closing brace leaves the bottom entry in place, since
                    // groups_.back() must stay valid.
                    if (groups_.size() > 1) groups_.pop_back();
                } else {
                    emit_counted(c);
                }
                ++i;
                continue;
            }
            if (i + 1 >= n) break;  // a lone backslash at the end
            const char32_t d = text[i + 1];
            if (d == '\'') {
                const int high = i + 3 < n ? hex_value(text[i + 2]) : -1;
                const int low = i + 3 < n ? hex_value(text[i + 3]) : -1;
                if (high < 0 || low < 0) {
                    i += 2;  // a truncated escape: what follows is ordinary text
                    continue;
                }
                if (skip_count_ > 0) {
                    --skip_count_;
                } else if (!skipping()) {
                    pending_bytes_.push_back(static_cast<char>(high * 16 + low));
                }
                i += 4;
                continue;
            }
            if (!is_ascii_letter(d)) {
                flush_bytes();
                i += 2;
                control_symbol(d);
                continue;
            }
            i = control_word(text, i + 1);
        }
        flush_bytes();
        return std::move(output_);
    }

private:
    bool skipping() const { return groups_.back(); }

    // A character that a pending Unicode fallback may swallow.
    void emit_counted(char32_t c) {
        // The count is used up before the skip flag is looked at, so characters inside a skipped
        // group also reduce it.
        if (skip_count_ > 0) {
            --skip_count_;
        } else if (!skipping()) {
            unicode::append_utf8(output_, c);
        }
    }

    void control_symbol(char32_t d) {
        switch (d) {
            case '*':
                // Marks the rest of the current group as ignorable, including the groups opened
                // inside it from here on.
                groups_.back() = true;
                break;
            case '\\':
            case '{':
            case '}':
                emit_counted(d);
                break;
            case '-':
            case '_':
                emit_counted('-');
                break;
            case '~':
                emit_counted(' ');
                break;
            default:
                break;
        }
    }

    // Reads the control word starting at `start` (its first letter); returns the next position.
    std::size_t control_word(const std::u32string& text, std::size_t start) {
        const std::size_t n = text.size();
        std::size_t i = start;
        while (i < n && is_ascii_letter(text[i]))
            ++i;
        const std::u32string_view word(text.data() + start, i - start);
        bool negative = false;
        if (i < n && text[i] == '-') {
            negative = true;
            ++i;
        }
        const std::size_t digits_start = i;
        std::int64_t value = 0;
        while (i < n && is_ascii_digit(text[i])) {
            // Further digits are consumed but no longer added, so an oversized number ends up as a
            // word without a parameter and its tail does not leak into the text.
            if (value <= max_parameter) value = value * 10 + static_cast<std::int64_t>(text[i] - '0');
            ++i;
        }
        std::optional<std::int64_t> parameter;
        if (i > digits_start && value <= max_parameter) parameter = negative ? -value : value;
        // One space after a control word is its delimiter and not text; a second space is kept as
        // content.
        if (i < n && text[i] == ' ') ++i;
        // Escaped bytes read before this word must be written before the line break, tab or
        // character that it may add.
        flush_bytes();

        if (std::find(skipped_destinations.begin(), skipped_destinations.end(), word) !=
            skipped_destinations.end()) {
            groups_.back() = true;
            return i;
        }
        if (skipping()) return i;
        if (word == U"par" || word == U"line") {
            output_.push_back('\n');
        } else if (word == U"tab") {
            output_.push_back('\t');
        } else if (word == U"uc" && parameter) {
            fallback_count_ = *parameter < 0 ? 0 : static_cast<std::uint64_t>(*parameter);
        } else if (word == U"u" && parameter) {
            // Parameters are often written as signed 16-bit numbers: -3913 + 65536 = 61623, which
            // is U+F0B7.
            const std::int64_t code = *parameter < 0 ? *parameter + 65536 : *parameter;
            if (code >= 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                unicode::append_utf8(output_, static_cast<char32_t>(code));
                // Assigned rather than added: a new escape replaces whatever was left of the
                // previous count.
                skip_count_ = fallback_count_;
            }
        }
        return i;
    }

    // Needs no check of the skip flag, because bytes are only collected outside skipped groups.
    void flush_bytes() {
        if (pending_bytes_.empty()) return;
        output_ += decode(pending_bytes_, byte_encoding_);
        pending_bytes_.clear();
    }

    std::string output_;
    // One skip flag per open group, above a bottom entry for text outside all braces.
    std::vector<bool> groups_{false};
    std::string pending_bytes_;
    std::uint64_t fallback_count_ = 1;
    std::uint64_t skip_count_ = 0;
    Encoding byte_encoding_;
};

}  // namespace

std::optional<std::int32_t> find_rtf_code_page(std::string_view text) {
    const auto at = text.find("\\ansicpg");
    if (at == std::string_view::npos) return std::nullopt;
    // Steps over the eight characters of "\ansicpg".
    std::size_t i = at + 8;
    std::int64_t value = 0;
    bool any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (value <= max_parameter) value = value * 10 + (text[i] - '0');
        any = true;
        ++i;
    }
    if (!any || value > max_parameter) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<Encoding> encoding_for_code_page(std::int32_t code_page) {
    if (code_page == 949 || code_page == 1361) return Encoding::euc_kr;
    if (code_page == 65001) return Encoding::utf8;
    // Code page 1252 becomes the label "windows-1252"; 932 becomes "windows-932", which has no
    // entry in the label table and gives nothing.
    return encoding_for_label("windows-" + std::to_string(code_page));
}

ExtractedText extract_rtf_text_from_bytes(std::string_view bytes) {
    std::string text = decode_text_bytes(bytes);
    if (!has_byte_order_mark(bytes)) {
        if (const auto code_page = find_rtf_code_page(text)) {
            if (const auto encoding = encoding_for_code_page(*code_page)) {
                // Starts again from the raw bytes, because the lenient first decoding has already
                // replaced what was not valid in it. The cleaning is repeated so that both routes
                // deliver text in the same form.
                text = clean_extracted_text(decode_without_bom(bytes, *encoding));
            }
        }
    }
    std::optional<Encoding> byte_encoding;
    // Looked up in the final text, also for files with a byte-order mark: the mark governs the
    // file's own characters, while byte escapes still follow the code page.
    if (const auto code_page = find_rtf_code_page(text)) byte_encoding = encoding_for_code_page(*code_page);

    // Without a code page, or with one that maps to no encoding, escaped bytes are read as
    // windows-1252.
    RtfScanner scanner(byte_encoding.value_or(Encoding::windows_1252));
    return text_from_lines(scanner.scan(unicode::to_utf32(text)));
}

ExtractedText extract_rtf_text(const std::filesystem::path& path) {
    TEROA_TRY(const std::string bytes, read_source_file(path));
    return extract_rtf_text_from_bytes(bytes);
}

}  // namespace teroa::text
