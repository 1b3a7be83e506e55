#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Small pure text functions shared by the extractors and the commands that show their text.
// None of them fails; invalid input degrades to U+FFFD.
namespace teroa::text {

enum class ByteOrder { little_endian, big_endian };

// Bytes of a text file to text: a UTF-16 byte-order mark (FF FE, FE FF) selects UTF-16, a UTF-8
// mark is dropped, everything else is lenient UTF-8. The result passes through
// clean_extracted_text.
std::string decode_text_bytes(std::string_view bytes);

// 16-bit units in the given order; an odd final byte is dropped, unpaired surrogates are U+FFFD.
std::string decode_utf16_text(std::string_view bytes, ByteOrder order);

// NUL to space, CR to LF (so CR LF becomes an empty line), then trimmed.
std::string clean_extracted_text(std::string_view text);

// White-space runs collapsed to one space, then '-', '*', '•' and white space stripped from both
// ends ("- • * item -" gives "item").
std::string normalize_text_piece(std::string_view text);

// The five predefined entities, "&amp;" last, so "&amp;lt;" gives "&lt;". Numeric references stay.
std::string decode_xml_entities(std::string_view text);

// The first n characters (scalar values) when the text is longer; otherwise the text unchanged.
std::string truncate_chars(std::string_view text, std::size_t n);

// Lines (split at LF) through normalize_text_piece, without the empty ones.
std::vector<std::string> normalized_lines(std::string_view text);

// Pieces through normalize_text_piece, without the blank ones.
std::vector<std::string> keep_nonblank_pieces(const std::vector<std::string>& pieces);

}  // namespace teroa::text
