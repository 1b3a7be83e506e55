#include "files/folder_scan.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

#include "files/file_checksum.h"
#include "files/managed_folder_registry.h"
#include "files_fixture.h"
#include "support/gate.h"
#include "text/extract_file_text.h"

namespace teroa::files {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class FolderScanTest : public testing::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        auto lock = db().lock();
        auto registered = register_managed_folder(**lock, docs_, now_ms_);
        ASSERT_TRUE(registered.ok()) << registered.error();
        folder_id_ = registered->local_folder_id;
    }

    std::int64_t scan() {
        auto result = scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_});
        EXPECT_TRUE(result.ok()) << result.error();
        return result.ok() ? result->changed_count : -1;
    }
    Strings events() {
        return column("SELECT event_type || ' ' || substr(local_path, " +
                      std::to_string(docs_.string().size() + 2) + ") FROM local_file_events ORDER BY rowid");
    }
    std::string file_id(const std::string& name) {
        return value("SELECT id FROM local_files WHERE file_name = '" + name + "'");
    }

    std::string folder_id_;
};

TEST_F(FolderScanTest, FirstScanThenNoChange) {
    write(docs_ / "a.txt", "alpha");
    write(docs_ / "b.md", "beta");
    write(docs_ / "sub/c.csv", "gamma");
    auto first = scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_});
    EXPECT_EQ(reply(first), R"({"changedCount":3,"localFolderId":")" + folder_id_ +
                                R"(","scannedAt":"2023-11-14T22:13:20.123+00:00"})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events WHERE event_type = 'CREATED'"), 3);
    now_ms_ += 1000;
    EXPECT_EQ(scan(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files WHERE updated_at <> 1700000000123"), 0);
}

TEST_F(FolderScanTest, DeleteRenameEditTouch) {
    write(docs_ / "a.txt", "alpha");
    write(docs_ / "b.txt", "beta");
    write(docs_ / "c.txt", "gamma");
    ASSERT_EQ(scan(), 3);

    fs::remove(docs_ / "a.txt");
    EXPECT_EQ(scan(), 1);
    EXPECT_EQ(scan(), 0);

    fs::rename(docs_ / "b.txt", docs_ / "renamed.txt");
    EXPECT_EQ(scan(), 2);

    write(docs_ / "c.txt", "gamma, edited");
    EXPECT_EQ(scan(), 1);
    fs::last_write_time(docs_ / "c.txt", fs::last_write_time(docs_ / "c.txt") + std::chrono::hours(1));
    EXPECT_EQ(scan(), 0);

    EXPECT_THAT(events(), ::testing::UnorderedElementsAre("CREATED a.txt", "CREATED b.txt", "CREATED c.txt",
                                                          "DELETED a.txt", "DELETED b.txt",
                                                          "CREATED renamed.txt", "UPDATED c.txt"));
}

TEST_F(FolderScanTest, DirectoryRenamedToDotNameDeletesEverythingBelow) {
    write(docs_ / "proj/a.txt", "a");
    write(docs_ / "proj/deep/b.txt", "b");
    write(docs_ / "keep.txt", "k");
    ASSERT_EQ(scan(), 3);
    fs::rename(docs_ / "proj", docs_ / ".proj");
    EXPECT_EQ(scan(), 2);
    EXPECT_EQ(
        column("SELECT file_name FROM local_file_events WHERE event_type = 'DELETED' ORDER BY file_name"),
        (Strings{"a.txt", "b.txt"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), 1);
}

TEST_F(FolderScanTest, FailuresWriteNothing) {
    EXPECT_EQ(reply(scan_managed_folder(db(), ManagedFolderCommandInput{"no-such-folder"})),
              "error: managed folder not found: no-such-folder");
    write(docs_ / "a.txt", "a");
    ASSERT_EQ(scan(), 1);
    fs::remove_all(docs_);
    EXPECT_EQ(reply(scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_})),
              "error: scan failed: No such file or directory (os error 2)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), 1);
    db().poison_for_test();
    EXPECT_EQ(reply(scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_})),
              "error: db lock failed");
}

TEST_F(FolderScanTest, RemovedFolderIsStillScanned) {
    write(docs_ / "a.txt", "a");
    exec("UPDATE managed_folders SET status = 'REMOVED'");
    EXPECT_EQ(scan(), 1);
}

// A FIFO must never be opened: a reader would wait for a writer forever, holding the lock.
TEST_F(FolderScanTest, FifoNeverBlocksTheScan) {
    write(docs_ / "a.txt", "a");
    const fs::path fifo = docs_ / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto scanned = std::async(std::launch::async, [this] { return scan(); });
    if (scanned.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Unblock the reader so the test can end, then fail.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        ADD_FAILURE() << "the scan blocked on a FIFO";
    }
    EXPECT_EQ(scanned.get(), 1);
    EXPECT_EQ(column("SELECT file_name FROM local_files"), Strings{"a.txt"});
}

TEST_F(FolderScanTest, LinksAreNotIndexed) {
    write(root_ / "outside/far.txt", "far");
    write(docs_ / "a.txt", "a");
    fs::create_directory_symlink(root_ / "outside", docs_ / "linked");
    fs::create_symlink(docs_ / "a.txt", docs_ / "alias.txt");
    EXPECT_EQ(scan(), 1);
    EXPECT_EQ(column("SELECT file_name FROM local_files"), Strings{"a.txt"});
}

class ReindexTest : public FolderScanTest {
protected:
    std::string reindex(const std::string& id) {
        return reply(reindex_file(db(), LocalFileReindexInput{id}));
    }
    std::string expected(const std::string& id, bool changed, const std::string& checksum,
                         const std::string& name, const std::string& status) {
        return std::string(R"({"changed":)") + (changed ? "true" : "false") + R"(,"checksum":)" + checksum +
               R"(,"localFileId":")" + id + R"(","localFolderId":")" + folder_id_ + R"(","name":")" + name +
               R"(","path":")" + (docs_ / name).string() +
               R"(","reindexedAt":"2023-11-14T22:13:21.123+00:00",)" + R"("status":")" + status + R"("})";
    }
};

TEST_F(ReindexTest, UnchangedFileIsRewrittenWithoutEvent) {
    const fs::path file = write(docs_ / "a.txt", "alpha");
    ASSERT_EQ(scan(), 1);
    const std::string id = file_id("a.txt");
    exec("UPDATE local_files SET sync_status = 'SYNCED'; UPDATE local_file_fts SET content = 'stale'");
    now_ms_ += 1000;
    EXPECT_EQ(reindex(id),
              expected(id, false, "\"" + file_checksum(file).value() + "\"", "a.txt", "REINDEXED"));
    EXPECT_EQ(value("SELECT sync_status || ':' || updated_at FROM local_files"), "SYNCED:1700000001123");
    EXPECT_EQ(column("SELECT content FROM local_file_fts"), Strings{"alpha"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 1);
}

TEST_F(ReindexTest, ChangedFileGetsUpdatedEvent) {
    const fs::path file = write(docs_ / "a.txt", "alpha");
    ASSERT_EQ(scan(), 1);
    const std::string id = file_id("a.txt");
    exec("UPDATE local_files SET sync_status = 'SYNCED'");
    write(file, "alpha two");
    now_ms_ += 1000;
    EXPECT_EQ(reindex(id),
              expected(id, true, "\"" + file_checksum(file).value() + "\"", "a.txt", "REINDEXED"));
    EXPECT_EQ(value("SELECT sync_status FROM local_files"), "LOCAL_ONLY");
    EXPECT_EQ(events(), (Strings{"CREATED a.txt", "UPDATED a.txt"}));
}

TEST_F(ReindexTest, RowWithoutChecksumButSameSizeAndTimeIsNotChanged) {
    const fs::path file = write(docs_ / "a.txt", "alpha");
    ASSERT_EQ(scan(), 1);
    const std::string id = file_id("a.txt");
    exec("UPDATE local_files SET checksum = NULL, sync_status = 'SYNCED'");
    now_ms_ += 1000;
    EXPECT_EQ(reindex(id),
              expected(id, false, "\"" + file_checksum(file).value() + "\"", "a.txt", "REINDEXED"));
    EXPECT_EQ(value("SELECT sync_status || ':' || checksum FROM local_files"),
              "SYNCED:" + file_checksum(file).value());
}

TEST_F(ReindexTest, GoneFileIsMissingOnce) {
    const fs::path file = write(docs_ / "a.txt", "alpha");
    ASSERT_EQ(scan(), 1);
    const std::string id = file_id("a.txt");
    const std::string checksum = "\"" + file_checksum(file).value() + "\"";
    fs::remove(file);
    now_ms_ += 1000;
    EXPECT_EQ(reindex(id), expected(id, true, checksum, "a.txt", "MISSING"));
    EXPECT_EQ(reindex(id), expected(id, false, checksum, "a.txt", "MISSING"));
    EXPECT_EQ(events(), (Strings{"CREATED a.txt", "DELETED a.txt"}));
}

TEST_F(ReindexTest, NotAFile) {
    write(docs_ / "a.txt", "alpha");
    write(docs_ / "p.txt", "pipe soon");
    write(docs_ / "l.txt", "link soon");
    ASSERT_EQ(scan(), 3);
    fs::remove(docs_ / "a.txt");
    fs::create_directory(docs_ / "a.txt");
    fs::remove(docs_ / "p.txt");
    ASSERT_EQ(::mkfifo((docs_ / "p.txt").c_str(), 0600), 0);
    fs::remove(docs_ / "l.txt");
    write(root_ / "target.txt", "t");
    fs::create_symlink(root_ / "target.txt", docs_ / "l.txt");
    for (const char* name : {"a.txt", "p.txt", "l.txt"})
        EXPECT_EQ(reindex(file_id(name)), "error: not a file: " + (docs_ / name).string());
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 3);
    EXPECT_EQ(reindex("no-such-file"), "error: local file not found in managed index: no-such-file");
    EXPECT_EQ(reindex(" " + file_id("a.txt")),
              "error: local file not found in managed index:  " + file_id("a.txt"));
}

// The file is hashed and extracted without the shared connection: another command is answered
// while the extraction is held, and what the reindex writes is decided against the row as it
// stands once the text is there, whatever another writer recorded meanwhile.
TEST_F(ReindexTest, ExtractionRunsWithoutTheSharedConnection) {
    struct Case {
        const char* name;
        const char* edit;  // the file's new contents before the reindex; null: unchanged
        std::function<void(const fs::path&)> meanwhile;
        bool changed;
        const char* final_text;  // the file's contents the reply and the rows are of
        const char* sync_status;
        Strings events;
        int extractions;
    };
    // What a folder watcher records for the file as it now is, on a connection of its own.
    const auto watcher_records = [this](const fs::path& file) {
        auto own = store::open_local_db_connection(db().db_path());
        ASSERT_TRUE(own.ok()) << own.error();
        const auto metadata = read_file_metadata(file);
        ASSERT_TRUE(metadata.ok());
        const FileFacts facts{file.string(), "a.txt", metadata->size, metadata->modified_at,
                              file_checksum(file).value()};
        ASSERT_TRUE(index_file_state(*own, folder_id_, facts, file, now_ms_).ok());
    };
    const Case cases[] = {
        {"nothing meanwhile", "alpha two", nullptr, true, "alpha two", "LOCAL_ONLY",
         {"CREATED a.txt", "UPDATED a.txt"}, 1},
        {"a watcher recorded the same change", "alpha two", watcher_records, false, "alpha two", "LOCAL_ONLY",
         {"CREATED a.txt", "UPDATED a.txt"}, 1},
        {"the file changed again and a watcher recorded it", "alpha two",
         [&](const fs::path& file) {
             write(file, "alpha three, longer");
             watcher_records(file);
         },
         false, "alpha three, longer", "LOCAL_ONLY", {"CREATED a.txt", "UPDATED a.txt"}, 2},
        {"the outbox marked the unchanged file synced", nullptr,
         [this](const fs::path&) { exec("UPDATE local_files SET sync_status = 'SYNCED'"); },
         false, "alpha", "SYNCED", {"CREATED a.txt"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM local_file_events; DELETE FROM local_files; DELETE FROM local_file_fts");
        now_ms_ = 1700000000123;
        const fs::path file = write(docs_ / "a.txt", "alpha");
        ASSERT_EQ(scan(), 1);
        const std::string id = file_id("a.txt");
        exec("UPDATE local_files SET sync_status = 'SYNC_PENDING'");
        if (c.edit != nullptr) write(file, c.edit);
        now_ms_ += 1000;

        teroa::testing::Gate gate;
        std::atomic<int> extractions{0};
        const TextExtractor held = [&](const std::string& path) {
            if (extractions.fetch_add(1) == 0) gate.wait_open();
            return text::extract_file_text(path);
        };
        auto reindexing = std::async(std::launch::async, [&] { return reindex_file(db(), {id}, held); });
        ASSERT_TRUE(gate.wait_for_waiters(1));
        auto other = std::async(std::launch::async, [&] { return list_managed_folders(db()); });
        const bool answered = other.wait_for(teroa::testing::generous_deadline) == std::future_status::ready;
        if (answered && c.meanwhile) c.meanwhile(file);
        gate.open();
        ASSERT_TRUE(answered) << "the reindex held the connection while extracting";
        EXPECT_TRUE(other.get().ok());

        const std::string checksum = file_checksum(file).value();
        EXPECT_EQ(reply(reindexing.get()), expected(id, c.changed, "\"" + checksum + "\"", "a.txt", "REINDEXED"));
        EXPECT_EQ(value("SELECT sync_status || ':' || checksum || ':' || updated_at FROM local_files"),
                  std::string(c.sync_status) + ":" + checksum + ":" + std::to_string(now_ms_));
        EXPECT_EQ(column("SELECT content FROM local_file_fts"), Strings{c.final_text});
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(extractions.load(), c.extractions);
    }
}

// A row that went while its file was extracted is not written again.
TEST_F(ReindexTest, RowRemovedDuringTheExtractionIsNotWrittenAgain) {
    const fs::path file = write(docs_ / "a.txt", "alpha");
    ASSERT_EQ(scan(), 1);
    const std::string id = file_id("a.txt");
    write(file, "alpha two");
    teroa::testing::Gate gate;
    const TextExtractor held = [&](const std::string& path) {
        gate.wait_open();
        return text::extract_file_text(path);
    };
    auto reindexing = std::async(std::launch::async, [&] { return reindex_file(db(), {id}, held); });
    ASSERT_TRUE(gate.wait_for_waiters(1));
    auto removed = std::async(std::launch::async, [&] {
        exec("DELETE FROM local_files; DELETE FROM local_file_fts");
    });
    const bool answered = removed.wait_for(teroa::testing::generous_deadline) == std::future_status::ready;
    gate.open();
    ASSERT_TRUE(answered) << "the reindex held the connection while extracting";
    EXPECT_EQ(reply(reindexing.get()), "error: local file not found in managed index: " + id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), 0);
    EXPECT_EQ(events(), Strings{"CREATED a.txt"});
}

// A file that another writer records anew after every reading is read three times, then written
// against the row as it stands: the reindex ends, and records the change it read.
TEST_F(ReindexTest, AFileRecordedAnewAfterEveryReadingIsWrittenAtTheThirdReading) {
    const fs::path file = write(docs_ / "a.txt", "alpha");
    ASSERT_EQ(scan(), 1);
    const std::string id = file_id("a.txt");
    auto own = store::open_local_db_connection(db().db_path());
    ASSERT_TRUE(own.ok()) << own.error();
    int readings = 0;
    std::string last_read;
    const TextExtractor rewritten_after_reading = [&](const std::string& path) {
        text::ExtractedText extracted = text::extract_file_text(path);
        last_read = extracted.ok() ? *extracted : "";
        // Another writer records new contents before the reindex writes.
        write(file, "alpha " + std::to_string(++readings));
        const auto metadata = read_file_metadata(file);
        const FileFacts facts{file.string(), "a.txt", metadata->size, metadata->modified_at,
                              file_checksum(file).value()};
        EXPECT_TRUE(index_file_state(*own, folder_id_, facts, file, now_ms_).ok());
        return extracted;
    };
    now_ms_ += 1000;
    const Result<LocalFileReindexResult> reindexed = reindex_file(db(), {id}, rewritten_after_reading);
    ASSERT_TRUE(reindexed.ok()) << reindexed.error();
    EXPECT_EQ(readings, 3);
    EXPECT_TRUE(reindexed->changed);
    EXPECT_EQ(value("SELECT checksum FROM local_files"), *reindexed->checksum);
    EXPECT_EQ(column("SELECT content FROM local_file_fts"), Strings{last_read});
    EXPECT_EQ(events(), (Strings{"CREATED a.txt", "UPDATED a.txt", "UPDATED a.txt", "UPDATED a.txt",
                                 "UPDATED a.txt"}));
}

}  // namespace
}  // namespace teroa::files
