/*
 * Resolves encoding labels and turns encoded bytes into UTF-8. A label lookup yields an Encoding;
 * decode lets a byte-order mark overrule it and removes the mark, then hands the rest to
 * decode_without_bom. That function picks the Unicode decoders, the two-byte EUC-KR decoder, or
 * one shared loop that differs between the Windows encodings only in its table. Bytes that form no
 * character are replaced, so decoding continues past them.
 */
#include "text/text_encoding.h"

#include <array>
#include <utility>

#include "core/unicode.h"
#include "text/whatwg_tables.h"

namespace teroa::text {
namespace {

// One row of the lookup table. The label must be in lower case, because the comparison folds only
// the text being looked up.
struct Label {
    std::string_view label;
    Encoding encoding;
};

// The labels of the standard's table for the encodings we decode.
constexpr Label labels[] = {
    {"unicode-1-1-utf-8", Encoding::utf8},
    {"unicode11utf8", Encoding::utf8},
    {"unicode20utf8", Encoding::utf8},
    {"utf-8", Encoding::utf8},
    {"utf8", Encoding::utf8},
    {"x-unicode20utf8", Encoding::utf8},
    {"unicodefffe", Encoding::utf16be},
    {"utf-16be", Encoding::utf16be},
    {"csunicode", Encoding::utf16le},
    {"iso-10646-ucs-2", Encoding::utf16le},
    {"ucs-2", Encoding::utf16le},
    {"unicode", Encoding::utf16le},
    {"unicodefeff", Encoding::utf16le},
    {"utf-16", Encoding::utf16le},
    {"utf-16le", Encoding::utf16le},
    {"cseuckr", Encoding::euc_kr},
    {"csksc56011987", Encoding::euc_kr},
    {"euc-kr", Encoding::euc_kr},
    {"iso-ir-149", Encoding::euc_kr},
    {"korean", Encoding::euc_kr},
    {"ks_c_5601-1987", Encoding::euc_kr},
    {"ks_c_5601-1989", Encoding::euc_kr},
    {"ksc5601", Encoding::euc_kr},
    {"ksc_5601", Encoding::euc_kr},
    {"windows-949", Encoding::euc_kr},
    {"dos-874", Encoding::windows_874},
    {"iso-8859-11", Encoding::windows_874},
    {"iso8859-11", Encoding::windows_874},
    {"iso885911", Encoding::windows_874},
    {"tis-620", Encoding::windows_874},
    {"windows-874", Encoding::windows_874},
    {"cp1250", Encoding::windows_1250},
    {"windows-1250", Encoding::windows_1250},
    {"x-cp1250", Encoding::windows_1250},
    {"cp1251", Encoding::windows_1251},
    {"windows-1251", Encoding::windows_1251},
    {"x-cp1251", Encoding::windows_1251},
    {"ansi_x3.4-1968", Encoding::windows_1252},
    {"ascii", Encoding::windows_1252},
    {"cp1252", Encoding::windows_1252},
    {"cp819", Encoding::windows_1252},
    {"csisolatin1", Encoding::windows_1252},
    {"ibm819", Encoding::windows_1252},
    {"iso-8859-1", Encoding::windows_1252},
    {"iso-ir-100", Encoding::windows_1252},
    {"iso8859-1", Encoding::windows_1252},
    {"iso88591", Encoding::windows_1252},
    {"iso_8859-1", Encoding::windows_1252},
    {"iso_8859-1:1987", Encoding::windows_1252},
    {"l1", Encoding::windows_1252},
    {"latin1", Encoding::windows_1252},
    {"us-ascii", Encoding::windows_1252},
    {"windows-1252", Encoding::windows_1252},
    {"x-cp1252", Encoding::windows_1252},
    {"cp1253", Encoding::windows_1253},
    {"windows-1253", Encoding::windows_1253},
    {"x-cp1253", Encoding::windows_1253},
    {"cp1254", Encoding::windows_1254},
    {"csisolatin5", Encoding::windows_1254},
    {"iso-8859-9", Encoding::windows_1254},
    {"iso-ir-148", Encoding::windows_1254},
    {"iso8859-9", Encoding::windows_1254},
    {"iso88599", Encoding::windows_1254},
    {"iso_8859-9", Encoding::windows_1254},
    {"iso_8859-9:1989", Encoding::windows_1254},
    {"l5", Encoding::windows_1254},
    {"latin5", Encoding::windows_1254},
    {"windows-1254", Encoding::windows_1254},
    {"x-cp1254", Encoding::windows_1254},
    {"cp1255", Encoding::windows_1255},
    {"windows-1255", Encoding::windows_1255},
    {"x-cp1255", Encoding::windows_1255},
    {"cp1256", Encoding::windows_1256},
    {"windows-1256", Encoding::windows_1256},
    {"x-cp1256", Encoding::windows_1256},
    {"cp1257", Encoding::windows_1257},
    {"windows-1257", Encoding::windows_1257},
    {"x-cp1257", Encoding::windows_1257},
    {"cp1258", Encoding::windows_1258},
    {"windows-1258", Encoding::windows_1258},
    {"x-cp1258", Encoding::windows_1258},
};

// The standard's ASCII white space: tab, line feed, form feed, carriage return, space.
bool is_ascii_white_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Folds only a; b has to be in lower case already. "EUC-KR" matches "euc-kr", but the other way
// round the two would differ. Bytes outside A to Z are compared as they are.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

// Gives null for the encodings that have no 128-entry table, namely the UTF ones and EUC-KR, so
// those must be dispatched before this is called.
const whatwg_tables::SingleByteTable* single_byte_table(Encoding encoding) {
    switch (encoding) {
        case Encoding::windows_874:
            return &whatwg_tables::windows_874;
        case Encoding::windows_1250:
            return &whatwg_tables::windows_1250;
        case Encoding::windows_1251:
            return &whatwg_tables::windows_1251;
        case Encoding::windows_1252:
            return &whatwg_tables::windows_1252;
        case Encoding::windows_1253:
            return &whatwg_tables::windows_1253;
        case Encoding::windows_1254:
            return &whatwg_tables::windows_1254;
        case Encoding::windows_1255:
            return &whatwg_tables::windows_1255;
        case Encoding::windows_1256:
            return &whatwg_tables::windows_1256;
        case Encoding::windows_1257:
            return &whatwg_tables::windows_1257;
        case Encoding::windows_1258:
            return &whatwg_tables::windows_1258;
        default:
            return nullptr;
    }
}

std::string decode_single_byte(std::string_view bytes, const whatwg_tables::SingleByteTable& table) {
    std::string out;
    // Reserves half as much again, since a high byte grows to two or three bytes in UTF-8. It is
    // only an estimate; the string still grows when needed.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char ch : bytes) {
        // char may be signed, so without this conversion a high byte could be negative, pass the
        // ASCII test below and be copied raw into the output.
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
            continue;
        }
        // The table covers only the upper half, so byte 0xE9 reads entry 0xE9 - 0x80 = 105.
        const char16_t code = table[b - 0x80];
        // A zero entry marks a byte with no character assigned; it becomes U+FFFD instead of a NUL
        // in the text.
        unicode::append_utf8(out, code == 0 ? unicode::replacement_character : code);
    }
    return out;
}

// The standard's EUC-KR decoder. A trail byte that forms no character is given back to the stream
// when it is ASCII, so "\x81\x41" is one character and "\xC8\x20" an error and a space.
std::string decode_euc_kr(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Of the non-ASCII bytes only 0x80 and 0xFF end up here. Neither can start a pair, so one
        // byte is consumed and the next is examined afresh.
        if (lead < 0x81 || lead > 0xFE) {
            unicode::append_utf8(out, unicode::replacement_character);
            ++i;
            continue;
        }
        // A lead byte at the very end has no partner: it gives one replacement character, and the
        // check keeps the read of bytes[i + 1] in bounds.
        if (i + 1 >= bytes.size()) {
            unicode::append_utf8(out, unicode::replacement_character);
            break;
        }
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        // Zero stands for "no character", both for a trail byte out of range and for an empty
        // table entry, so one test below handles both.
        char16_t code = 0;
        if (trail >= 0x41 && trail <= 0xFE) {
            // Each lead byte owns a row of 190 entries, one for each trail from 0x41 to 0xFE. The
            // pair B0 A1 reads 47 * 190 + 96 = 9026. The largest index is 125 * 190 + 189 = 23939,
            // so the range checks on lead and trail keep the access inside a table of 23940
            // entries.
            code = whatwg_tables::euc_kr[(lead - 0x81) * 190 + (trail - 0x41)];
        }
        if (code != 0) {
            unicode::append_utf8(out, code);
            i += 2;
            continue;
        }
        unicode::append_utf8(out, unicode::replacement_character);
        // An ASCII trail is left for the next round, so that a broken lead byte cannot swallow a
        // line feed or a markup character. Any other trail is consumed with its lead: C8 FF gives
        // a single U+FFFD.
        i += trail < 0x80 ? 1 : 2;
    }
    return out;
}

}  // namespace

std::optional<Encoding> encoding_for_label(std::string_view label) {
    // Trimming moves only the view and copies nothing. A label of nothing but white space ends up
    // empty, matches no entry and gives nothing.
    while (!label.empty() && is_ascii_white_space(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && is_ascii_white_space(label.back()))
        label.remove_suffix(1);
    for (const Label& entry : labels) {
        // The whole label has to match, not just a prefix, so the order of the entries does not
        // affect the result.
        if (equals_ignoring_ascii_case(label, entry.label)) return entry.encoding;
    }
    return std::nullopt;
}

std::string_view encoding_name(Encoding encoding) {
    switch (encoding) {
        case Encoding::utf8:
            return "UTF-8";
        case Encoding::utf16le:
            return "UTF-16LE";
        case Encoding::utf16be:
            return "UTF-16BE";
        case Encoding::euc_kr:
            return "EUC-KR";
        case Encoding::windows_874:
            return "windows-874";
        case Encoding::windows_1250:
            return "windows-1250";
        case Encoding::windows_1251:
            return "windows-1251";
        case Encoding::windows_1252:
            return "windows-1252";
        case Encoding::windows_1253:
            return "windows-1253";
        case Encoding::windows_1254:
            return "windows-1254";
        case Encoding::windows_1255:
            return "windows-1255";
        case Encoding::windows_1256:
            return "windows-1256";
        case Encoding::windows_1257:
            return "windows-1257";
        case Encoding::windows_1258:
            return "windows-1258";
    }
    // Reached only by a value that is none of the enumerators. As the switch has no default,
    // compiler warnings about unhandled enumerators can point to a new encoding that lacks a name.
    return "";
}

std::string decode(std::string_view bytes, Encoding encoding) {
    // The three marks start with different bytes, so the order of these tests is free. The mark is
    // cut off here because decode_without_bom would turn it into content: EF BB BF 41 gives "A"
    // whatever encoding was passed.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return decode_without_bom(bytes.substr(3), Encoding::utf8);
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
        return decode_without_bom(bytes.substr(2), Encoding::utf16be);
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
        return decode_without_bom(bytes.substr(2), Encoding::utf16le);
    }
    // Without a mark, which includes empty input, the caller's encoding applies.
    return decode_without_bom(bytes, encoding);
}

std::string decode_without_bom(std::string_view bytes, Encoding encoding) {
    switch (encoding) {
        case Encoding::utf8:
            return unicode::decode_utf8_lossy(bytes);
        case Encoding::utf16le:
            return unicode::decode_utf16le_lossy(bytes);
        case Encoding::utf16be:
            return unicode::decode_utf16be_lossy(bytes);
        case Encoding::euc_kr:
            return decode_euc_kr(bytes);
        default:
            // The table pointer is used without a null check. This relies on each encoding not
            // listed above having a case in single_byte_table, so a new enumerator needs an entry
            // there or a case of its own here.
            return decode_single_byte(bytes, *single_byte_table(encoding));
    }
}

}  // namespace teroa::text
