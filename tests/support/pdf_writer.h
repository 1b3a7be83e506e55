#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Minimal PDF files written byte by byte, for the PDF extractor's tests, fuzz seeds and benchmarks.
namespace teroa::testing {

std::string zlib_compress(std::string_view data, int level = -1);  // -1: zlib's default level

// A zlib stream of `head`, `count` spaces and `tail`, made without holding the spaces in memory.
std::string zlib_compress_padded(std::string_view head, std::size_t count, std::string_view tail);

struct PdfOptions {
    bool flate = false;      // compress the page contents with FlateDecode
    bool valid_xref = true;  // false: the xref table points nowhere and startxref is wrong
};

// One page per content stream, Helvetica text, a correct cross-reference table unless asked.
std::string make_pdf(const std::vector<std::string>& page_contents, PdfOptions options = {});

// A content stream that shows `words` (a PDF literal string's contents) in Helvetica.
std::string text_content(std::string_view words);

}  // namespace teroa::testing
