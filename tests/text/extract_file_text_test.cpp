/*
 * Checks that extract_file_text picks an extractor from the extension in the file name and passes
 * its answer on. The tests write small files into a TempDir, run the extraction and compare the
 * result as one string built by outcome. The first test covers the document formats, the second
 * the plain text extensions with the size limit, and the third the names that are refused before
 * the file is looked at.
 */
#include "text/extract_file_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/pdf_writer.h"
#include "text/html_text.h"
#include "text/hwpx_text.h"
#include "text/ooxml_text.h"
#include "text/pdf_text.h"
#include "text/rtf_text.h"
#include "text_test_files.h"

namespace teroa::text {
namespace {

// The prefix keeps a text that happens to read MISSING apart from the failure MISSING, so one
// comparison checks both the kind of result and its content.
std::string outcome(const ExtractedText& result) {
    return result.ok() ? "text: " + *result : "failure: " + result.error();
}

// One body that every format reads differently, so the result tells which extractor ran.
constexpr std::string_view mixed = "{\\rtf1 <b>Hello</b>\\par &amp; (world)}";

TEST(ExtractFileText, ChoosesTheExtractorByExtension) {
    test::TempDir docs;
    struct Case {
        const char* name;
        std::function<ExtractedText(const std::filesystem::path&)> extractor;
    };
    const Case cases[] = {
        {"report.DOCX", [](const auto& p) { return extract_docx_text(p); }},
        {"doc.hwpx", [](const auto& p) { return extract_hwpx_text(p); }},
        {"sheet.Xlsx", [](const auto& p) { return extract_xlsx_text(p); }},
        {"slides.pptx", [](const auto& p) { return extract_pptx_text(p); }},
        {"paper.pdf", [](const auto& p) { return extract_pdf_text(p); }},
        {"letter.rtf", [](const auto& p) { return extract_rtf_text(p); }},
        {"page.htm", [](const auto& p) { return extract_html_text(p); }},
        {"page.HTML", [](const auto& p) { return extract_html_text(p); }},
    };
    for (const auto& c : cases) {
        // Both calls read the same file, so this loop shows agreement only; the literal results
        // below show that the formats really read the body differently.
        const auto path = docs.write(c.name, mixed);
        EXPECT_EQ(outcome(extract_file_text(path)), outcome(c.extractor(path))) << c.name;
    }
    EXPECT_EQ(outcome(extract_file_text(docs.write("letter.rtf", mixed))),
              "text: <b>Hello</b>\n&amp; (world)");
    // Tags become blanks, runs of blanks shrink to one and the entity is decoded, while the RTF
    // control words stay as plain characters.
    EXPECT_EQ(outcome(extract_file_text(docs.write("page.html", mixed))),
              "text: {\\rtf1 Hello \\par & (world)}");
    EXPECT_EQ(outcome(extract_file_text(docs.write("paper.pdf", mixed))), "failure: UNSUPPORTED");
    EXPECT_EQ(outcome(extract_file_text(docs.write("notes.MarkDown", mixed))), "text: " + std::string(mixed));
    // The container extractors report their damaged-ZIP error, which is no status word.
    const auto docx = extract_file_text(docs.write("report.docx", mixed));
    ASSERT_FALSE(docx.ok());
    EXPECT_FALSE(is_status(docx)) << docx.error();

    // The mixed body is no PDF and ended in UNSUPPORTED above, so a generated document is needed
    // to see this branch return text.
    const auto pdf =
        extract_file_text(docs.write("real.pdf", testing::make_pdf({testing::text_content("In a PDF")})));
    EXPECT_EQ(outcome(pdf), "text: In a PDF");
}

TEST(ExtractFileText, PlainTextBranch) {
    test::TempDir docs;
    for (const char* name :
         {"a.txt", "a.md", "a.markdown", "a.csv", "a.tsv", "a.json", "a.jsonl", "a.yaml", "a.yml"}) {
        EXPECT_EQ(outcome(extract_file_text(docs.write(name, "  line\r\n"))), "text: line") << name;
    }
    EXPECT_EQ(outcome(extract_file_text(docs.write("empty.txt", ""))), "text: ");
    // The length 6 is given because a C string would end at the first zero byte: two bytes of
    // byte-order mark, then two bytes each for h and i.
    EXPECT_EQ(outcome(extract_file_text(docs.write("utf16.txt", std::string("\xFF\xFEh\0i\0", 6)))),
              "text: hi");
    EXPECT_EQ(outcome(extract_file_text((docs.path() / "gone.txt"))), "failure: MISSING");
    const auto directory = docs.path() / "data.txt";
    std::filesystem::create_directory(directory);
    EXPECT_EQ(outcome(extract_file_text(directory)), "failure: MISSING");
    // A file of exactly 1'048'576 bytes is still read whole, and one byte more is refused; the 6
    // is the length of the prefix in outcome.
    EXPECT_EQ(outcome(extract_file_text(docs.write("full.txt", std::string(1'048'576, 'a')))).size(),
              6 + 1'048'576u);
    EXPECT_EQ(outcome(extract_file_text(docs.write("big.txt", std::string(1'048'577, 'a')))),
              "failure: TOO_LARGE");
}

TEST(ExtractFileText, UnsupportedWithoutTouchingTheFile) {
    test::TempDir docs;
    // None of these exist: an unsupported name is answered before any file access.
    for (const char* name :
         {"report.doc", "photo.JPG", "README", ".docx", "archive.tar.gz", "notes.", "dir/.."}) {
        EXPECT_EQ(outcome(extract_file_text((docs.path() / name))), "failure: UNSUPPORTED") << name;
    }
    // This file exists and holds readable text, yet the extension alone decides.
    EXPECT_EQ(outcome(extract_file_text(docs.write("photo.png", "text"))), "failure: UNSUPPORTED");
}

}  // namespace
}  // namespace teroa::text
