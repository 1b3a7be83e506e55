#include "files/index_progress.h"

#include <gtest/gtest.h>

#include "files_fixture.h"
#include "store/search_grams.h"

namespace teroa::files {
namespace {

namespace fs = std::filesystem;

class RecordingOpener final : public platform::Opener {
public:
    std::vector<std::string> opened;
    std::optional<std::string> failure;
    Status open_url(std::string_view url) override {
        opened.push_back("url:" + std::string(url));
        return {};
    }
    Status open_path(const fs::path& path) override {
        if (failure) return fail(*failure);
        opened.push_back(path.string());
        return {};
    }
};

class IndexProgressTest : public testing::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        exec(
            "INSERT INTO managed_folders (id, name, path, status, sync_enabled, created_at, updated_at) "
            "VALUES "
            "('f1', 'docs', '/docs', 'ACTIVE', 1, 1, 1), ('f2', 'odd', '/odd', 'PAUSED', 2, 1, 1), "
            "('f3', 'gone', '/gone', 'REMOVED', 1, 1, 1)");
    }
    void add_file(const std::string& id, const std::string& folder, int fts_rows,
                  const std::string& path = "") {
        exec("INSERT INTO local_files (id, local_folder_id, file_name, local_path, updated_at) VALUES ('" +
             id + "', '" + folder + "', 'n-" + id + "', '" + (path.empty() ? "/p-" + id : path) + "', 1)");
        // With its side index entry, as every path that writes a full-text row keeps it.
        auto lock = db().lock();
        for (int i = 0; i < fts_rows; ++i) {
            ASSERT_TRUE(
                (*lock)
                    ->execute("INSERT INTO local_file_fts (local_file_id, file_name, content, local_path) "
                              "VALUES (?1, 'n', '', '/p')",
                              id)
                    .ok());
            ASSERT_TRUE(store::add_search_grams(**lock, (*lock)->last_insert_rowid(), id, "n", "").ok());
        }
    }
    std::string progress(const std::string& folder) {
        return reply(get_index_progress(db(), ManagedFolderCommandInput{folder}));
    }
};

TEST_F(IndexProgressTest, EmptyFolderIsComplete) {
    EXPECT_EQ(
        progress("f1"),
        R"({"calculatedAt":"2023-11-14T22:13:20.123+00:00","indexedFiles":0,"localFolderId":"f1",)"
        R"("pendingEventCount":0,"pendingFiles":0,"progressPercent":100,"syncEnabled":true,"totalFiles":0})");
}

TEST_F(IndexProgressTest, CountsFilesWithFullTextRowsOnce) {
    add_file("a", "f1", 1);
    add_file("b", "f1", 2);  // two full-text rows count once
    add_file("c", "f1", 0);  // vanished: its full-text row is gone
    add_file("d", "f2", 1);
    exec(
        "INSERT INTO local_file_events (id, local_folder_id, event_type, file_name, local_path, status, "
        "created_at) "
        "VALUES ('e1', 'f1', 'CREATED', 'a', '/a', 'PENDING', 1), ('e2', 'f1', 'UPDATED', 'a', '/a', "
        "'APPROVED', 1), "
        "('e3', 'f1', 'DELETED', 'a', '/a', 'FAILED', 1), ('e4', 'f1', 'CREATED', 'a', '/a', 'SYNCED', 1), "
        "('e5', 'f1', 'CREATED', 'a', '/a', 'REJECTED', 1), ('e6', 'f1', 'MOVED', 'a', '/a', 'PENDING', 1)");
    EXPECT_EQ(
        progress("f1"),
        R"({"calculatedAt":"2023-11-14T22:13:20.123+00:00","indexedFiles":2,"localFolderId":"f1",)"
        R"("pendingEventCount":3,"pendingFiles":1,"progressPercent":66,"syncEnabled":true,"totalFiles":3})");
    // A paused folder is found; a sync flag other than 1 reads as off.
    EXPECT_EQ(
        progress("f2"),
        R"({"calculatedAt":"2023-11-14T22:13:20.123+00:00","indexedFiles":1,"localFolderId":"f2",)"
        R"("pendingEventCount":0,"pendingFiles":0,"progressPercent":100,"syncEnabled":false,"totalFiles":1})");
}

TEST_F(IndexProgressTest, RemovedOrUnknownFolder) {
    EXPECT_EQ(progress("f3"), "error: managed folder not found: f3");
    EXPECT_EQ(progress(" f1"), "error: managed folder not found:  f1");
    db().poison_for_test();
    EXPECT_EQ(progress("f1"), "error: db lock failed");
}

TEST_F(IndexProgressTest, OpenLocalFile) {
    const fs::path file = write(docs_ / "a.txt", "x");
    add_file("a", "f1", 1, file.string());
    add_file("gone", "f1", 1, (docs_ / "gone.txt").string());
    write(docs_ / "n-x", "a file of the name that the index does not hold");
    RecordingOpener opener;
    now_ms_ = 1700000000000;
    EXPECT_EQ(reply(open_local_file(db(), opener, LocalFileOpenInput{"a"})),
              R"({"localFileId":"a","name":"n-a","openedAt":"2023-11-14T22:13:20+00:00","path":")" +
                  file.string() + R"("})");
    EXPECT_EQ(opener.opened, std::vector<std::string>{file.string()});
    EXPECT_EQ(reply(open_local_file(db(), opener, LocalFileOpenInput{"gone"})),
              "error: local file is no longer available: " + (docs_ / "gone.txt").string());
    EXPECT_EQ(reply(open_local_file(db(), opener, LocalFileOpenInput{"x"})),
              "error: local file not found in managed index: x");
    opener.failure = "no application for this file";
    EXPECT_EQ(reply(open_local_file(db(), opener, LocalFileOpenInput{"a"})),
              "error: no application for this file");
    EXPECT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 0);
}

}  // namespace
}  // namespace teroa::files
