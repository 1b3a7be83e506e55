#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The fallback for PDFs that the library rejects: the string operands of every stream, found by
// a forward scan of the raw bytes, without the file's structure (xref, objects) or font
// encodings. One line per stream that held any non-blank string. Never fails.
namespace teroa::text {

// What the FlateDecode streams of one scan may inflate to, alone and together (the ZIP reader's
// budget): DEFLATE expands up to about a thousandfold, so a 1 MiB file could otherwise grow to a
// gibibyte. A stream that meets the limit counts with the bytes decoded so far; compressed streams
// after it yield nothing, while uncompressed ones are still scanned.
inline constexpr std::size_t pdf_inflated_size_limit = 64 * 1024 * 1024;

std::string scan_pdf_streams(std::string_view bytes);

}  // namespace teroa::text
