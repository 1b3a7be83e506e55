/*
 * Tests PDF text extraction at two levels. extract_pdf_text works on a file: it checks the file
 * and its header, asks a text source, by default the PDF library, and turns to the stream scanner
 * if that source fails. scan_pdf_streams is also called directly on bytes, where its raw output
 * shows a space after each string and a newline after each stream that gave text. extract_pdf_text
 * collapses that white space, so the same content reads "Hello World" there and "Hello World \n"
 * here.
 */
#include "text/pdf_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/pdf_writer.h"
#include "text/pdf_library.h"
#include "text/pdf_stream_scanner.h"
#include "text_test_files.h"

namespace teroa::text {
namespace {

using namespace std::literals;

// Matches the signature of a text source and fails for any path. Its message is distinctive, so a
// test can tell that this error came through and not one from the file checks.
Result<std::string> library_fails(const std::filesystem::path&) { return fail("library says no"); }

std::string outcome(const ExtractedText& result) {
    return result.ok() ? *result : "failure: " + result.error();
}

// Covers plain and compressed content, several pages, whose texts are joined by a space, and a
// cross-reference table with wrong offsets.
TEST(PdfText, LibraryReadsGeneratedDocuments) {
    test::TempDir docs;
    const auto plain = docs.write("plain.pdf", testing::make_pdf({testing::text_content("Hello World")}));
    const auto flate = docs.write(
        "flate.pdf", testing::make_pdf({testing::text_content("Compressed words")}, {.flate = true}));
    const auto pages = docs.write("pages.pdf", testing::make_pdf({testing::text_content("First page"),
                                                                  testing::text_content("Second page")}));
    const auto bad_offsets = docs.write(
        "offsets.pdf", testing::make_pdf({testing::text_content("Repaired")}, {.valid_xref = false}));
    EXPECT_EQ(outcome(extract_pdf_text(plain)), "Hello World");
    EXPECT_EQ(outcome(extract_pdf_text(flate)), "Compressed words");
    EXPECT_EQ(outcome(extract_pdf_text(pages)), "First page Second page");
    EXPECT_EQ(outcome(extract_pdf_text(bad_offsets)), "Repaired");  // the library rebuilds the xref itself
    // extract_pdf_text may fall back on the scanner, so its result does not prove that the library
    // worked. This line asks the library directly.
    EXPECT_TRUE(pdf_library_text(plain).ok());
}

TEST(PdfText, ScannerReadsAFileWhoseXrefIsBroken) {
    test::TempDir docs;
    // No trailer and a garbage xref: the library cannot open it.
    const std::string broken =
        "%PDF-1.4\n1 0 obj\n<< /Length 30 >>\nstream\nBT (Hello) Tj (World) Tj ET\nendstream\nendobj\n"
        "xref\n0 2\ngarbage\nstartxref\n999\n%%EOF\n";
    const auto path = docs.write("broken.pdf", broken);
    // Without this check the test could pass through the library and never reach the scanner.
    ASSERT_FALSE(pdf_library_text(path).ok());
    EXPECT_EQ(outcome(extract_pdf_text(path)), "Hello World");

    // The dictionary gives no length, so the scanner has to find the end of the data by the
    // endstream keyword, and the line ends around the data are CR LF.
    const std::string compressed = "%PDF-1.4\n1 0 obj\n<< /Filter /FlateDecode >>\nstream\r\n" +
                                   testing::zlib_compress("BT (Hello) Tj (World) Tj ET") +
                                   "\r\nendstream\nendobj\nxref\ngarbage\n";
    EXPECT_EQ(outcome(extract_pdf_text(docs.write("broken-flate.pdf", compressed))), "Hello World");
}

// The five bytes "%PDF-" must stand at the very start of the file. Four of them are too few, and a
// leading space or a UTF-8 byte-order mark is not skipped.
TEST(PdfText, HeaderTestAndFileChecks) {
    test::TempDir docs;
    EXPECT_EQ(outcome(extract_pdf_text(docs.write("a.pdf", "%PDF"))), "failure: UNSUPPORTED");
    EXPECT_EQ(outcome(extract_pdf_text(docs.write("b.pdf", " %PDF-1.4 (x)"))), "failure: UNSUPPORTED");
    EXPECT_EQ(outcome(extract_pdf_text(docs.write("c.pdf", "\xEF\xBB\xBF%PDF-1.4"))), "failure: UNSUPPORTED");
    EXPECT_EQ(outcome(extract_pdf_text(docs.write("d.pdf", ""))), "failure: UNSUPPORTED");
    const auto directory = docs.path() / "dir.pdf";
    std::filesystem::create_directory(directory);
    EXPECT_EQ(outcome(extract_pdf_text(directory)), "failure: MISSING");
    // The header is valid and the file is 1,048,581 bytes long, so only its size can reject it.
    EXPECT_EQ(outcome(extract_pdf_text(docs.write("big.pdf", "%PDF-" + std::string(1'048'576, ' ')))),
              "failure: TOO_LARGE");
    // Not even the library is asked before the header test.
    bool asked = false;
    // The spy records a call through a reference to asked, and it would return usable text, so a
    // late header test would show up in both expectations.
    const PdfTextSource spy = [&](const std::filesystem::path&) -> Result<std::string> {
        asked = true;
        return std::string("x");
    };
    EXPECT_EQ(outcome(extract_pdf_text(docs.write("e.pdf", "%PDX-"), spy)), "failure: UNSUPPORTED");
    EXPECT_FALSE(asked);
}

// Three outcomes depend on the source: text is used, a success with blank text is final, and a
// failure leads to the scanner. If the scanner finds nothing either, the error of the source is
// returned, not EMPTY.
TEST(PdfText, UsesTheLibraryTextOrTheScannerOrTheMessage) {
    test::TempDir docs;
    const auto with_stream =
        docs.write("s.pdf", "%PDF-1.7\nstream\nBT (Hello) Tj (World) Tj ET\nendstream\n");
    // The strings hold a space, a space written in hexadecimal and nothing, so the scanner has no
    // text to offer.
    const auto blank_strings = docs.write("b.pdf", "%PDF-1.7\nstream\n( ) <20> ()\nendstream\n");
    // The inner lambda copies the text, because the parameter of the outer one is gone once the
    // source is returned.
    const auto library = [](std::string text) {
        return [text](const std::filesystem::path&) -> Result<std::string> { return text; };
    };
    EXPECT_EQ(outcome(extract_pdf_text(with_stream, library("Hello\n\n  World"))), "Hello World");
    // List markers stay in PDF text, unlike in the OOXML formats, while an ideographic space
    // followed by a no-break space collapses to one plain space.
    EXPECT_EQ(outcome(extract_pdf_text(with_stream, library("- item *\u3000\u00A0x"))), "- item * x");
    EXPECT_EQ(outcome(extract_pdf_text(with_stream, library(" \n\t"))), "failure: EMPTY");  // no scanner
    EXPECT_EQ(outcome(extract_pdf_text(with_stream, library_fails)), "Hello World");
    EXPECT_EQ(outcome(extract_pdf_text(blank_strings, library_fails)), "failure: library says no");
    EXPECT_EQ(outcome(extract_pdf_text(docs.write("n.pdf", "%PDF-1.7 nothing"), library_fails)),
              "failure: library says no");
}

struct ScanCase {
    std::string_view content;  // the data of one uncompressed stream
    std::string_view text;     // what the scanner gives for it
};

// Octal escapes are not decoded: "\053" loses only its backslash. In hexadecimal strings,
// characters that are not digits are skipped and a missing last digit counts as 0, so "<7>" is
// 0x70, "p", and "<414" is 0x41 0x40, "A@". Zero bytes are dropped, which makes two-byte ASCII
// text readable. A backslash before CR LF removes only the CR. The remaining bytes are read as
// UTF-8, with U+FFFD for damage.
TEST(PdfStreamScanner, StringOperands) {
    const ScanCase cases[] = {
        {"BT (Hello) Tj (World) Tj ET", "Hello World \n"},
        {"(a\\(b\\)c)", "a(b)c \n"},
        {"(x(y)z)", "x(y)z \n"},
        {"(\\053)", "053 \n"},
        {"(tab\\there)", "tab\there \n"},
        {"(a\\nb\\rc\\bd\\fe)", "a\nb\rc\bd\fe \n"},
        {"(joined\\\nline)", "joinedline \n"},
        {"(keeps\\\r\nlf)", "keeps\nlf \n"},
        {"(\\q\\\\)", "q\\ \n"},
        {"(unclosed", "unclosed \n"},
        {"(ends with \\", "ends with \\ \n"},
        {"<48656C6C6F>", "Hello \n"},
        {"<7>", "p \n"},
        {"<00 41 00 42>", "AB \n"},
        {"<4g8 65>", "He \n"},
        {"<< /Type /Page >>", ""},
        {"<414", "A@ \n"},
        {"<ED959C> (\xFF)", "\uD55C \uFFFD \n"},
        {"( ) <20> 12 Tf /Name", ""},
        {"<", ""},
    };
    for (const auto& c : cases) {
        // The empty dictionary names no filter, so the content is scanned as it stands.
        const std::string file = "%PDF-1.4\n<< >>\nstream\n" + std::string(c.content) + "\nendstream\n";
        EXPECT_EQ(scan_pdf_streams(file), c.text) << c.content;
    }
}

TEST(PdfStreamScanner, StreamBoundaries) {
    // Every stream counts, each on its own line; a stream without its end stops the scan.
    EXPECT_EQ(scan_pdf_streams("stream\n(a)\nendstream stream\r\n(b)\r\n\r\nendstream stream (c)"),
              "a \nb \n");
    // The keywords need no line break around them, and in the last two cases of this test a
    // keyword one letter short does not count.
    EXPECT_EQ(scan_pdf_streams("stream(a)endstream"), "a \n");
    EXPECT_EQ(scan_pdf_streams("stream\rx(a)\nendstream"), "a \n");
    EXPECT_EQ(scan_pdf_streams("stream\r\n\r\nendstream"), "");
    EXPECT_EQ(scan_pdf_streams("(outside) stream"), "");
    EXPECT_EQ(scan_pdf_streams(""), "");
    EXPECT_EQ(scan_pdf_streams("strea"), "");
    EXPECT_EQ(scan_pdf_streams("stream\nendstrea"), "");
}

TEST(PdfStreamScanner, FlateDecodeStreams) {
    const std::string compressed = testing::zlib_compress("BT (Hello) Tj (World) Tj ET");
    EXPECT_EQ(scan_pdf_streams("<< /Filter /FlateDecode >>\nstream\n" + compressed + "\nendstream"),
              "Hello World \n");
    // Only the text after the last '<' counts: a nested dictionary hides the filter.
    const std::string nested =
        "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 >> >>\nstream\n" + compressed + "\nendstream";
    // The text after the last '<' no longer names the filter, so the compressed bytes are scanned
    // as they are. Only inequality is checked, as such bytes may contain anything.
    EXPECT_NE(scan_pdf_streams(nested), "Hello World \n");
    // Without any '<', up to 300 bytes before the keyword count.
    EXPECT_EQ(
        scan_pdf_streams("/FlateDecode" + std::string(288, ' ') + "stream\n" + compressed + "\nendstream"),
        "Hello World \n");
    // The name has 12 characters, so 288 spaces fill the 300 bytes exactly. One more space pushes
    // its slash out of the window and the filter goes unnoticed.
    EXPECT_EQ(
        scan_pdf_streams("/FlateDecode" + std::string(289, ' ') + "stream\n" + compressed + "\nendstream"),
        "");
    // Damaged data: what was decoded before the damage counts.
    std::string noise;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same letters in
    // each run. Random letters compress poorly, so the middle of the compressed data lies well
    // between the two strings.
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        noise.push_back(static_cast<char>('a' + (state >> 16) % 26));
    }
    const std::string long_text = "(first) " + noise + " (second)";
    std::string damaged = testing::zlib_compress(long_text);
    const std::string truncated = damaged.substr(0, damaged.size() / 2);
    EXPECT_EQ(scan_pdf_streams("<</Filter/FlateDecode>>stream\n" + truncated + "\nendstream"), "first \n");
    // This happens after truncated has been copied, so that case keeps intact bytes. Flipped bits
    // may still decode to other letters before an error is noticed, so only the start of the
    // result is certain.
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() / 2 + 1] ^= 0x55;
    EXPECT_TRUE(
        scan_pdf_streams("<</Filter/FlateDecode>>stream\n" + damaged + "\nendstream").starts_with("first "));
    // A stream that declares the filter but is not zlib data gives nothing; it is not scanned as
    // plain text instead.
    EXPECT_EQ(scan_pdf_streams("<</Filter/FlateDecode>>stream\nnot zlib (plain)\nendstream"), "");
}

TEST(PdfStreamScanner, InflationHasOneBudgetPerScan) {
    const std::size_t limit = pdf_inflated_size_limit;
    auto flate_stream = [](const std::string& compressed) {
        return "<</Filter/FlateDecode>>stream\n" + compressed + "\nendstream\n";
    };
    // A few hundred kilobytes that would inflate past the limit: the string beyond it is never reached.
    const std::string bomb = testing::zlib_compress_padded("(head)", limit, "(tail)");
    // Keeps the compressed data below 1 MiB, so the test is about expansion and not about a large
    // input.
    ASSERT_LT(bomb.size(), 1'048'576u);
    EXPECT_EQ(scan_pdf_streams(flate_stream(bomb)), "head \n");
    // A stream of exactly the limit is read whole.
    EXPECT_EQ(scan_pdf_streams(flate_stream(testing::zlib_compress_padded("", limit - 6, "(last)"))),
              "last \n");
    // Streams share the budget: the second gets what the first left, later ones nothing, while
    // uncompressed streams still count.
    const std::size_t part = limit / 2 + 1024;
    // The first stream inflates to part plus 8 bytes, a little over half the limit. What is left
    // is enough for "(b1)" but ends inside the padding before "(b2)", and "(c1)" finds the budget
    // used up.
    const std::string file = flate_stream(testing::zlib_compress_padded("(a1)", part, "(a2)")) +
                             flate_stream(testing::zlib_compress_padded("(b1)", part, "(b2)")) +
                             flate_stream(testing::zlib_compress("(c1)")) + "<< >>stream\n(plain)\nendstream";
    EXPECT_EQ(scan_pdf_streams(file), "a1 a2 \nb1 \nplain \n");
}

}  // namespace
}  // namespace teroa::text
