/*
 * Builds small PDF files in memory and compresses data with zlib. make_pdf() first collects the
 * object bodies in a list, then writes them out while noting the byte offset of each, and ends
 * with the cross-reference table and trailer made from those offsets. Page contents usually come
 * from text_content() and pass through zlib_compress() when flate is set. The padded variant
 * streams its input in chunks instead of building it whole.
 */
#include "support/pdf_writer.h"

#include <zlib.h>

namespace teroa::testing {

std::string zlib_compress(std::string_view data, int level) {
    // compressBound() gives the worst-case size, so the output always fits; compress2() then
    // replaces it with the real size for the resize.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

std::string zlib_compress_padded(std::string_view head, std::size_t count, std::string_view tail) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    const std::string spaces(1 << 20, ' ');
    std::string out;
    std::string buffer(1 << 16, '\0');
    auto feed = [&](std::string_view data, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        // A completely filled buffer means deflate may have more to give, so it is called again;
        // leftover room means this input is used up.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    // With a count of 2500000, two full chunks of 1048576 go out here and the remaining 402848
    // spaces below.
    for (; count > spaces.size(); count -= spaces.size())
        feed(spaces, Z_NO_FLUSH);
    feed(std::string_view(spaces).substr(0, count), Z_NO_FLUSH);
    feed(tail, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

std::string make_pdf(const std::vector<std::string>& page_contents, PdfOptions options) {
    std::vector<std::string> objects;
    std::string kids;
    const std::size_t pages = page_contents.size();
    // 1 catalog, 2 page tree, 3 font, then a page and its contents per page.
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    // Page i is object 4 + 2i and its contents 5 + 2i, so two pages give 4 and 6 here. The order
    // of the push_back calls must match these numbers.
    for (std::size_t i = 0; i < pages; ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t i = 0; i < pages; ++i) {
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents " +
            std::to_string(5 + 2 * i) + " 0 R >>");
        const std::string data = options.flate ? zlib_compress(page_contents[i]) : page_contents[i];
        objects.push_back("<< /Length " + std::to_string(data.size()) +
                          (options.flate ? " /Filter /FlateDecode" : "") + " >>\nstream\n" + data +
                          "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the "1 0 obj" line itself.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The count includes the free entry 0 in front of the real objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        std::string number = std::to_string(options.valid_xref ? offset : offset + 7777);
        // Each entry must be exactly 20 bytes, hence the padding to ten digits: the first object,
        // at offset 15, becomes "0000000015 00000 n ", or 7792 when the table is to be wrong.
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(options.valid_xref ? xref : xref + 12345) + "\n%%EOF\n";
    return pdf;
}

std::string text_content(std::string_view words) {
    // The words go in unescaped, so backslashes and unbalanced parentheses must arrive already
    // escaped.
    return "BT /F1 24 Tf 72 700 Td (" + std::string(words) + ") Tj ET";
}

}  // namespace teroa::testing
