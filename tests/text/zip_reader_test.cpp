/*
 * Builds ZIP archives in memory, damages some by overwriting header fields, and checks either the
 * members returned or the exact error text. ZipWriter produces the bytes, the patch helpers alter
 * fixed offsets in them, and error_of or names_of reduces a result to something easy to compare.
 * The offsets follow the ZIP layout and count back from the end of the archive, so they hold just
 * for archives without a comment. The tests share constant strings but no mutable state.
 */
#include "text/zip_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/zip_writer.h"

namespace teroa::text {
namespace {

using ::testing::ElementsAre;
using testing::ZipMemberSpec;
using testing::ZipWriter;
using namespace std::string_literals;

// Keeps the order of the entries, so ElementsAre on the result checks order as well as membership.
std::vector<std::string> names_of(const std::vector<ZipEntry>& entries) {
    std::vector<std::string> names;
    for (const ZipEntry& entry : entries)
        names.push_back(entry.name);
    return names;
}

// Success becomes "<ok>", so a read that unexpectedly works fails the comparison with a readable
// value and error() is called on failed results alone.
std::string error_of(std::string_view container, const ZipSelection& selection) {
    const auto result = read_zip_entries(container, selection);
    return result.ok() ? "<ok>" : result.error();
}

// Writes the low byte first, as ZIP does: 0x0102 is stored as 02 01. The length stays the same, so
// other offsets remain valid; at + 1 must lie inside the string.
void patch_u16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void patch_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
    patch_u16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
    patch_u16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Starts from the highest byte, so 78 56 34 12 reads as 0x12345678. The unsigned char cast stops
// bytes from 0x80 up from being sign-extended and spoiling the bits above them.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Offset of the first central header of an archive without a comment.
std::size_t central_directory(const std::string& archive) { return u32_at(archive, archive.size() - 6); }

const std::string korean = "회의록: 다음 주 월요일까지 견적서를 보냅니다.";
const std::string japanese = "議事録：来週の月曜日までに見積書を送ります。";

TEST(ReadZipEntries, ReadsStoredDeflatedAndDescriptorMembersInDirectoryOrder) {
    ZipMemberSpec described{"word/문서.xml", korean, 8, true, {}, {}, {}};
    ZipMemberSpec with_extra{"jp.txt",         japanese, 0, false, "\x55\x54\x05\x00\x01\x00\x00\x00\x00"s,
                             "a file comment", {}};
    const std::string archive = ZipWriter()
                                    .add_stored("a.txt", "stored english text")
                                    .add_deflated("b.xml", std::string(5000, 'x') + "end")
                                    .add(described)
                                    .add(with_extra)
                                    .finish();
    // Reads each member through its own exact selection, so a wrong offset for one member cannot
    // hide behind another's data.
    for (const auto& [name, data] :
         std::vector<std::pair<std::string, std::string>>{{"a.txt", "stored english text"},
                                                          {"b.xml", std::string(5000, 'x') + "end"},
                                                          {"word/문서.xml", korean},
                                                          {"jp.txt", japanese}}) {
        const auto entries = read_zip_entries(archive, ZipSelection::exact(name));
        ASSERT_TRUE(entries.ok()) << entries.error();
        ASSERT_EQ(entries->size(), 1u) << name;
        EXPECT_EQ(entries->front().name, name);
        EXPECT_EQ(entries->front().data, data) << name;
    }
    // The empty prefix matches any name, leaving the suffix to decide. The two matches come back
    // in the order they were added.
    const auto all_xml = read_zip_entries(archive, ZipSelection::prefixed("", ".xml"));
    ASSERT_TRUE(all_xml.ok());
    EXPECT_THAT(names_of(*all_xml), ElementsAre("b.xml", "word/문서.xml"));
}

TEST(ReadZipEntries, SelectsByPrefixAndSuffix) {
    // The names are near misses: ".bak" and ".rels" fail the suffix, and "slideLayouts" and
    // "_rels/" fail the prefix. "slide.xml" matches with nothing between prefix and suffix. It
    // also stays after "slide1.xml", which shows that reading does not sort.
    const std::string archive = ZipWriter()
                                    .add_stored("ppt/slides/slide1.xml", "1")
                                    .add_stored("ppt/slides/_rels/slide1.xml.rels", "r")
                                    .add_stored("ppt/slides/slide1.xml.bak", "b")
                                    .add_stored("ppt/slides/slide.xml", "0")
                                    .add_stored("ppt/slideLayouts/slideLayout1.xml", "l")
                                    .finish();
    const auto entries = read_zip_entries(archive, ZipSelection::prefixed("ppt/slides/slide", ".xml"));
    ASSERT_TRUE(entries.ok());
    EXPECT_THAT(names_of(*entries), ElementsAre("ppt/slides/slide1.xml", "ppt/slides/slide.xml"));
}

TEST(ReadZipEntries, FindsTheEndRecordBehindTheLongestComment) {
    // 65535 is the largest value of the 16-bit comment length. The end record then starts 22 +
    // 65535 = 65557 bytes before the end, still inside the searched range.
    const std::string archive =
        ZipWriter().add_stored("word/document.xml", "doc").archive_comment(std::string(65535, 'c')).finish();
    const auto data = read_zip_entry(archive, "word/document.xml");
    ASSERT_TRUE(data.ok()) << data.error();
    EXPECT_EQ(*data, "doc");
}

TEST(ReadZipEntries, SearchesTheLast66000BytesForTheEndRecord) {
    // Signature plus 18 zero bytes make a complete 22-byte end record that declares no entries.
    // With 65978 filler bytes the input is exactly 66000 long and the record sits at offset 0; one
    // more byte moves the lowest examined offset to 1 and the record is missed. The filler is
    // accepted although the record declares a comment length of zero.
    const std::string empty_record = "PK\x05\x06"s + std::string(18, '\0');
    // The record at L - 66000 is the lowest offset examined.
    const std::string inside = empty_record + std::string(66000 - 22, 'p');
    const auto found = read_zip_entries(inside, ZipSelection::exact("x"));
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_TRUE(found->empty());
    EXPECT_EQ(error_of(inside + "p", ZipSelection::exact("x")), "invalid docx zip: EOCD not found");
}

TEST(ReadZipEntries, TakesTheSignatureNearestTheEndEvenInsideTheComment) {
    // The search runs backwards and settles on the fake record, which declares no entries, so the
    // read succeeds with nothing and the real directory is not consulted.
    const std::string fake_empty_record = "PK\x05\x06"s + std::string(18, '\0');
    const std::string shadowed = ZipWriter()
                                     .add_stored("word/document.xml", "doc")
                                     .archive_comment("note " + fake_empty_record)
                                     .finish();
    const auto entries = read_zip_entries(shadowed, ZipSelection::exact("word/document.xml"));
    ASSERT_TRUE(entries.ok()) << entries.error();
    EXPECT_TRUE(entries->empty());

    // Only 8 bytes follow from this signature to the end, fewer than the 22 of an end record. The
    // reader reports that instead of falling back to the real record before it.
    const std::string cut_short =
        ZipWriter().add_stored("a", "b").archive_comment("tail PK\x05\x06 end").finish();
    EXPECT_EQ(error_of(cut_short, ZipSelection::exact("a")), "invalid docx zip: truncated EOCD");
}

TEST(ReadZipEntries, ReportsEachStructuralFault) {
    const std::string archive = ZipWriter().add_stored("word/document.xml", "doc").finish();
    // The directory offset lies 16 bytes into the 22-byte end record, hence size - 6; the total
    // entry count lies 10 bytes in, hence size - 12 in the cases below.
    const std::size_t central = central_directory(archive);
    // The archive has one member, so its local header starts the file.
    const std::uint32_t local = 0;

    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    // Changes a fresh copy, so each case carries one fault and the shared archive stays intact for
    // the next.
    auto patched = [&](auto change) {
        std::string copy = archive;
        change(copy);
        return copy;
    };
    // The cases go from the end record to the directory, the local header and the data. The short
    // record has 4 + 17 = 21 bytes, one too few. With the count raised to 2, the reader looks for
    // a second header where the end record begins and finds the wrong signature.
    const Case cases[] = {
        {"empty input", "", "invalid docx zip: EOCD not found"},
        {"three bytes", "PK\x05", "invalid docx zip: EOCD not found"},
        {"no signature", std::string(500, 'z'), "invalid docx zip: EOCD not found"},
        {"short end record", "PK\x05\x06"s + std::string(17, '\0'), "invalid docx zip: truncated EOCD"},
        {"directory offset past the end",
         patched([&](std::string& b) { patch_u32(b, b.size() - 6, static_cast<std::uint32_t>(b.size())); }),
         "invalid docx zip: central directory entry is invalid"},
        {"wrong central signature", patched([&](std::string& b) { b[central + 2] = 'X'; }),
         "invalid docx zip: central directory entry is invalid"},
        {"more entries than headers", patched([&](std::string& b) { patch_u16(b, b.size() - 12, 2); }),
         "invalid docx zip: central directory entry is invalid"},
        {"name past the end", patched([&](std::string& b) { patch_u16(b, central + 28, 0xFFFF); }),
         "invalid docx zip: entry name is truncated"},
        {"local header offset past the end", patched([&](std::string& b) {
             // This offset is inside the file, but the 10 bytes left there cannot hold the 30
             // fixed bytes of a local header.
             patch_u32(b, central + 42, static_cast<std::uint32_t>(b.size() - 10));
         }),
         "invalid docx zip: local file header is invalid"},
        {"ZIP64 marker taken literally",
         patched([&](std::string& b) { patch_u32(b, central + 42, 0xFFFFFFFF); }),
         "invalid docx zip: local file header is invalid"},
        {"wrong local signature", patched([&](std::string& b) { b[local + 3] = '\x09'; }),
         "invalid docx zip: local file header is invalid"},
        {"data past the end", patched([&](std::string& b) { patch_u32(b, central + 20, 0x7FFFFFFF); }),
         "invalid docx zip: entry data is truncated"},
        {"local extra field past the end", patched([&](std::string& b) { patch_u16(b, local + 28, 0xFFFF); }),
         "invalid docx zip: entry data is truncated"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(c.bytes, ZipSelection::exact("word/document.xml")), c.error) << c.what;
}

TEST(ReadZipEntries, FailsOnEveryTruncationOfAnArchive) {
    const std::string archive =
        ZipWriter().add_deflated("word/document.xml", korean + japanese).add_stored("b", "english").finish();
    // The full length is left out because that read succeeds. Any shorter prefix has lost at least
    // the last byte of the end record, which the archive ends with.
    for (std::size_t length = 0; length < archive.size(); ++length) {
        const auto result =
            read_zip_entries(archive.substr(0, length), ZipSelection::exact("word/document.xml"));
        EXPECT_FALSE(result.ok()) << "length " << length;
    }
}

TEST(ReadZipEntries, OnlyExaminesTheSelectedMembers) {
    // Method 12 would be an error if this member were selected, so the test also shows that the
    // method of an unselected member is not checked.
    std::string archive = ZipWriter()
                              .add(ZipMemberSpec{"odd.bin", "x", 12, false, {}, {}, {}})
                              .add_stored("word/document.xml", "doc")
                              .finish();
    // Point the unselected member's local header at nonsense: it is never looked at.
    patch_u32(archive, central_directory(archive) + 42, 0xFFFFFFF0);
    EXPECT_EQ(*read_zip_entry(archive, "word/document.xml"), "doc");
}

TEST(ReadZipEntries, TheFirstFaultEndsTheWholeRead) {
    // The first slide is readable, yet the result is the error alone: no partial list is returned.
    const std::string with_method_12 =
        ZipWriter()
            .add_stored("ppt/slides/slide1.xml", "fine")
            .add(ZipMemberSpec{"ppt/slides/slide2.xml", "x", 12, false, {}, {}, {}})
            .finish();
    EXPECT_EQ(error_of(with_method_12, ZipSelection::prefixed("ppt/slides/slide", ".xml")),
              "unsupported docx zip compression method: 12");

    // A broken central header of a member that would not be selected still fails the read.
    std::string archive =
        ZipWriter().add_stored("word/document.xml", "doc").add_stored("other", "o").finish();
    // A central header has 46 fixed bytes before its name, and this name has 17, so the second
    // header starts 63 bytes into the directory. The selected member comes first, which shows that
    // the walk goes on after a match.
    const std::size_t second = central_directory(archive) + 46 + std::string("word/document.xml").size();
    archive[second] = 'Q';
    EXPECT_EQ(error_of(archive, ZipSelection::exact("word/document.xml")),
              "invalid docx zip: central directory entry is invalid");
}

TEST(ReadZipEntries, PassesTheDecompressorsMessageOn) {
    // The last field supplies the member's compressed bytes directly, bypassing the writer's own
    // compression. The low three bits of 0x07 are all set: a final block with the reserved type 3.
    ZipMemberSpec bad_block{"word/document.xml", "", 8, false, {}, {}, "\x07\x00\x00"s};
    EXPECT_EQ(error_of(ZipWriter().add(bad_block).finish(), ZipSelection::exact("word/document.xml")),
              "invalid block type");

    // Half a valid stream is stored with a matching member size, so the container is sound and the
    // fault appears only while inflating.
    const std::string stream = testing::deflate_raw(korean + japanese + std::string(3000, 'q'));
    ZipMemberSpec cut{"word/document.xml", "", 8, false, {}, {}, stream.substr(0, stream.size() / 2)};
    EXPECT_EQ(error_of(ZipWriter().add(cut).finish(), ZipSelection::exact("word/document.xml")),
              "unexpected end of deflate data");

    // Bytes after the end of the stream are not part of the member.
    ZipMemberSpec trailing{"word/document.xml", "", 8, false, {}, {}, testing::deflate_raw("text") + "junk"};
    EXPECT_EQ(*read_zip_entry(ZipWriter().add(trailing).finish(), "word/document.xml"), "text");
}

TEST(ReadZipEntries, RefusesAMemberThatInflatesPastTheLimit) {
    // Repeated zeros compress to very little, which lets a small container reach the limit.
    // Exactly the limit is accepted; one byte more is refused.
    const std::string limit_sized(zip_inflated_size_limit, '\0');
    ZipMemberSpec at_limit{"word/document.xml", "", 8, false, {}, {}, testing::deflate_raw(limit_sized, 1)};
    const auto fits = read_zip_entry(ZipWriter().add(at_limit).finish(), "word/document.xml");
    ASSERT_TRUE(fits.ok()) << fits.error();
    EXPECT_EQ(fits->size(), zip_inflated_size_limit);

    // A bomb: far under a mebibyte on disk, one byte over the limit inflated.
    ZipMemberSpec bomb{"word/document.xml", "", 8, false, {}, {}, testing::deflate_raw(limit_sized + "!", 1)};
    const std::string container = ZipWriter().add(bomb).finish();
    // Keeps the input small, so the refusal can only come from the inflated size.
    ASSERT_LT(container.size(), 1'048'576u);
    EXPECT_EQ(error_of(container, ZipSelection::exact("word/document.xml")),
              "docx zip entry inflates beyond the 64 MiB limit");
}

TEST(ReadZipEntries, CountsTheLimitOverAllSelectedMembersOfOneRead) {
    // Two halves use up the budget exactly, so the single byte of the third member tips it over.
    // That member is stored, not deflated, so stored data counts too.
    const std::string payload = testing::deflate_raw(std::string(zip_inflated_size_limit / 2, '\0'), 1);
    ZipMemberSpec first{"xl/worksheets/sheet1.xml", "", 8, false, {}, {}, payload};
    ZipMemberSpec second{"xl/worksheets/sheet2.xml", "", 8, false, {}, {}, payload};
    ZipMemberSpec third{"xl/worksheets/sheet3.xml", "", 0, false, {}, {}, "x"};
    const std::string archive = ZipWriter().add(first).add(second).add(third).finish();
    EXPECT_EQ(error_of(archive, ZipSelection::prefixed("xl/worksheets/sheet", ".xml")),
              "docx zip entry inflates beyond the 64 MiB limit");
    // Each read has its own budget.
    EXPECT_TRUE(read_zip_entry(archive, "xl/worksheets/sheet2.xml").ok());
}

TEST(ReadZipEntry, TakesTheLastOfDuplicateNames) {
    // The duplicates differ in content and in compression method, so "second" can only come from
    // the later directory entry.
    const std::string archive = ZipWriter()
                                    .add_stored("word/document.xml", "first")
                                    .add_deflated("word/document.xml", "second")
                                    .finish();
    EXPECT_EQ(*read_zip_entry(archive, "word/document.xml"), "second");
}

TEST(ReadZipEntry, NamesTheMissingMember) {
    // An archive without members is just the 22-byte end record. A selection that matches nothing
    // succeeds with an empty list, while asking for one named member fails.
    const std::string empty_archive = ZipWriter().finish();
    ASSERT_EQ(empty_archive.size(), 22u);
    EXPECT_TRUE(read_zip_entries(empty_archive, ZipSelection::prefixed("", ".xml"))->empty());
    EXPECT_EQ(read_zip_entry(empty_archive, "word/document.xml").error(),
              "docx entry not found: word/document.xml");
    // Names are compared with case, so a member differing only in capitals counts as missing.
    const std::string other = ZipWriter().add_stored("Word/Document.xml", "case differs").finish();
    EXPECT_EQ(read_zip_entry(other, "word/document.xml").error(), "docx entry not found: word/document.xml");
}

TEST(ReadZipEntries, DecodesNamesLossily) {
    // The byte 0xFF cannot occur in UTF-8, so it comes back as U+FFFD and the rest of the name
    // survives.
    const std::string archive = ZipWriter().add_stored("bad\xFFname.xml", "x").finish();
    const auto entries = read_zip_entries(archive, ZipSelection::prefixed("bad", ".xml"));
    ASSERT_TRUE(entries.ok());
    EXPECT_THAT(names_of(*entries), ElementsAre("bad\uFFFDname.xml"));
}

TEST(SortZipEntriesByName, ComparesBytesAndKeepsEqualNamesInOrder) {
    // Byte order is not numeric order: "slide10" precedes "slide2" because '1' < '2', and
    // "slide1.xml" precedes "slide10.xml" because '.' < '0'. The Korean name starts with byte 0xEA
    // and must sort after 'z', which needs an unsigned comparison.
    std::vector<ZipEntry> entries = {{"ppt/slides/slide2.xml", "2"},  {"ppt/slides/slide10.xml", "10"},
                                     {"ppt/slides/slide1.xml", "1"},  {"ppt/slides/slide가.xml", "ko"},
                                     {"ppt/slides/slide1.xml", "1b"}, {"ppt/slides/slidez.xml", "z"}};
    sort_zip_entries_by_name(entries);
    // Compares the data because the two equal names could not show whether their order was kept.
    std::vector<std::string> data;
    for (const ZipEntry& entry : entries)
        data.push_back(entry.data);
    EXPECT_THAT(data, ElementsAre("1", "1b", "10", "2", "z", "ko"));
}

}  // namespace
}  // namespace teroa::text
