/*
 * Checks the helpers that the extractors rest on: finding an extension, matching it against the
 * sets of supported types, looking up a MIME type, telling status words from other errors, and
 * reading a source file. The name helpers are tested on plain strings, without any file. The
 * reading tests share a fixture with a TempDir and cover the size limit, binary content, links,
 * things that are no regular file, and an error raised by the system during the read.
 */
#include "text/file_types.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/extracted_text.h"
#include "text_test_files.h"

namespace teroa::text {
namespace {

struct ExtensionCase {
    const char* path;
    // An absent extension and an empty one are different answers: README gives nullopt, while the
    // trailing dot of notes. gives an empty string.
    std::optional<std::string_view> extension;
};

TEST(PathExtension, FindsThePartAfterTheLastDotOfTheLastComponent) {
    // A dot that starts the last component opens no extension, so .docx has none, but ..docx has
    // one because its last dot is the second character. Dots in parent directories do not count,
    // and a trailing slash is ignored.
    const ExtensionCase cases[] = {
        {"report.docx", "docx"},  {"/home/u/Documents/보고서.hwpx", "hwpx"},
        {"archive.tar.gz", "gz"}, {".docx", std::nullopt},
        {"README", std::nullopt}, {"/home/u/.config/README", std::nullopt},
        {"..", std::nullopt},     {"dir/..", std::nullopt},
        {"notes.", ""},           {"a.b/README", std::nullopt},
        {"..docx", "docx"},       {"dir/notes.txt/", "txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
}

TEST(ExtensionSets, FoldOnlyAsciiLettersAndMatchWholeExtensions) {
    EXPECT_TRUE(is_docx_extension("REPORT.DOCX"));
    EXPECT_TRUE(is_plain_text_extension("notes.MarkDown"));
    EXPECT_TRUE(is_plain_text_extension("data.jsonl"));
    EXPECT_TRUE(is_html_extension("page.HTM"));
    EXPECT_TRUE(is_hwpx_extension("문서.hwpx"));
    EXPECT_TRUE(is_xlsx_extension("b.xlsx"));
    EXPECT_TRUE(is_pptx_extension("c.PPTX"));
    EXPECT_TRUE(is_pdf_extension("d.pdf"));
    EXPECT_TRUE(is_rtf_extension("e.Rtf"));
    EXPECT_FALSE(is_docx_extension(".docx"));
    EXPECT_FALSE(is_docx_extension("report.docx.bak"));
    EXPECT_FALSE(is_docx_extension("report.doc"));
    // The extension is found but empty, and an empty string belongs to none of the sets.
    EXPECT_FALSE(is_supported_extension("notes."));
    EXPECT_FALSE(is_supported_extension("photo.JPG"));
    EXPECT_FALSE(is_supported_extension("archive.tar.gz"));
    EXPECT_FALSE(is_supported_extension("README"));
    // The Kelvin sign K (U+212A) lower-cases to 'k' in Unicode, but only A-Z are folded here.
    EXPECT_FALSE(is_plain_text_extension("notes.MAR\u212A\u0044OWN"));
    EXPECT_TRUE(is_supported_extension("x.yml"));
    EXPECT_TRUE(is_supported_extension("x.tsv"));
}

TEST(MimeTypeForPath, LooksUpTheLowerCasedExtension) {
    EXPECT_EQ(mime_type_for_path("photo.JPG"), "image/jpeg");
    EXPECT_EQ(mime_type_for_path("report.doc"), "application/msword");
    EXPECT_EQ(mime_type_for_path("/a/b/deck.pptx"),
              "application/vnd.openxmlformats-officedocument.presentationml.presentation");
    EXPECT_EQ(mime_type_for_path("sheet.XLSX"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(mime_type_for_path("문서.hwpx"), "application/vnd.hancom.hwpx");
    EXPECT_EQ(mime_type_for_path("a.jsonl"), "application/x-ndjson");
    EXPECT_EQ(mime_type_for_path("a.yml"), "application/yaml");
    EXPECT_EQ(mime_type_for_path("a.md"), "text/markdown");
    // The MIME table is separate from the extension sets: markdown counts as plain text above but
    // has no entry here, so a supported file can lack a MIME type.
    EXPECT_EQ(mime_type_for_path("notes.markdown"), std::nullopt);
    EXPECT_EQ(mime_type_for_path(".docx"), std::nullopt);
    EXPECT_EQ(mime_type_for_path("README"), std::nullopt);
    // Just the last extension is looked up, so tar plays no part and gz has no entry.
    EXPECT_EQ(mime_type_for_path("archive.tar.gz"), std::nullopt);
}

TEST(StatusWords, AreTheFourFailureWords) {
    for (const char* word : {"EMPTY", "MISSING", "TOO_LARGE", "UNSUPPORTED"})
        EXPECT_TRUE(is_status_word(word));
    EXPECT_FALSE(is_status_word("READY"));
    // The comparison is exact, without case folding.
    EXPECT_FALSE(is_status_word("empty"));
    EXPECT_FALSE(is_status_word("invalid docx zip: EOCD not found"));
    EXPECT_TRUE(is_status(ExtractedText(fail("MISSING"))));
    EXPECT_FALSE(is_status(ExtractedText(fail("Input/output error"))));
    // A successful result whose text is EMPTY is no status; the word counts only when it arrives
    // as an error.
    EXPECT_FALSE(is_status(ExtractedText(std::string("EMPTY"))));
}

// GoogleTest builds a new fixture object for each test, so each one works in a TempDir object of
// its own.
class ReadSourceFile : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(ReadSourceFile, ReadsAFileOfExactlyTheLimit) {
    const std::string bytes(source_file_size_limit, 'a');
    const auto result = read_source_file(dir.write("full.txt", bytes));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, bytes);
}

TEST_F(ReadSourceFile, RefusesTheByteAfterTheLimit) {
    // Together with the test above this pins the limit as inclusive: source_file_size_limit bytes
    // are read, one more is refused.
    const auto result = read_source_file(dir.write("big.txt", std::string(source_file_size_limit + 1, 'a')));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "TOO_LARGE");
}

TEST_F(ReadSourceFile, ReadsBinaryBytesAndEmptyFiles) {
    // The leading zero byte would end a C string at once, hence the explicit length. It covers
    // four single bytes and two Korean characters of three UTF-8 bytes each, 4 + 6 = 10.
    const std::string bytes("\0\xFF\r\n한국語", 10);
    EXPECT_EQ(*read_source_file(dir.write("b.bin", bytes)), bytes);
    EXPECT_EQ(*read_source_file(dir.write("empty.txt", "")), "");
}

TEST_F(ReadSourceFile, ReportsMissingForAnythingButARegularFile) {
    std::filesystem::create_directory(dir.path() / "data.txt");
    // A link can be created before its target exists; since gone.txt is never written, the link
    // dangles and must read as MISSING, like a directory.
    std::filesystem::create_symlink(dir.path() / "gone.txt", dir.path() / "dangling.txt");
    for (const char* name : {"data.txt", "dangling.txt", "never-existed.txt"}) {
        const auto result = read_source_file(dir.path() / name);
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(result.error(), "MISSING") << name;
    }
}

TEST_F(ReadSourceFile, FollowsLinksToTheirTarget) {
    const auto target = dir.write("target.txt", "linked");
    std::filesystem::create_symlink(target, dir.path() / "link.txt");
    EXPECT_EQ(*read_source_file(dir.path() / "link.txt"), "linked");
}

TEST_F(ReadSourceFile, PassesTheSystemsReadErrorOn) {
    // /proc/self/mem is a regular file of size 0 whose read at offset 0 fails (EIO), even as root.
    const auto result = read_source_file("/proc/self/mem");
    ASSERT_FALSE(result.ok());
    // A reader that relied on the reported size of 0 would return empty text here. The failure
    // shows that a read is attempted and that its error is not turned into MISSING.
    EXPECT_EQ(result.error(), "Input/output error (os error 5)");
}

}  // namespace
}  // namespace teroa::text
