#pragma once

#include <optional>
#include <string>
#include <string_view>

// The encodings of the WHATWG Encoding Standard that documents here need, with the standard's
// labels and decoders (replacement mode: every malformed sequence becomes U+FFFD).
namespace teroa::text {

enum class Encoding {
    utf8,
    utf16le,
    utf16be,
    euc_kr,
    windows_874,
    windows_1250,
    windows_1251,
    windows_1252,
    windows_1253,
    windows_1254,
    windows_1255,
    windows_1256,
    windows_1257,
    windows_1258,
};

// The standard's "get an encoding": ASCII white space trimmed, ASCII case ignored. Labels of
// encodings outside the list above give nothing.
std::optional<Encoding> encoding_for_label(std::string_view label);

// The standard's name of an encoding ("EUC-KR", "windows-1252", "UTF-16LE").
std::string_view encoding_name(Encoding encoding);

// The standard's "decode": a leading UTF-8, UTF-16LE or UTF-16BE byte-order mark overrides the
// encoding and is dropped.
std::string decode(std::string_view bytes, Encoding encoding);

// The standard's "decode without BOM": the encoding alone, a byte-order mark decoded as content.
std::string decode_without_bom(std::string_view bytes, Encoding encoding);

}  // namespace teroa::text
