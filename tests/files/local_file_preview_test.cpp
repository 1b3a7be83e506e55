/*
 * Checks the text preview of an indexed file: its length limit, the status given when there is no
 * text to show, real errors, and what happens when the row changes during extraction. Tests add a
 * row, mostly for a file they write, and call the command with JSON input, so decoding is covered
 * as well. The last test passes its own extractor, which waits at a gate while other commands use
 * the database.
 */
#include "files/local_file_preview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "core/unicode.h"
#include "files/managed_folder_registry.h"
#include "files_fixture.h"
#include "support/gate.h"
#include "text/extract_file_text.h"
#include "support/zip_writer.h"
#include "text/extracted_text.h"

namespace teroa::files {
namespace {

namespace fs = std::filesystem;

class PreviewTest : public testing::FilesTest {
protected:
    // Writes only the row, with the name taken from the path. The file need not exist, which is
    // how a missing one is set up.
    void add_row(const std::string& id, const fs::path& path) {
        exec("INSERT INTO local_files (id, local_folder_id, file_name, local_path, updated_at) VALUES ('" +
             id + "', 'f', '" + path.filename().string() + "', '" + path.string() + "', 1)");
    }
    Result<LocalFilePreview> preview(const std::string& input_json) {
        return read_local_file_preview(db(), input<LocalFilePreviewInput>(input_json));
    }
};

// The limit defaults to 4000 and is held between 200 and 12000, so 0 and 150 both give 200 and
// 50000 gives 12000. An array works as input too, but needs both elements, with null for the
// default.
TEST_F(PreviewTest, LimitBounds) {
    std::string text;
    // Alternates a three-byte and a one-byte character: 13000 characters in 26000 bytes. A limit
    // counted in bytes would give the wrong length, and the text is longer than the highest limit,
    // so each case is cut.
    for (int i = 0; i < 13000; ++i)
        text += (i % 2 == 0) ? "가" : "a";
    add_row("big", write(docs_ / "big.txt", text));
    struct Case {
        const char* input;
        std::size_t chars;
    };
    const Case cases[] = {
        {R"({"localFileId": "big"})", 4000},
        {R"({"localFileId": "big", "maxChars": null})", 4000},
        {R"(["big", null])", 4000},
        {R"({"localFileId": "big", "maxChars": 0})", 200},
        {R"({"localFileId": "big", "maxChars": 150})", 200},
        {R"({"localFileId": "big", "maxChars": 50000})", 12000},
        {R"({"localFileId": "big", "maxChars": 12000})", 12000},
        {R"(["big", 777])", 777},
    };
    for (const Case& c : cases) {
        auto result = preview(c.input);
        ASSERT_TRUE(result.ok()) << c.input;
        EXPECT_EQ(unicode::char_count(*result->preview_text), c.chars) << c.input;
        EXPECT_TRUE(result->truncated);
    }
    // Values that are not whole numbers from zero up fail in decoding; -1 is not raised to 200 as
    // 0 is.
    EXPECT_FALSE(decode_input<LocalFilePreviewInput>(R"({"localFileId": "big", "maxChars": -1})").ok());
    EXPECT_FALSE(decode_input<LocalFilePreviewInput>(R"({"localFileId": "big", "maxChars": 2.5})").ok());
    EXPECT_FALSE(decode_input<LocalFilePreviewInput>(R"(["big"])").ok());
}

// A text of exactly 200 characters at limit 200 is whole; one more character gives the same
// preview text but sets truncated.
TEST_F(PreviewTest, ExactLimitIsWhole) {
    add_row("exact", write(docs_ / "exact.md", std::string(200, 'x')));
    add_row("over", write(docs_ / "over.md", std::string(201, 'x')));
    auto exact = preview(R"({"localFileId": "exact", "maxChars": 200})");
    EXPECT_EQ(reply(exact),
              R"({"localFileId":"exact","mimeType":"text/markdown","name":"exact.md","path":")" +
                  (docs_ / "exact.md").string() + R"(","previewText":")" + std::string(200, 'x') +
                  R"(","readAt":"2023-11-14T22:13:20.123+00:00","status":"READY","truncated":false})");
    auto over = preview(R"({"localFileId": "over", "maxChars": 200})");
    EXPECT_EQ(over->preview_text, std::string(200, 'x'));
    EXPECT_TRUE(over->truncated);
}

// A file that cannot be previewed is still a successful reply, with the reason in status. The MIME
// type is given even for a missing file. Text is null except for READY, so an empty .txt (READY,
// "") differs from a .docx without text (EMPTY, null).
TEST_F(PreviewTest, StatusesAreAnswers) {
    add_row("gone", docs_ / "gone.txt");
    add_row("doc", write(docs_ / "report.doc", "old binary"));
    add_row("empty-txt", write(docs_ / "empty.txt", ""));
    add_row("empty-docx", write(docs_ / "empty.docx", teroa::testing::docx_with_body("")));
    // One byte more than 1 MiB.
    add_row("large", write(docs_ / "large.txt", std::string(1'048'577, 'a')));
    struct Case {
        const char* id;
        const char* status;
        const char* mime;
        const char* text;
    };
    const Case cases[] = {
        {"gone", "MISSING", "\"text/plain\"", "null"},
        {"doc", "UNSUPPORTED", "\"application/msword\"", "null"},
        {"empty-txt", "READY", "\"text/plain\"", "\"\""},
        {"empty-docx", "EMPTY", "\"application/vnd.openxmlformats-officedocument.wordprocessingml.document\"",
         "null"},
        {"large", "TOO_LARGE", "\"text/plain\"", "null"},
    };
    for (const Case& c : cases) {
        auto result = preview(std::string(R"({"localFileId": ")") + c.id + R"("})");
        ASSERT_TRUE(result.ok()) << c.id << ": " << result.error();
        EXPECT_EQ(result->status, c.status) << c.id;
        // Compared in encoded form, where null and an empty string stay distinct.
        EXPECT_EQ(record::encode(result->mime_type), c.mime) << c.id;
        EXPECT_EQ(record::encode(result->preview_text), c.text) << c.id;
        EXPECT_FALSE(result->truncated) << c.id;
    }
}

TEST_F(PreviewTest, Failures) {
    // Starts like a zip archive, as a .docx is, but nothing usable follows. This must be an error,
    // and its text must not be one of the status words, or damage could be taken for an ordinary
    // answer.
    add_row("broken", write(docs_ / "broken.docx", "PK\x03\x04 damaged"));
    auto broken = preview(R"({"localFileId": "broken"})");
    EXPECT_FALSE(broken.ok());
    EXPECT_FALSE(text::is_status_word(broken.error()));
    // Ids are matched with their case.
    EXPECT_EQ(reply(preview(R"({"localFileId": "Broken"})")),
              "error: local file not found in managed index: Broken");
    db().poison_for_test();
    EXPECT_EQ(reply(preview(R"({"localFileId": "broken"})")), "error: db lock failed");
}

// The file is extracted without the shared connection: another command is answered while the
// extraction is held, and the answer is the one the row gives once the text is there.
TEST_F(PreviewTest, ExtractionRunsWithoutTheSharedConnection) {
    struct Case {
        const char* name;
        std::string meanwhile;  // SQL run while the extraction is held; empty: nothing
        std::string expected;
        int extractions;
    };
    const fs::path slow = write(docs_ / "slow.txt", "slow words");
    const fs::path other = write(docs_ / "other.md", "other words");
    const auto answer = [&](const char* id, const char* name, const char* mime, const fs::path& path,
                            const char* text) {
        return std::string(R"({"localFileId":")") + id + R"(","mimeType":")" + mime + R"(","name":")" + name +
               R"(","path":")" + path.string() + R"(","previewText":")" + text +
               R"(","readAt":"2023-11-14T22:13:20.123+00:00","status":"READY","truncated":false})";
    };
    // The reply follows the row as it stands after extraction. A new name changes name and MIME
    // type but keeps the text already read. A new path makes that text the wrong one, so the other
    // file is extracted too, which makes two. A deleted row gives an error although the text was
    // read.
    const Case cases[] = {
        {"nothing meanwhile", "", answer("slow", "slow.txt", "text/plain", slow, "slow words"), 1},
        {"the row's name changed", "UPDATE local_files SET file_name = 'renamed.md'",
         answer("slow", "renamed.md", "text/markdown", slow, "slow words"), 1},
        {"the row names another file", "UPDATE local_files SET local_path = '" + other.string() + "'",
         answer("slow", "slow.txt", "text/plain", other, "other words"), 2},
        {"the row went", "DELETE FROM local_files", "error: local file not found in managed index: slow", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh row, since the one before may have renamed, redirected or
        // deleted it.
        exec("DELETE FROM local_files");
        add_row("slow", slow);
        teroa::testing::Gate gate;
        std::atomic<int> extractions{0};
        const text::FileTextExtractor held = [&](const std::string& path) {
            // Only the first file waits. The count goes up after the wait, on the preview's
            // thread, hence the atomic.
            if (path == slow.string()) gate.wait_open();
            ++extractions;
            return text::extract_file_text(path);
        };
        auto previewing = std::async(std::launch::async, [&] {
            return read_local_file_preview(db(), LocalFilePreviewInput{"slow", {}}, held);
        });
        // The row must be changed after the command has read it and before the text is there; a
        // waiter at the gate shows that this point is reached.
        ASSERT_TRUE(gate.wait_for_waiters(1));
        auto listing = std::async(std::launch::async, [&] { return list_managed_folders(db()); });
        const bool answered = listing.wait_for(teroa::testing::generous_deadline) == std::future_status::ready;
        // Skipped when the listing got no answer: the connection is then still held, and this
        // statement would wait for it with the gate closed.
        if (answered && !c.meanwhile.empty()) exec(c.meanwhile);
        // Opened before the ASSERT, whose early return would otherwise wait for the preview's
        // thread forever.
        gate.open();
        ASSERT_TRUE(answered) << "the preview held the connection while extracting";
        EXPECT_TRUE(listing.get().ok());
        EXPECT_EQ(reply(previewing.get()), c.expected);
        EXPECT_EQ(extractions.load(), c.extractions);
    }
}

}  // namespace
}  // namespace teroa::files
