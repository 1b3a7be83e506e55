/*
 * Shows which text the file commands work on when a DocumentTextSource is registered in the
 * application's states, and when none is. The fake source returns a sentence that differs from
 * what is written to disk, so each answer reveals where its text came from. It also records every
 * path it is asked for, which lets the tests count extractions. A test starts the shell first,
 * then registers the source, then adds files by a direct row or by a folder scan, and finally
 * calls the commands through the channel.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <vector>

#include "app/shared_state.h"
#include "shell_fixture.h"
#include "store/local_db.h"

// The preview, the key sentences, the scan and the reindex take a file's text from the registered extractor
// (its worker pool), and answer its failures as they answer those of extraction in process.
namespace teroa::app {
namespace {

using testing::ShellTest;

json::Value args(const std::string& text) { return *json::parse(text); }

class DocumentTextSourceTest : public ShellTest {
protected:
    // Puts the file on disk and its row in the store without a scan, so no extraction happens yet.
    // The temporary stream closes at the end of its statement, which means the text is fully
    // written before the row is inserted.
    void index_file(const std::string& id, const std::filesystem::path& path) {
        std::ofstream(path) << "what the file itself says.";
        insert_file_row(id, path);
    }
    // Answers for files by name, and remembers what it was asked.
    void register_source() {
        auto source = std::make_shared<DocumentTextSource>();
        // The function captures the fixture by pointer, and locks around the record because it may
        // be called from a thread other than the test's.
        source->extract = [this](const std::string& path) -> text::ExtractedText {
            {
                std::lock_guard<std::mutex> held(mutex_);
                asked_.push_back(path);
            }
            if (path.ends_with("crash.txt"))
                return fail("text extraction crashed on this file (signal SIGSEGV)");
            // Fails with a status constant in place of a free message; the commands tell the two
            // apart, as the preview test checks.
            if (path.ends_with("gone.txt")) return fail(std::string(text::status_missing));
            return std::string("Text from the workers. Second sentence here.");
        };
        // In a helper an ASSERT ends only the helper, so the test would carry on after a failure
        // here, though it is still marked failed.
        ASSERT_TRUE(app().states().manage(std::move(source)));
    }
    // Hands out a copy made under the lock, so callers can inspect it while the source goes on
    // recording.
    std::vector<std::string> asked() {
        std::lock_guard<std::mutex> held(mutex_);
        return asked_;
    }

    std::mutex mutex_;
    std::vector<std::string> asked_;
};

TEST_F(DocumentTextSourceTest, PreviewAndKeySentencesUseTheRegisteredExtractor) {
    ASSERT_TRUE(start().ok());
    register_source();
    index_file("ok", root() / "notes.txt");
    index_file("crash", root() / "crash.txt");
    // Like crash.txt, this file does exist on disk with readable text, so the MISSING status below
    // can come only from the registered source.
    index_file("gone", root() / "gone.txt");

    platform::CallOutcome preview =
        app().call("read_local_file_preview", args(R"({"input":{"localFileId":"ok"}})"));
    ASSERT_TRUE(preview.ok) << preview.body;
    EXPECT_NE(preview.body.find(R"("previewText":"Text from the workers. Second sentence here.")"),
              std::string::npos)
        << preview.body;
    platform::CallOutcome sentences =
        app().call("extract_local_file_key_sentences", args(R"({"input":{"localFileId":"ok"}})"));
    ASSERT_TRUE(sentences.ok) << sentences.body;
    EXPECT_NE(sentences.body.find("Text from the workers."), std::string::npos) << sentences.body;

    // A crashed worker fails the command with its text; a status is an answer.
    for (const char* command : {"read_local_file_preview", "extract_local_file_key_sentences"}) {
        platform::CallOutcome crashed = app().call(command, args(R"({"input":{"localFileId":"crash"}})"));
        EXPECT_FALSE(crashed.ok) << command;
        EXPECT_EQ(crashed.body, "text extraction crashed on this file (signal SIGSEGV)") << command;
        platform::CallOutcome gone = app().call(command, args(R"({"input":{"localFileId":"gone"}})"));
        ASSERT_TRUE(gone.ok) << command << ": " << gone.body;
        EXPECT_NE(gone.body.find(R"("status":"MISSING")"), std::string::npos) << gone.body;
    }
    // Two commands on the good file, then the same two on each of the crashing and the missing
    // one, make 2 + 4 = 6: every command asks the source anew, and a failure is not tried a second
    // time.
    EXPECT_EQ(asked().size(), 6u);
    EXPECT_EQ(asked().front(), (root() / "notes.txt").string());
}

// No source is registered, so the preview has to hold the text on disk. This is the counterpart
// that gives the differing sentence in the other tests its meaning.
TEST_F(DocumentTextSourceTest, WithoutARegisteredExtractorTheFileIsReadHere) {
    ASSERT_TRUE(start().ok());
    index_file("ok", root() / "notes.txt");
    platform::CallOutcome preview =
        app().call("read_local_file_preview", args(R"({"input":{"localFileId":"ok"}})"));
    ASSERT_TRUE(preview.ok) << preview.body;
    EXPECT_NE(preview.body.find(R"("previewText":"what the file itself says.")"), std::string::npos)
        << preview.body;
}

TEST_F(DocumentTextSourceTest, ScanAndReindexIndexTheRegisteredExtractorsText) {
    ASSERT_TRUE(start().ok());
    register_source();
    const std::filesystem::path docs = root() / "docs";
    std::filesystem::create_directories(docs);
    std::ofstream(docs / "notes.txt") << "what the file itself says.";
    // The pick must be scripted before the command runs, since the headless picker otherwise
    // counts as cancelled.
    app().script_folder_pick(docs);
    platform::CallOutcome picked = app().call("select_managed_folder");
    ASSERT_TRUE(picked.ok) << picked.body;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(picked.body, match, std::regex(R"re("localFolderId":"([^"]+)")re")));
    platform::CallOutcome scanned =
        app().call("scan_managed_folder", args(R"({"input":{"localFolderId":")" + match[1].str() + R"("}})"));
    ASSERT_TRUE(scanned.ok) << scanned.body;
    // A single entry after both the pick and the scan: one file costs one extraction.
    EXPECT_EQ(asked(), std::vector<std::string>{(docs / "notes.txt").string()});

    // The index holds the workers' text, not the file's own.
    platform::CallOutcome found = app().call("search_local_files", args(R"({"input":{"query":"workers"}})"));
    ASSERT_TRUE(found.ok) << found.body;
    // The match is reused and from here on holds the file's id, no longer the folder's. It refers
    // into the searched string, so that outcome has to stay alive while match is read.
    ASSERT_TRUE(std::regex_search(found.body, match, std::regex(R"re("localFileId":"([^"]+)")re")))
        << found.body;
    EXPECT_EQ(
        app().call("search_local_files", args(R"({"input":{"query":"itself"}})")).body.find("localFileId"),
        std::string::npos);

    platform::CallOutcome reindexed =
        app().call("reindex_file", args(R"({"input":{"localFileId":")" + match[1].str() + R"("}})"));
    ASSERT_TRUE(reindexed.ok) << reindexed.body;
    // The file has not changed since the scan, yet reindexing asks for its text again: one request
    // from the scan and one from here. The searches in between added none.
    EXPECT_EQ(asked().size(), 2u);
}

}  // namespace
}  // namespace teroa::app
