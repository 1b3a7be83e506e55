/*
 * Runs extract_local_file_key_sentences against a real SQLite database and real files in a
 * temporary directory. A test writes a file, adds a row for it to local_files, then calls run with
 * the row's id and looks at the reply. The tests separate answers from errors: a missing or
 * unsupported file is a successful reply with a status word, while an unknown id or a database
 * fault is an error. The last test uses two threads to show that the connection is free while text
 * is being extracted.
 */
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "core/time.h"
#include "files/file_checksum.h"
#include "store/local_db.h"
#include "store/schema.h"
#include "support/wait_until.h"
#include "text/local_file_key_sentences.h"

namespace teroa::text {
namespace {

namespace fs = std::filesystem;

class KeySentenceCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // finished name is read back from the same variable.
        std::string pattern = (fs::temp_directory_path() / "teroa-keysent-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        auto connection = store::open_local_db_connection(dir_ / "teroa-local.sqlite3");
        ASSERT_TRUE(connection.ok()) << connection.error();
        // The schema is created while the connection is still held here; the next statement moves
        // it into LocalDbState.
        ASSERT_TRUE(store::run_schema(*connection).ok());
        db_ =
            std::make_unique<store::LocalDbState>(std::move(connection).value(), dir_ / "teroa-local.sqlite3",
                                                  platform::DataProtection(dir_ / "key"));
    }
    void TearDown() override {
        // Closes the database before its directory is removed, so no open file is left behind in
        // it.
        db_.reset();
        // With an error code remove_all does not throw, so a failed clean-up cannot fail the test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string write_file(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    void add_row(const std::string& id, const std::string& path, std::optional<std::string> checksum) {
        // The lock lasts until the function returns. A test must not hold one itself while it
        // calls this helper or run, since both need the connection.
        auto lock = db_->lock();
        ASSERT_TRUE(lock.ok());
        const Status inserted = (*lock)->execute(
            "INSERT INTO local_files (id, local_folder_id, file_name, local_path, checksum, updated_at) "
            "VALUES (?1, 'folder-1', ?2, ?3, ?4, 0)",
            id, fs::path(path).filename().string(), path, checksum);
        ASSERT_TRUE(inserted.ok()) << inserted.error();
    }

    std::optional<std::string> stored_checksum(const std::string& id) {
        auto lock = db_->lock();
        // The query is declared after the lock, so it is destroyed first and the statement ends
        // while the connection is still held.
        auto query = (*lock)->prepare("SELECT checksum FROM local_files WHERE id = ?1");
        EXPECT_TRUE(query->bind(1, id).ok());
        EXPECT_TRUE(*query->step());
        return *query->optional_text(0);
    }

    // The optional inputs stay empty and the default extractor is used, so the real files are
    // read.
    Result<LocalFileKeySentenceResult> run(const std::string& id) {
        return extract_local_file_key_sentences(*db_, LocalFileKeySentenceInput{id, {}, {}, {}},
                                                files::file_checksum);
    }

    // Fixes the current time for each test, which lets the expected extracted_at be written as a
    // literal.
    ScopedClock clock_{[] { return instant_from_unix_millis(1'765'000'000'000); }};
    fs::path dir_;
    std::unique_ptr<store::LocalDbState> db_;
};

TEST_F(KeySentenceCommandTest, IndexedFileWithoutChecksumGetsOneComputedButNotStored) {
    const std::string path = write_file("plan.txt", "Alphaword betaword. Gammaword deltaword 7.");
    add_row("file-1", path, std::nullopt);
    const Result<LocalFileKeySentenceResult> reply = run("file-1");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->status, "READY");
    EXPECT_EQ(reply->file_name, "plan.txt");
    EXPECT_EQ(reply->path, path);
    EXPECT_EQ(reply->mime_type, "text/plain");
    EXPECT_EQ(reply->combined_text, "Alphaword betaword.\nGammaword deltaword 7.");
    // Stops the test if the count is wrong, because the lines below index into the list.
    ASSERT_EQ(reply->key_sentences.size(), 2u);
    EXPECT_EQ(reply->key_sentences[0].score, 1.178);
    EXPECT_EQ(reply->key_sentences[1].score, 1.322);
    EXPECT_EQ(reply->checksum, files::file_checksum(path).value());
    // The computed checksum goes into the reply only; the row must still hold NULL after the call.
    EXPECT_EQ(stored_checksum("file-1"), std::nullopt);
}

TEST_F(KeySentenceCommandTest, StoredChecksumIsRepliedAsStored) {
    const std::string path = write_file("notes.md", "Alphaword betaword. Gammaword deltaword 7.");
    // The stored value is clearly no digest of this file, so a checksum computed anew would show
    // up in the reply.
    add_row("file-2", path, "stored-checksum");
    const Result<LocalFileKeySentenceResult> reply = run("file-2");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->checksum, "stored-checksum");
    EXPECT_EQ(reply->mime_type, "text/markdown");
}

TEST_F(KeySentenceCommandTest, StatusWordsAreAnswers) {
    // Only the row is added and no file is written. The reply can still give the file name and the
    // stored checksum, since both come from the index.
    add_row("gone", (dir_ / "deleted.txt").string(), "abc");
    Result<LocalFileKeySentenceResult> reply = run("gone");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->status, "MISSING");
    EXPECT_EQ(reply->checksum, "abc");
    EXPECT_EQ(reply->file_name, "deleted.txt");
    EXPECT_EQ(reply->extracted_at, "2025-12-06T05:46:40+00:00");

    // A missing file without a stored checksum: no checksum either, and no error.
    add_row("gone-too", (dir_ / "also-deleted.txt").string(), std::nullopt);
    reply = run("gone-too");
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status, "MISSING");
    EXPECT_EQ(reply->checksum, std::nullopt);

    const std::string doc = write_file("old.doc", "binary stuff");
    add_row("doc", doc, std::nullopt);
    reply = run("doc");
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status, "UNSUPPORTED");
    EXPECT_EQ(reply->mime_type, "application/msword");
    // The type is refused, but the file exists, so its checksum is computed all the same.
    EXPECT_EQ(reply->checksum, files::file_checksum(doc).value());
}

TEST_F(KeySentenceCommandTest, Failures) {
    Result<LocalFileKeySentenceResult> reply = run("no-such-id");
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "local file not found in managed index: no-such-id");

    {
        // The inner block releases this lock before run asks for it again.
        auto lock = db_->lock();
        ASSERT_TRUE((*lock)->execute("DROP TABLE local_files").ok());
    }
    reply = run("file-1");
    ASSERT_FALSE(reply.ok());
    // The database's own message is passed on unchanged. The table is looked up before the id, so
    // it does not matter that file-1 was never added.
    EXPECT_EQ(reply.error(), "no such table: local_files");

    // This step comes last because the database cannot be reached once its lock fails.
    db_->poison_for_test();
    reply = run("file-1");
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "db lock failed");
}

// A large document takes seconds to extract: meanwhile another command gets the connection.
TEST_F(KeySentenceCommandTest, ExtractionRunsWithoutTheSharedConnection) {
    const std::string path = write_file("big.txt", "unused");
    // A checksum is already stored, so none has to be computed and the timing depends on the
    // extraction alone.
    add_row("file-1", path, std::string(64, 'a'));
    std::mutex mutex;
    std::condition_variable changed;
    // The three flags are shared by both threads and are read and written only under the mutex.
    bool extracting = false;
    bool other_done = false;
    bool extraction_ended = false;
    // The extraction goes on until the second caller had the connection, or the deadline passed.
    const FileTextExtractor slow = [&](const std::string&) -> ExtractedText {
        // wait_for gives the mutex up while it waits, so the other thread can set other_done. The
        // predicate is checked again at each wake-up, which covers spurious ones and a
        // notification sent too early.
        std::unique_lock held(mutex);
        extracting = true;
        changed.notify_all();
        changed.wait_for(held, teroa::testing::generous_deadline, [&] { return other_done; });
        extraction_ended = true;
        return std::string("Alphaword betaword gammaword. Deltaword epsilonword zetaword.");
    };
    // The async policy forces a separate thread; a deferred call would not start before get, and
    // the wait below would time out. The future is declared after the flags and the mutex, so on
    // an early return its destructor waits for the thread while they still exist.
    auto first = std::async(std::launch::async, [&] {
        return extract_local_file_key_sentences(*db_, LocalFileKeySentenceInput{"file-1", {}, {}, {}},
                                                files::file_checksum, slow);
    });
    {
        std::unique_lock held(mutex);
        // Without this wait the lock below could be taken before the extraction had begun, and the
        // test would prove nothing.
        ASSERT_TRUE(changed.wait_for(held, teroa::testing::generous_deadline, [&] { return extracting; }));
    }
    const auto asked = std::chrono::steady_clock::now();
    {
        // If the command kept the connection during extraction, this call would block until the
        // extractor gave up at its deadline, and extraction_ended would then be true.
        auto lock = db_->lock();
        ASSERT_TRUE(lock.ok());
    }
    const auto waited = std::chrono::steady_clock::now() - asked;
    bool extraction_still_running = false;
    {
        std::lock_guard held(mutex);
        // Must be read before other_done is set, because that flag is what lets the extractor
        // finish.
        extraction_still_running = !extraction_ended;
        other_done = true;
    }
    changed.notify_all();
    EXPECT_TRUE(extraction_still_running)
        << "the second caller waited "
        << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
        << " ms, until the extraction had ended";
    // Waits for the first command to end and shows that it still gives a normal reply after the
    // connection was used in between.
    const Result<LocalFileKeySentenceResult> reply = first.get();
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->status, "READY");
}

}  // namespace
}  // namespace teroa::text
