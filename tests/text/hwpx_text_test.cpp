/*
 * Checks how text is gathered from HWPX packages, which are ZIP files with XML sections and an
 * optional preview text. The helpers build such packages in memory, so most cases pass bytes
 * straight to the extractor and compare one string. Text elements inside one paragraph join
 * directly, paragraphs join with a blank, and sections with a line break. The preview is used when
 * the sections hold no text, while a container error in a section is returned as it is.
 */
#include "text/hwpx_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/zip_writer.h"
#include "text_test_files.h"

namespace teroa::text {
namespace {

using testing::ZipMemberSpec;
using testing::ZipWriter;
using namespace std::string_literals;

// The marker in front of the error keeps a failure apart from a document that contains the same
// words.
std::string outcome(const ExtractedText& result) {
    return result.ok() ? *result : "<fail> " + result.error();
}

// Declares the prefixes hs and hp only. Some cases use x without a declaration, and the extractor
// accepts it because it looks at local names and does not resolve namespaces.
std::string section(std::string_view paragraphs) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><hs:sec xmlns:hs=\"urn:sec\" xmlns:hp=\"urn:para\">" +
           std::string(paragraphs) + "</hs:sec>";
}

// With the default nullopt there is no preview to fall back to, so an expected text must come from
// the section itself.
std::string hwpx_one(std::string_view paragraphs, std::optional<std::string> preview = std::nullopt) {
    return testing::hwpx_with({{"Contents/section0.xml", section(paragraphs)}}, preview);
}

struct HwpxCase {
    const char* what;
    std::string paragraphs;
    std::string expected;
};

TEST(ExtractHwpxText, CollectsElementsWhoseLocalNameIsT) {
    // An open tag is paired with the next close tag of the same full name, and what lies between
    // is kept as raw text. So an hp:t closed by x:t runs on to the next hp:t close and takes the
    // markup along. Where no such close follows, the scan goes on behind the open tag and can
    // still find the inner x:t element.
    const HwpxCase cases[] = {
        {"any prefix, or none",
         "<hp:p><hp:run><hp:t>한글</hp:t></hp:run></hp:p><t>plain</t><x:t>日本語</x:t>", "한글 plain 日本語"},
        {"similar names are not t",
         "<hp:tab/><hp:text>no</hp:text><hp:run>no</hp:run><hp:tbl>no</hp:tbl><hp:t>yes</hp:t>", "yes"},
        {"self-closing t gives nothing", "<hp:t/><hp:t  />< hp:t>no</hp:t><hp:t>after</hp:t>", "after"},
        {"attributes and white space before '>'", "<hp:t charPrIDRef=\"3\" >보고서</hp:t>", "보고서"},
        {"inner markup stays in the piece", "<hp:t>앞<hp:tab width=\"4000\"/>뒤</hp:t>",
         "앞<hp:tab width=\"4000\"/>뒤"},
        {"entities are decoded once", "<hp:t>R&amp;D &amp;lt;팀&amp;gt;</hp:t>", "R&D &lt;팀&gt;"},
        {"pieces are normalised and blank ones dropped",
         "<hp:t>  • 첫째  </hp:t><hp:t>  </hp:t><hp:t>-</hp:t><hp:t>둘째</hp:t>", "첫째 둘째"},
        {"an unclosed t is passed over", "<hp:t>open <x:t>closed</x:t>", "closed"},
        {"a close tag must repeat the full name", "<hp:t>a</x:t><hp:t>b</hp:t>", "a</x:t><hp:t>b"},
        {"a '<' without '>' ends the section", "<hp:t>kept</hp:t><hp:t", "kept"},
    };
    for (const HwpxCase& c : cases)
        EXPECT_EQ(outcome(extract_hwpx_text_from_bytes(hwpx_one(c.paragraphs))), c.expected) << c.what;
}

TEST(ExtractHwpxText, RunsOfOneParagraphJoinWithoutASeparator) {
    // Pieces are collected until a paragraph starts or ends, and only the joined text is
    // normalised. That is why the blank after Hello survives, and why a dash inside the second run
    // stays while the bullet at the start goes. A nested paragraph cuts the outer one: the table
    // case gives the text before it, both cells and the text after it as four parts.
    const HwpxCase cases[] = {
        {"a word split by a formatting change",
         "<hp:p><hp:run><hp:t>보고</hp:t></hp:run><hp:run charPrIDRef=\"2\"><hp:t>서</hp:t></hp:run></hp:p>",
         "보고서"},
        {"any prefix, or none", "<p><t>ab</t><x:run><x:t>c</x:t></x:run></p>", "abc"},
        {"blanks inside the runs are kept",
         "<hp:p><hp:run><hp:t>Hello </hp:t></hp:run><hp:run><hp:t>world</hp:t></hp:run></hp:p>",
         "Hello world"},
        {"paragraphs are joined with one space",
         "<hp:p><hp:run><hp:t>첫 문단</hp:t></hp:run></hp:p><hp:p><hp:run><hp:t>둘째</hp:t></hp:run></hp:p>",
         "첫 문단 둘째"},
        {"entities split over runs", "<hp:p><hp:t>R&amp;</hp:t><hp:t>D</hp:t></hp:p>", "R&D"},
        {"markers are removed at the paragraph's start only",
         "<hp:p><hp:run><hp:t>• 첫</hp:t></hp:run><hp:run><hp:t>째 - 항목</hp:t></hp:run></hp:p>",
         "첫째 - 항목"},
        {"a blank paragraph is dropped",
         "<hp:p><hp:t> </hp:t><hp:t>\t</hp:t></hp:p><hp:p><hp:t>a</hp:t></hp:p>", "a"},
        {"cells of a table inside a paragraph are paragraphs of their own",
         "<hp:p><hp:run><hp:t>표</hp:t><hp:tbl><hp:tr><hp:tc><hp:subList><hp:p><hp:run><hp:t>칸1</hp:t></"
         "hp:run>"
         "</hp:p></hp:subList></hp:tc><hp:tc><hp:subList><hp:p><hp:run><hp:t>칸2</hp:t></hp:run></hp:p>"
         "</hp:subList></hp:tc></hp:tr></hp:tbl><hp:t>뒤</hp:t></hp:run></hp:p>",
         "표 칸1 칸2 뒤"},
        {"an empty paragraph separates too", "<hp:p><hp:t>a</hp:t><hp:p/><hp:t>b</hp:t></hp:p>", "a b"},
        {"similar names are no paragraph", "<hp:para><hp:t>a</hp:t></hp:para><hp:t>b</hp:t>", "a b"},
    };
    for (const HwpxCase& c : cases)
        EXPECT_EQ(outcome(extract_hwpx_text_from_bytes(hwpx_one(c.paragraphs))), c.expected) << c.what;
    // Paragraphs of different sections stay on their lines.
    const std::string package = testing::hwpx_with(
        {{"Contents/section0.xml", section("<hp:p><hp:t>가</hp:t><hp:t>나</hp:t></hp:p>")},
         {"Contents/section1.xml", section("<hp:p><hp:t>다</hp:t></hp:p><hp:p><hp:t>라</hp:t></hp:p>")}},
        std::nullopt);
    EXPECT_EQ(outcome(extract_hwpx_text_from_bytes(package)), "가나\n다 라");
}

TEST(ExtractHwpxText, OneLinePerSectionInNameOrder) {
    // Names are ordered as strings, not by number: section0, section1, section10, section2.
    // Section1 is blank and adds no line, header.xml is no section, and the preview stays unused
    // because the sections have text.
    const std::string package = testing::hwpx_with({{"Contents/section2.xml", section("<hp:t>two</hp:t>")},
                                                    {"Contents/section10.xml", section("<hp:t>열</hp:t>")},
                                                    {"Contents/section0.xml", section("<hp:t>零</hp:t>")},
                                                    {"Contents/section1.xml", section("<hp:t> </hp:t>")},
                                                    {"Contents/header.xml", section("<hp:t>header</hp:t>")}},
                                                   "preview text"s);
    EXPECT_EQ(outcome(extract_hwpx_text_from_bytes(package)), "零\n열\ntwo");
}

TEST(ExtractHwpxText, FallsBackToThePreviewWhenSectionsHaveNoText) {
    // UTF-16LE with a byte-order mark, CR LF line breaks kept as the decoder returns them.
    const std::string utf16le = "\xFF\xFE\x5C\xD5\x00\xAE\x0D\x00\x0A\x00\x41\x00"s;  // 한글 CR LF A
    // The section has a paragraph but no text, so the preview is taken. CR and LF each end a line
    // here, which gives two line breaks for one pair.
    EXPECT_EQ(outcome(extract_hwpx_text_from_bytes(hwpx_one("<hp:p/>", utf16le))), "한글\n\nA");
    EXPECT_EQ(outcome(extract_hwpx_text_from_bytes(testing::hwpx_with({}, "미리보기 only"s))),
              "미리보기 only");
    // A preview of white space alone counts as no text, so the fallback can still end in EMPTY.
    EXPECT_EQ(outcome(extract_hwpx_text_from_bytes(hwpx_one("<hp:t> </hp:t>", "  \r\n "s))), "<fail> EMPTY");
    EXPECT_EQ(outcome(extract_hwpx_text_from_bytes(testing::hwpx_with({}, std::nullopt))), "<fail> EMPTY");
    const std::string damaged_preview =
        ZipWriter()
            .add_deflated("Contents/section0.xml", section(""))
            .add(ZipMemberSpec{"Preview/PrvText.txt", "", 8, false, {}, {}, "\x07"s})
            .finish();
    // A preview that cannot be unpacked is treated like a missing one; its container error is not
    // passed on, in contrast to the errors of sections.
    EXPECT_EQ(outcome(extract_hwpx_text_from_bytes(damaged_preview)), "<fail> EMPTY");
}

TEST(ExtractHwpxText, PassesContainerErrorsOfTheSectionsOn) {
    // A ZIP file without an archive comment ends in a record of 22 bytes, and the offset of the
    // central directory starts at byte 16 of it. The number is little-endian, so the assignment
    // changes its lowest byte.
    std::string package = hwpx_one("<hp:t>text</hp:t>");
    package[package.size() - 22 + 16] = '\x7F';  // central directory offset points nowhere sensible
    // The message says docx although the package is HWPX, so its wording cannot be used to tell
    // the format.
    EXPECT_EQ(outcome(extract_hwpx_text_from_bytes(package)),
              "<fail> invalid docx zip: central directory entry is invalid");
    // The preview here is stored and readable on purpose: a section that fails to unpack must give
    // its error and must not fall back to the preview.
    const std::string unsupported =
        ZipWriter()
            .add(ZipMemberSpec{"Contents/section0.xml", "x", 12, false, {}, {}, {}})
            .add_stored("Preview/PrvText.txt", "p")
            .finish();
    EXPECT_EQ(outcome(extract_hwpx_text_from_bytes(unsupported)),
              "<fail> unsupported docx zip compression method: 12");
}

TEST(ExtractHwpxText, ChecksTheFileFirst) {
    test::TempDir dir;
    EXPECT_EQ(outcome(extract_hwpx_text(dir.path() / "없음.hwpx")), "<fail> MISSING");
    // Reading from a file leads to the same result as passing the bytes directly.
    EXPECT_EQ(outcome(extract_hwpx_text(dir.write("doc.hwpx", hwpx_one("<hp:t>파일</hp:t>")))), "파일");
}

}  // namespace
}  // namespace teroa::text
