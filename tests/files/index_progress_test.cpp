/*
 * Checks how far a managed folder is indexed and how an indexed file is opened, by running the
 * commands against a test database. One fixture inserts its rows by hand and compares whole
 * replies as text, so key names, clock format and error wording are part of what is tested. The
 * other fixture lets real scans fill the tables and, between changes, sets the progress reply next
 * to plain SQL counts of the same rows. Where a test needs the connection itself it locks it in a
 * small scope, which ends before the next command runs.
 */
#include "files/index_progress.h"

#include <gtest/gtest.h>

#include <future>

#include "files/file_index.h"
#include "files/folder_scan.h"
#include "files/managed_folder_registry.h"
#include "files/sync_counts.h"
#include "files_fixture.h"
#include "support/gate.h"
#include "store/search_grams.h"

namespace teroa::files {
namespace {

namespace fs = std::filesystem;

// Stands in for the desktop: nothing is launched, and a test reads afterwards what would have
// been. URLs are stored with a "url:" prefix, so a file sent through the wrong call cannot pass
// for a plain path in a comparison.
class RecordingOpener final : public platform::Opener {
public:
    std::vector<std::string> opened;
    // When set, open_path returns this text as its error; open_url ignores it.
    std::optional<std::string> failure;
    Status open_url(std::string_view url) override {
        opened.push_back("url:" + std::string(url));
        return {};
    }
    Status open_path(const fs::path& path) override {
        // Checked before the path is recorded, so a refused open leaves no trace in opened.
        if (failure) return fail(*failure);
        opened.push_back(path.string());
        return {};
    }
};

class IndexProgressTest : public testing::FilesTest {
protected:
    // The base set-up runs first because the insert needs its database. The three folders differ
    // where the reply may differ: f1 is active with sync on, f2 is paused with a sync flag of 2,
    // and f3 is marked REMOVED although its row is still there.
    void SetUp() override {
        FilesTest::SetUp();
        exec(
            "INSERT INTO managed_folders (id, name, path, status, sync_enabled, created_at, updated_at) "
            "VALUES "
            "('f1', 'docs', '/docs', 'ACTIVE', 1, 1, 1), ('f2', 'odd', '/odd', 'PAUSED', 2, 1, 1), "
            "('f3', 'gone', '/gone', 'REMOVED', 1, 1, 1)");
    }
    // Adds one file to a folder, with as many full-text rows as asked: 0 makes a file that is
    // known but not indexed, 2 a file that must still count once. Without a path the row gets
    // "/p-" and the id, which is enough for counting; opening needs a real one. A failed ASSERT
    // here leaves only this helper, and the test goes on.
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
            // The row id is read under the same lock as the insert before it; another insert on
            // this connection in between would tie the search entry to the wrong full-text row.
            ASSERT_TRUE(store::add_search_grams(**lock, (*lock)->last_insert_rowid(), id, "n", "").ok());
        }
    }
    // Gives the reply as text: the JSON on success, or "error: " and the message, so both kinds
    // compare with one EXPECT_EQ.
    std::string progress(const std::string& folder) {
        return reply(get_index_progress(db(), ManagedFolderCommandInput{folder}));
    }
};

// With no files there is nothing to divide by, and the folder reads as 100 percent, not 0.
TEST_F(IndexProgressTest, EmptyFolderIsComplete) {
    EXPECT_EQ(
        progress("f1"),
        R"({"calculatedAt":"2023-11-14T22:13:20.123+00:00","indexedFiles":0,"localFolderId":"f1",)"
        R"("pendingEventCount":0,"pendingFiles":0,"progressPercent":100,"syncEnabled":true,"totalFiles":0})");
}

// Folder f1 holds three files, of which a and b have full-text rows: 2 * 100 / 3 is cut to 66, and
// c is the one pending file. File d lies in f2 and must not leak into these counts.
TEST_F(IndexProgressTest, CountsFilesWithFullTextRowsOnce) {
    add_file("a", "f1", 1);
    add_file("b", "f1", 2);  // two full-text rows count once
    add_file("c", "f1", 0);  // vanished: its full-text row is gone
    add_file("d", "f2", 1);
    // Of the six events three count as pending: e1 (PENDING), e2 (APPROVED) and e3 (FAILED).
    // SYNCED and REJECTED are closed, and e6 is PENDING but of type MOVED, which is not counted.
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
    // The row of f3 exists, yet its REMOVED status gives the same answer as an id that was never
    // there.
    EXPECT_EQ(progress("f3"), "error: managed folder not found: f3");
    // The id is matched as given: the leading space is not trimmed, and it shows again in the
    // message.
    EXPECT_EQ(progress(" f1"), "error: managed folder not found:  f1");
    // Folder f1 was found before, so the error below comes from the lock and not from the lookup.
    db().poison_for_test();
    EXPECT_EQ(progress("f1"), "error: db lock failed");
}

// An open needs both a row in the index and a file on disk. Here "a" has both, "gone" has only the
// row, and "x" has only a file with a likely name, which is not enough.
TEST_F(IndexProgressTest, OpenLocalFile) {
    const fs::path file = write(docs_ / "a.txt", "x");
    add_file("a", "f1", 1, file.string());
    add_file("gone", "f1", 1, (docs_ / "gone.txt").string());
    write(docs_ / "n-x", "a file of the name that the index does not hold");
    RecordingOpener opener;
    // A whole second, so openedAt is printed without a fraction, where the other replies end in
    // .123.
    now_ms_ = 1700000000000;
    EXPECT_EQ(reply(open_local_file(db(), opener, LocalFileOpenInput{"a"})),
              R"({"localFileId":"a","name":"n-a","openedAt":"2023-11-14T22:13:20+00:00","path":")" +
                  file.string() + R"("})");
    EXPECT_EQ(opener.opened, std::vector<std::string>{file.string()});
    EXPECT_EQ(reply(open_local_file(db(), opener, LocalFileOpenInput{"gone"})),
              "error: local file is no longer available: " + (docs_ / "gone.txt").string());
    EXPECT_EQ(reply(open_local_file(db(), opener, LocalFileOpenInput{"x"})),
              "error: local file not found in managed index: x");
    // From here the handler itself refuses, and its text reaches the caller unchanged.
    opener.failure = "no application for this file";
    EXPECT_EQ(reply(open_local_file(db(), opener, LocalFileOpenInput{"a"})),
              "error: no application for this file");
    // Still the one entry from the first open: neither the missing file, the unknown id nor the
    // refused open added another.
    EXPECT_EQ(opener.opened.size(), 1u);
    // Opening a file is not a change to it, so it must queue no event.
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 0);
}

// Starting the file's handler can take a while; the connection is not held meanwhile.
TEST_F(IndexProgressTest, OpenLocalFileLeavesTheConnectionFreeWhileTheHandlerStarts) {
    const fs::path file = write(docs_ / "a.txt", "x");
    add_file("a", "f1", 1, file.string());
    // Blocks inside open_path until the test opens the gate, which freezes the command at the
    // moment the handler starts. It is declared before the futures, so it outlives the threads
    // that use it.
    class HeldOpener final : public platform::Opener {
    public:
        teroa::testing::Gate gate;
        Status open_url(std::string_view) override { return {}; }
        Status open_path(const fs::path&) override {
            gate.wait_open();
            return {};
        }
    } opener;
    now_ms_ = 1700000000000;
    auto opening = std::async(std::launch::async, [&] { return open_local_file(db(), opener, {"a"}); });
    // The second command may start only once the first is known to be inside the handler;
    // otherwise it could be answered before the open had begun, and the test would prove nothing.
    ASSERT_TRUE(opener.gate.wait_for_waiters(1));
    auto listing = std::async(std::launch::async, [&] { return list_managed_folders(db()); });
    const bool answered = listing.wait_for(teroa::testing::generous_deadline) == std::future_status::ready;
    // The gate opens before the result is asserted. A failed ASSERT returns at once, and the
    // future of a std::async task waits for its thread when destroyed, so a closed gate would hang
    // the test.
    opener.gate.open();
    ASSERT_TRUE(answered) << "the connection was held while the handler started";
    EXPECT_TRUE(listing.get().ok());
    EXPECT_EQ(reply(opening.get()),
              R"({"localFileId":"a","name":"n-a","openedAt":"2023-11-14T22:13:20+00:00","path":")" +
                  file.string() + R"("})");
}

// The progress of folders that real scans fill, against the plain counts of the three tables,
// asked before and after every change: through the scan's own connection, a part-way failure,
// events closed and rows removed on the shared connection, a reindex, and a missing side index.
class IndexProgressCountsTest : public testing::FilesTest {
protected:
    // The second folder must exist on disk before it is registered. Registration makes the ids, so
    // they are kept for the scans and counts.
    void SetUp() override {
        FilesTest::SetUp();
        other_ = root_ / "other";
        fs::create_directories(other_);
        auto lock = db().lock();
        docs_id_ = register_managed_folder(**lock, docs_, now_ms_)->local_folder_id;
        other_id_ = register_managed_folder(**lock, other_, now_ms_)->local_folder_id;
    }
    // Spreads the files over sub0 to sub2 by remainder, so a scan has to go into subfolders: file
    // 8 is sub2/doc-8.txt.
    fs::path doc(int i) const { return docs_ / ("sub" + std::to_string(i % 3)) / ("doc-" + std::to_string(i) + ".txt"); }
    // The number goes into the text, so no two files have the same content.
    void write_doc(int i, const std::string& text) { write(doc(i), "file " + std::to_string(i) + " " + text); }
    std::string file_id(const fs::path& path) {
        return value("SELECT id FROM local_files WHERE local_path = '" + path.string() + "'");
    }
    Result<ManagedFolderScanResult> scan(const std::string& folder) {
        return scan_managed_folder(db(), ManagedFolderCommandInput{folder});
    }
    // The reply's counts next to the plain statements', for both folders.
    void expect_plain_counts(const std::string& phase) {
        for (const std::string& folder : {docs_id_, other_id_}) {
            SCOPED_TRACE(phase + ", folder " + (folder == docs_id_ ? "docs" : "other"));
            auto progress = get_index_progress(db(), ManagedFolderCommandInput{folder});
            ASSERT_TRUE(progress.ok()) << progress.error();
            const std::string in_folder = "local_folder_id = '" + folder + "'";
            const std::int64_t total = count("SELECT COUNT(*) FROM local_files WHERE " + in_folder);
            const std::int64_t indexed =
                count("SELECT COUNT(DISTINCT f.id) FROM local_file_fts t JOIN local_files f ON f.id = "
                      "t.local_file_id WHERE f." + in_folder);
            const std::int64_t pending =
                count("SELECT COUNT(*) FROM local_file_events WHERE " + in_folder +
                      " AND status IN ('PENDING', 'APPROVED', 'FAILED') AND event_type IN ('CREATED', "
                      "'UPDATED', 'DELETED')");
            EXPECT_EQ(progress->total_files, total);
            EXPECT_EQ(progress->indexed_files, indexed);
            EXPECT_EQ(progress->pending_event_count, pending);
            EXPECT_EQ(progress->pending_files, std::max<std::int64_t>(total - indexed, 0));
            // Whole-number division, so 28 of 33 files give 84.
            EXPECT_EQ(progress->progress_percent, total == 0 ? 100 : indexed * 100 / total);
        }
    }
    fs::path other_;
    std::string docs_id_;
    std::string other_id_;
};

TEST_F(IndexProgressCountsTest, AnswersThePlainCountsThroughScansDeletionsAndFailures) {
    for (int i = 0; i < 30; ++i)
        write_doc(i, "first");
    for (int i = 0; i < 4; ++i)
        write(other_ / ("o-" + std::to_string(i) + ".txt"), "other folder");
    expect_plain_counts("before any scan");
    ASSERT_TRUE(scan(docs_id_).ok());
    expect_plain_counts("docs scanned");
    ASSERT_TRUE(scan(other_id_).ok());
    expect_plain_counts("both scanned");
    // Fixed numbers as well, since a reply and a plain count that were both zero would agree too.
    // Each new file brought one pending event.
    auto progress = get_index_progress(db(), ManagedFolderCommandInput{docs_id_});
    ASSERT_TRUE(progress.ok());
    EXPECT_EQ(progress->total_files, 30);
    EXPECT_EQ(progress->indexed_files, 30);
    EXPECT_EQ(progress->pending_event_count, 30);

    // Edits, removals from disk and new files, then a rescan: deletions drop full-text rows.
    now_ms_ += 1000;
    // Edits files 0, 6, 12, 18 and 24; the next loop removes 1, 8, 15, 22 and 29. No file is in
    // both groups.
    for (int i = 0; i < 30; i += 6)
        write_doc(i, "edited");
    for (int i = 1; i < 30; i += 7)
        fs::remove(doc(i));
    for (int i = 30; i < 33; ++i)
        write_doc(i, "new");
    expect_plain_counts("before the rescan");
    ASSERT_TRUE(scan(docs_id_).ok());
    expect_plain_counts("after the rescan");
    progress = get_index_progress(db(), ManagedFolderCommandInput{docs_id_});
    ASSERT_TRUE(progress.ok());
    // The five removed files keep their rows in local_files, so the total is 30 + 3, while losing
    // their full-text rows takes them out of the indexed count.
    EXPECT_EQ(progress->total_files, 33);
    EXPECT_EQ(progress->indexed_files, 33 - 5);

    // A scan that fails part-way: the files before the failing one stay written.
    exec("CREATE TRIGGER fault BEFORE INSERT ON local_file_events WHEN NEW.file_name = 'doc-35.txt' "
         "BEGIN SELECT RAISE(ABORT, 'injected write fault'); END");
    for (int i = 33; i < 38; ++i)
        write_doc(i, "late");
    EXPECT_EQ(reply(scan(docs_id_)), "error: injected write fault");
    exec("DROP TRIGGER fault");
    expect_plain_counts("after a failed scan");

    // Events closed or of another type, and delivered deletions removing their rows, written on
    // the shared connection.
    exec("UPDATE local_file_events SET status = 'SYNCED' WHERE rowid IN (SELECT rowid FROM local_file_events "
         "WHERE event_type = 'CREATED' LIMIT 4)");
    exec("UPDATE local_file_events SET status = 'REJECTED' WHERE rowid IN (SELECT rowid FROM "
         "local_file_events WHERE status = 'PENDING' LIMIT 2)");
    // FAILED still counts as pending, so unlike the two updates before it this one must leave the
    // number as it is.
    exec("UPDATE local_file_events SET status = 'FAILED' WHERE rowid IN (SELECT rowid FROM "
         "local_file_events WHERE status = 'PENDING' LIMIT 2)");
    exec("INSERT INTO local_file_events (id, local_folder_id, event_type, file_name, local_path, status, "
         "created_at) VALUES ('moved', '" + docs_id_ + "', 'MOVED', 'm', '/m', 'PENDING', 1)");
    expect_plain_counts("after events changed");
    // Both files were removed from disk before the rescan, so their rows are those of deleted
    // files. The id is looked up before the lock is taken, and its length is checked because
    // deletes with a wrong id would match nothing and still succeed.
    for (const int i : {8, 15}) {
        const std::string id = file_id(doc(i));
        ASSERT_EQ(id.size(), 36u) << id;
        auto lock = db().lock();
        ASSERT_TRUE(delete_fts_row(**lock, id).ok());
        ASSERT_TRUE((*lock)->execute("DELETE FROM local_files WHERE id = ?1", id).ok());
        ASSERT_TRUE((*lock)->execute("DELETE FROM local_file_events WHERE local_file_id = ?1", id).ok());
    }
    expect_plain_counts("after rows were removed");

    // A reindex of a changed file and of one gone from disk.
    write_doc(2, "reindexed");
    ASSERT_TRUE(reindex_file(db(), LocalFileReindexInput{file_id(doc(2))}).ok());
    // File 3 was on disk until now, so this reindex is the first to find it gone; it must succeed
    // and not report an error.
    fs::remove(doc(3));
    ASSERT_TRUE(reindex_file(db(), LocalFileReindexInput{file_id(doc(3))}).ok());
    expect_plain_counts("after reindexing");

    // Without the side index, and once it is built again.
    exec("DROP TABLE local_file_search_keys; DROP TABLE local_file_search_grams;");
    expect_plain_counts("without the side index");
    {
        // The block releases the lock before the counts are asked for again.
        auto lock = db().lock();
        ASSERT_TRUE(store::run_schema(**lock).ok());
    }
    expect_plain_counts("after the side index was rebuilt");
}

// The counts read without the connection's mapping of the file; the mapping size is put back after
// every reply, an error included, for the searches that read through it.
TEST_F(IndexProgressCountsTest, LeavesTheConnectionsMappingAsItWas) {
    write_doc(0, "x");
    ASSERT_TRUE(scan(docs_id_).ok());
    const std::string mapped = value("PRAGMA mmap_size");
    // If mapping were already off, the comparisons below would hold even for a command that
    // switched it off and left it so.
    ASSERT_NE(mapped, "0");
    ASSERT_TRUE(get_index_progress(db(), ManagedFolderCommandInput{docs_id_}).ok());
    EXPECT_EQ(value("PRAGMA mmap_size"), mapped);
    EXPECT_EQ(reply(get_index_progress(db(), ManagedFolderCommandInput{"missing"})),
              "error: managed folder not found: missing");
    EXPECT_EQ(value("PRAGMA mmap_size"), mapped);
    ASSERT_TRUE(flush_sync_outbox(db()).ok());
    EXPECT_EQ(value("PRAGMA mmap_size"), mapped);
    // The other direction: a connection that had no mapping must not be given one by the command.
    exec("PRAGMA mmap_size = 0");
    ASSERT_TRUE(get_index_progress(db(), ManagedFolderCommandInput{docs_id_}).ok());
    EXPECT_EQ(value("PRAGMA mmap_size"), "0");
}

// A table the counts read gone: the command fails with the database's text, as a count would.
TEST_F(IndexProgressCountsTest, MissingTableFailsTheCommand) {
    write_doc(0, "x");
    ASSERT_TRUE(scan(docs_id_).ok());
    expect_plain_counts("scanned");
    // Only the events table is gone at first, so the folder and its files can still be read and
    // the error names the events. With local_files dropped too, that table is the one named.
    exec("DROP TABLE local_file_events");
    EXPECT_EQ(reply(get_index_progress(db(), ManagedFolderCommandInput{docs_id_})),
              "error: no such table: local_file_events");
    exec("DROP TABLE local_files");
    EXPECT_EQ(reply(get_index_progress(db(), ManagedFolderCommandInput{docs_id_})),
              "error: no such table: local_files");
}

}  // namespace
}  // namespace teroa::files
