#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <vector>

#include "app/shared_state.h"
#include "shell_fixture.h"
#include "store/local_db.h"

// The preview and the key sentences take a file's text from the program's registered extractor
// (its worker pool), and answer its failures as they answer those of extraction in process.
namespace teroa::app {
namespace {

using testing::ShellTest;

json::Value args(const std::string& text) { return *json::parse(text); }

class DocumentTextSourceTest : public ShellTest {
protected:
    void index_file(const std::string& id, const std::filesystem::path& path) {
        std::ofstream(path) << "what the file itself says.";
        auto db = app().states().get<store::LocalDbState>();
        ASSERT_NE(db, nullptr);
        auto lock = db->lock();
        ASSERT_TRUE(lock.ok());
        ASSERT_TRUE(
            (*lock)
                ->execute("INSERT INTO local_files (id, local_folder_id, file_name, local_path, updated_at) "
                          "VALUES (?1, 'folder-1', ?2, ?3, 0)",
                          id, path.filename().string(), path.string())
                .ok());
    }
    // Answers for files by name, and remembers what it was asked.
    void register_source() {
        auto source = std::make_shared<DocumentTextSource>();
        source->extract = [this](const std::string& path) -> text::ExtractedText {
            {
                std::lock_guard<std::mutex> held(mutex_);
                asked_.push_back(path);
            }
            if (path.ends_with("crash.txt"))
                return fail("text extraction crashed on this file (signal SIGSEGV)");
            if (path.ends_with("gone.txt")) return fail(std::string(text::status_missing));
            return std::string("Text from the workers. Second sentence here.");
        };
        ASSERT_TRUE(app().states().manage(std::move(source)));
    }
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
    EXPECT_EQ(asked().size(), 6u);
    EXPECT_EQ(asked().front(), (root() / "notes.txt").string());
}

TEST_F(DocumentTextSourceTest, WithoutARegisteredExtractorTheFileIsReadHere) {
    ASSERT_TRUE(start().ok());
    index_file("ok", root() / "notes.txt");
    platform::CallOutcome preview =
        app().call("read_local_file_preview", args(R"({"input":{"localFileId":"ok"}})"));
    ASSERT_TRUE(preview.ok) << preview.body;
    EXPECT_NE(preview.body.find(R"("previewText":"what the file itself says.")"), std::string::npos)
        << preview.body;
}

}  // namespace
}  // namespace teroa::app
