/*
 * Builds small DOCX, PPTX and XLSX containers in memory, runs an extractor on each and compares
 * one string. The markup helpers write the XML of a member, ZipWriter or a testing helper wraps it
 * in a ZIP, and outcome folds text and error into the string that is compared. Content cases go
 * through the from-bytes functions. The OoxmlFiles tests write files to a temporary directory
 * instead, because the missing-file and size checks need a path.
 */
#include "text/ooxml_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/zip_writer.h"
#include "text/xml_elements.h"
#include "text_test_files.h"

namespace teroa::text {
namespace {

using testing::ZipMemberSpec;
using testing::ZipWriter;

// The prefix keeps an error apart from extracted text: a document that reads "EMPTY" gives
// "EMPTY", while a failure with that code gives "<fail> EMPTY".
std::string outcome(const ExtractedText& result) {
    return result.ok() ? *result : "<fail> " + result.error();
}

// The text is inserted without escaping, so a case must write its own entities; "&amp;lt;" reaches
// the extractor exactly as typed.
std::string run(std::string_view text) { return "<w:r><w:t>" + std::string(text) + "</w:t></w:r>"; }
std::string paragraph(std::string_view runs) { return "<w:p>" + std::string(runs) + "</w:p>"; }

// Both "<w:tab/>" and "<w:tbl>" start with the letters of "<w:t", so a prefix match would open an
// element too early. The three real w:t elements give "a&b", nothing and "c", hence "a&bc".
TEST(XmlElements, MatchTheWholeNameAndSkipSelfClosingTags) {
    const std::string region = "<w:tab/><w:tbl><w:t xml:space=\"preserve\">a&amp;b</w:t><w:t/><w:t >c</w:t>";
    EXPECT_EQ(concat_text_elements(region, "w:t"), "a&bc");
    EXPECT_EQ(first_element_text(region, "w:t"), "a&b");
    // A self-closing element counts as having no text at all, and "vv" is a different name, so the
    // result is nullopt and not an empty string.
    EXPECT_EQ(first_element_text("<v/><vv>1</vv>", "v"), std::nullopt);
    EXPECT_EQ(first_element_text("<v\u3000>2</v>", "v"), "2");  // any White_Space ends the name
    EXPECT_EQ(first_element_text("<v>unclosed", "v"), std::nullopt);
    EXPECT_EQ(concat_text_elements("<t>a</t><t>b", "t"), "a");
    EXPECT_EQ(concat_text_elements("<t /   ><t>x</t>", "t"),
              "x");  // white space before '>' still self-closing
    EXPECT_EQ(concat_text_elements("<t", "t"), "");
}

// The body is markup placed inside the document body, and expected is compared with outcome, so it
// holds the joined lines.
struct DocxCase {
    const char* what;
    std::string body;
    std::string expected;
};

// Paragraphs become lines, with two different ways to be empty. A blank paragraph is dropped, but
// one made only of list markers leaves an empty line behind. That is why "* * *" between two texts
// gives "\n\n", and why two marker-only paragraphs give "\n": two empty lines joined by one
// newline. Entities must be decoded once, since a second pass would turn "&lt;" into "<".
TEST(ExtractDocxText, OneLinePerParagraph) {
    const DocxCase cases[] = {
        {"runs split inside a word", paragraph(run("Hel") + run("lo") + run(" world")), "Hello world"},
        {"a tab element is not a text element", paragraph("<w:r><w:tab/><w:t>after tab</w:t></w:r>"),
         "after tab"},
        {"a marker-only paragraph keeps its empty line",
         paragraph(run("첫 번째 문단")) + paragraph(run("* * *")) + paragraph(run("二番目の段落")),
         "첫 번째 문단\n\n二番目の段落"},
        {"blank paragraphs are dropped",
         paragraph(run("A")) + paragraph(run("   ")) + "<w:p/>" + paragraph(run("B")), "A\nB"},
        {"entities are decoded once", paragraph(run("&amp;lt; Tom &amp; Jerry &quot;q&quot;")),
         "&lt; Tom & Jerry \"q\""},
        {"white space collapses, list markers go", paragraph(run("  • 견적서  \t 보내기 -")),
         "견적서 보내기"},
        {"paragraph properties are not paragraphs",
         "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>" + run("Title") + "</w:p>", "Title"},
        {"an unclosed paragraph ends the scan", paragraph(run("kept")) + "<w:p>" + run("lost"), "kept"},
        {"a table's cells are paragraphs too",
         "<w:tbl><w:tr><w:tc>" + paragraph(run("cell 1")) + "</w:tc><w:tc>" + paragraph(run("cell 2")) +
             "</w:tc></w:tr></w:tbl>",
         "cell 1\ncell 2"},
        {"two marker-only paragraphs stay untrimmed", paragraph(run("***")) + paragraph(run("- -")), "\n"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed description tells which row
    // failed.
    for (const DocxCase& c : cases)
        EXPECT_EQ(outcome(extract_docx_text_from_bytes(testing::docx_with_body(c.body))), c.expected)
            << c.what;
}

// Three kinds of document count as EMPTY: blank text only, a single list marker, and no paragraph
// at all. Faults in the container give longer messages that name the problem.
TEST(ExtractDocxText, ReportsEmptyDocumentsAndContainerFaults) {
    EXPECT_EQ(outcome(extract_docx_text_from_bytes(testing::docx_with_body(paragraph(run(" "))))),
              "<fail> EMPTY");
    // One marker-only paragraph leaves one empty line, which joins to an empty string and is
    // reported as EMPTY. Two of them would give "\n" and pass as text.
    EXPECT_EQ(outcome(extract_docx_text_from_bytes(testing::docx_with_body(paragraph(run("•"))))),
              "<fail> EMPTY");
    EXPECT_EQ(outcome(extract_docx_text_from_bytes(testing::docx_with_body(""))), "<fail> EMPTY");
    // The archive itself is readable here; it is the lack of the main document member that must be
    // named in the error.
    EXPECT_EQ(outcome(extract_docx_text_from_bytes(ZipWriter().add_stored("word/other.xml", "x").finish())),
              "<fail> docx entry not found: word/document.xml");
    EXPECT_EQ(outcome(extract_docx_text_from_bytes("not a zip at all")),
              "<fail> invalid docx zip: EOCD not found");
    // A single repeated byte compresses very well, so the member stays small while its inflated
    // size passes the 64 MiB limit by 1 MiB.
    const std::string bomb = testing::deflate_raw(std::string(65 * 1024 * 1024, ' '), 1);
    // The data is already compressed, so it goes in as a raw member with method 8, which is
    // deflate in the ZIP format.
    EXPECT_EQ(outcome(extract_docx_text_from_bytes(
                  ZipWriter().add(ZipMemberSpec{"word/document.xml", "", 8, false, {}, {}, bomb}).finish())),
              "<fail> docx zip entry inflates beyond the 64 MiB limit");
}

TEST(ExtractDocxText, DecodesDamagedUtf8WithReplacements) {
    // 0xC3 opens a two-byte UTF-8 sequence, but a space cannot continue it. Only the lead byte is
    // replaced and the space survives, so the words stay apart.
    EXPECT_EQ(outcome(extract_docx_text_from_bytes(testing::docx_with_body(paragraph(run("caf\xC3 ok"))))),
              "caf\uFFFD ok");
}

// Each text gets its own paragraph and run, so a test can check how the pieces of one slide are
// joined. The texts are inserted unescaped.
std::string slide(std::vector<std::string> texts) {
    std::string xml = "<p:sld><p:cSld><p:spTree><p:sp><p:txBody>";
    for (const std::string& text : texts)
        xml += "<a:p><a:r><a:rPr lang=\"ko-KR\"/><a:t>" + text + "</a:t></a:r></a:p>";
    return xml + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// Name order is plain character order, not numeric: '.' sorts before '0', so slide1.xml comes
// first, then slide10.xml, then slide2.xml. Slide 3 holds only blanks and a marker and leaves no
// line, unlike a marker-only DOCX paragraph. The layout and the .rels member must be ignored
// although their content is slide markup.
TEST(ExtractPptxText, OneLinePerSlideInNameOrder) {
    const std::string deck = testing::pptx_with_slides({
        {"ppt/slides/slide2.xml", slide({"Second", "slide"})},
        {"ppt/slides/slide10.xml", slide({"열 번째", "&amp;lt;슬라이드&amp;gt;"})},
        {"ppt/slides/slide1.xml", slide({"  • 第一  ", "", "- ", "スライド"})},
        {"ppt/slides/slide3.xml", slide({"  ", "*"})},
        {"ppt/slideLayouts/slideLayout1.xml", slide({"layout text"})},
        {"ppt/slides/_rels/slide1.xml.rels", slide({"rels"})},
    });
    EXPECT_EQ(outcome(extract_pptx_text_from_bytes(deck)),
              "第一 スライド\n열 번째 &lt;슬라이드&gt;\nSecond slide");
}

// Cells of a slide table are joined by a space on the slide's one line, whereas DOCX table cells
// each get a line of their own.
TEST(ExtractPptxText, TakesTableCellTextsAsPieces) {
    const std::string table =
        "<p:sld><a:tbl><a:tr><a:tc><a:txBody><a:p><a:r><a:t>Q1</a:t></a:r></a:p></a:txBody></a:tc>"
        "<a:tc><a:txBody><a:p><a:r><a:t>매출</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl></p:sld>";
    EXPECT_EQ(
        outcome(extract_pptx_text_from_bytes(testing::pptx_with_slides({{"ppt/slides/slide1.xml", table}}))),
        "Q1 매출");
}

TEST(ExtractPptxText, ReportsEmptyWithoutSlidesOrText) {
    EXPECT_EQ(outcome(extract_pptx_text_from_bytes(testing::pptx_with_slides({}))), "<fail> EMPTY");
    EXPECT_EQ(outcome(extract_pptx_text_from_bytes(
                  testing::pptx_with_slides({{"ppt/slides/slide1.xml", slide({" "})}}))),
              "<fail> EMPTY");
    // A slide that cannot be unpacked fails the whole deck instead of being left out. The message
    // says docx because container errors share their wording across the formats.
    EXPECT_EQ(
        outcome(extract_pptx_text_from_bytes(
            ZipWriter().add(ZipMemberSpec{"ppt/slides/slide1.xml", "x", 12, false, {}, {}, {}}).finish())),
        "<fail> unsupported docx zip compression method: 12");
}

// Shared strings: 0 "회의", 1 "見積", 2 blank, 3 rich text with a phonetic run.
const std::string shared_strings =
    "<sst count=\"4\"><si><t>회의</t></si><si><t xml:space=\"preserve\"> 見積 </t></si><si><t> </t></si>"
    "<si><r><t>Rich</t></r><r><rPr/><t xml:space=\"preserve\"> "
    "text</t></r><rPh><t>ふりがな</t></rPh></si></sst>";

// The "<col" element is there on purpose: it starts with the letter of a cell tag, and a loose
// match on "<c" would take it for a cell.
std::string sheet(std::string_view cells) {
    return "<worksheet><cols><col min=\"1\"/></cols><sheetData><row r=\"1\">" + std::string(cells) +
           "</row></sheetData></worksheet>";
}

// An empty expected string means that the sheet yields no text, which the loop turns into the
// EMPTY failure.
struct CellCase {
    const char* what;
    std::string cells;
    std::string expected;
};

// The table has four entries, so indices 0 to 3 are valid and 4 must give nothing. The blank entry
// 2 still occupies its place; if it were dropped, index 3 would miss the rich text.
// 18446744073709551616 is 2 to the power of 64 and would wrap to index 0 in unchecked 64-bit
// arithmetic.
TEST(ExtractXlsxText, ResolvesCellValues) {
    const CellCase cases[] = {
        {"shared string index 0", "<c r=\"A1\" t=\"s\"><v>0</v></c>", "회의"},
        {"'+1' is index 1", "<c t=\"s\"><v>+1</v></c>", "見積"},
        {"blank entry keeps the indices aligned", "<c t=\"s\"><v>2</v></c><c t=\"s\"><v>3</v></c>",
         "Rich textふりがな"},
        {"index at the table's size", "<c t=\"s\"><v>4</v></c>", ""},
        {"'-1' is no index", "<c t=\"s\"><v>-1</v></c>", ""},
        {"trimmed index, single quotes", "<c t='s'><v> 1 </v></c>", "見積"},
        {"fractional index", "<c t=\"s\"><v>1.0</v></c>", ""},
        {"index past 64 bits", "<c t=\"s\"><v>18446744073709551616</v></c>", ""},
        {"two plus signs", "<c t=\"s\"><v>++1</v></c>", ""},
        {"shared string without a value", "<c t=\"s\"></c>", ""},
        {"inline string", "<c t=\"inlineStr\"><is><t>인라인</t></is></c>", "인라인"},
        {"number, formula, boolean", "<c><v>42</v></c><c><f>SUM(A1)</f><v>3.5</v></c><c t=\"b\"><v>1</v></c>",
         "42 3.5 1"},
        {"a self-closing styled cell does not disturb the next",
         "<c r=\"A1\" s=\"3\"/><c r=\"B1\"><v>7</v></c>", "7"},
        {"a typed entity comes out once decoded", "<c t=\"inlineStr\"><is><t>&amp;lt;</t></is></c>", "&lt;"},
        {"a leading minus is a list marker", "<c><v>-5</v></c>", "5"},
        {"an unclosed cell ends the sheet", "<c><v>1</v></c><c><v>2</v>", "1"},
    };
    for (const CellCase& c : cases) {
        const std::string workbook =
            testing::xlsx_with(shared_strings, {{"xl/worksheets/sheet1.xml", sheet(c.cells)}});
        // With one sheet and no text in it, the extractor reports a failure and not an empty
        // success.
        const std::string expected = c.expected.empty() ? "<fail> EMPTY" : c.expected;
        EXPECT_EQ(outcome(extract_xlsx_text_from_bytes(workbook)), expected) << c.what;
    }
}

// The order is sheet1, sheet10, sheet2, as with slides. Sheet 3 points only at the blank shared
// string and gives no line, and the blank cell in sheet 1 adds no second space between its
// neighbours.
TEST(ExtractXlsxText, OneLinePerSheetInNameOrder) {
    const std::string workbook = testing::xlsx_with(
        shared_strings,
        {{"xl/worksheets/sheet2.xml", sheet("<c><v>two</v></c>")},
         {"xl/worksheets/sheet10.xml", sheet("<c t=\"s\"><v>0</v></c><c><v>10</v></c>")},
         {"xl/worksheets/sheet3.xml", sheet("<c t=\"s\"><v>2</v></c>")},
         {"xl/worksheets/sheet1.xml", sheet("<c t=\"s\"><v>1</v></c><c><v> </v></c><c><v>x</v></c>")},
         {"xl/worksheets/_rels/sheet1.xml.rels", sheet("<c><v>rels</v></c>")}});
    EXPECT_EQ(outcome(extract_xlsx_text_from_bytes(workbook)), "見積 x\n회의 10\ntwo");
}

// Losing the shared strings costs only the cells that refer to them: the index 0 cell vanishes,
// while the number and the inline string remain.
TEST(ExtractXlsxText, GoesOnWithoutAUsableSharedStringTable) {
    const std::string cells =
        sheet("<c t=\"s\"><v>0</v></c><c><v>12</v></c><c t=\"inlineStr\"><is><t>inline</t></is></c>");
    EXPECT_EQ(
        outcome(extract_xlsx_text_from_bytes(testing::xlsx_with("", {{"xl/worksheets/sheet1.xml", cells}}))),
        "12 inline");
    // The table is stored with method 12, which the reader does not support. The same fault in a
    // slide is fatal, but here the extraction must go on.
    const std::string damaged_table =
        ZipWriter()
            .add(ZipMemberSpec{"xl/sharedStrings.xml", shared_strings, 12, false, {}, {}, {}})
            .add_deflated("xl/worksheets/sheet1.xml", cells)
            .finish();
    EXPECT_EQ(outcome(extract_xlsx_text_from_bytes(damaged_table)), "12 inline");
}

TEST(ExtractXlsxText, ReportsEmptyAndContainerFaults) {
    EXPECT_EQ(outcome(extract_xlsx_text_from_bytes(testing::xlsx_with(shared_strings, {}))), "<fail> EMPTY");
    // These four bytes are the signature of the end record with nothing after it, so the record is
    // found but cut short, a different error from not finding it.
    EXPECT_EQ(outcome(extract_xlsx_text_from_bytes("PK\x05\x06")), "<fail> invalid docx zip: truncated EOCD");
}

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// through the directory member of another.
class OoxmlFiles : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(OoxmlFiles, CheckTheFileBeforeReadingIt) {
    EXPECT_EQ(outcome(extract_docx_text(dir.path() / "gone.docx")), "<fail> MISSING");
    // A directory exists but is not a readable document, and it is reported like a path that is
    // absent.
    EXPECT_EQ(outcome(extract_pptx_text(dir.path())), "<fail> MISSING");
    const auto xlsx = dir.write(
        "book.xlsx", testing::xlsx_with("", {{"xl/worksheets/sheet1.xml", sheet("<c><v>9</v></c>")}}));
    EXPECT_EQ(outcome(extract_xlsx_text(xlsx)), "9");
    const auto pptx =
        dir.write("deck.pptx", testing::pptx_with_slides({{"ppt/slides/slide1.xml", slide({"hi"})}}));
    EXPECT_EQ(outcome(extract_pptx_text(pptx)), "hi");
}

// A DOCX padded with a stored member to exactly `size` bytes.
std::string docx_of_size(std::size_t size) {
    const std::string document = "<w:document><w:body>" + paragraph(run("padded")) + "</w:body></w:document>";
    // Stored members are not compressed, so each padding byte adds exactly one byte to the
    // container.
    auto build = [&](std::size_t padding) {
        return ZipWriter()
            .add_stored("word/document.xml", document)
            .add_stored("pad.bin", std::string(padding, 'p'))
            .finish();
    };
    // The size without padding is the fixed cost. If it were 400 bytes, a request for 1000 would
    // be padded with 600. The requested size must not be below this cost, because the subtraction
    // is unsigned.
    const std::size_t overhead = build(0).size();
    return build(size - overhead);
}

// The two files differ by one byte and together fix the limit as inclusive. The size assertions
// come first so that a wrong builder is not mistaken for a wrong limit.
TEST_F(OoxmlFiles, ReadsAContainerOfExactlyTheLimitButNotOneByteMore) {
    const std::string at_limit = docx_of_size(source_file_size_limit);
    ASSERT_EQ(at_limit.size(), source_file_size_limit);
    EXPECT_EQ(outcome(extract_docx_text(dir.write("limit.docx", at_limit))), "padded");
    const std::string over = docx_of_size(source_file_size_limit + 1);
    ASSERT_EQ(over.size(), source_file_size_limit + 1);
    EXPECT_EQ(outcome(extract_docx_text(dir.write("over.docx", over))), "<fail> TOO_LARGE");
}

}  // namespace
}  // namespace teroa::text
