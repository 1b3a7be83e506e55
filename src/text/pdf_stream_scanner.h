#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The fallback for PDFs that the library rejects: the string operands of every stream, found by
// a forward scan of the raw bytes, without the file's structure (xref, objects) or font
// encodings. One line per stream that held any non-blank string. Never fails.
namespace teroa::text {

// No FlateDecode stream inflates past this (as for ZIP members), so a small file cannot expand
// into gigabytes; a longer stream counts with its first bytes.
inline constexpr std::size_t pdf_stream_inflated_size_limit = 64 * 1024 * 1024;

std::string scan_pdf_streams(std::string_view bytes);

}  // namespace teroa::text
