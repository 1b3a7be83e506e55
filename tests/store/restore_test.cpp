/*
 * Tests a restore in its two halves: the command, which runs on the open database and only checks
 * the backup and writes a request file, and the start-up phase, which reads that file and replaces
 * the closed database. The request file is all that passes between them. Calls to request() need
 * the shared connection, so they come before restart(), and the phase runs after it. The failure
 * tests put a folder or a bad file in the way of one step, then check that the old data and the
 * request survive and that a later start succeeds.
 */
#include "store/restore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "core/io_error.h"
#include "store/backups.h"
#include "support/wait_until.h"
#include "restore_fixture.h"

namespace teroa::store {
namespace {

namespace fs = std::filesystem;

// A process that wrote the marker and ended without closing its connection, as after a crash:
// the write is committed but only in the write-ahead log.
void leave_write_only_in_the_log_of(const fs::path& db_path) {
    // The write needs a process of its own, because the last connection to close normally would
    // move the log into the main file and delete it.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child reports through its exit status, since a failed check there would not reach
        // the parent's test. Leaving by _exit skips the connection's destructor, and with
        // automatic checkpoints off the update stays in the log.
        auto connection = open_local_db_connection(db_path);
        const bool ok = connection.ok() &&
                        connection
                            ->execute_batch(
                                "PRAGMA wal_autocheckpoint = 0; UPDATE local_widget_pref SET value_json = "
                                "'wal only' WHERE cache_key = 'marker';")
                            .ok();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class RestoreTest : public testing::RestoreTest {
protected:
    void leave_write_only_in_the_log() { leave_write_only_in_the_log_of(db_path_); }
};

// The fixture's starting clock, 1700000000123 ms, written as a UTC time.
constexpr const char* at = "2023-11-14T22:13:20.123+00:00";

TEST_F(RestoreTest, CommandWritesTheRequestFileExactly) {
    // The spaces and the tab are trimmed: both the reply and the file carry the bare id.
    auto result = request("  " + backup_.backup_id + "\t");
    EXPECT_EQ(reply(result), R"({"backupId":")" + backup_.backup_id +
                                 R"(","requiresRestart":true,"restoredAt":")" + at + R"("})");
    EXPECT_EQ(bytes_of(request_path()), "{\n  \"backupId\": \"" + backup_.backup_id +
                                            "\",\n  \"backupPath\": \"" + backup_file().string() +
                                            "\",\n  \"requestedAt\": \"" + at + "\"\n}");
    // The request is written under a temporary name and then renamed, so success leaves no
    // temporary file.
    EXPECT_FALSE(fs::exists(request_path().string() + ".tmp"));
    // The open database is neither written nor replaced.
    EXPECT_EQ(column("SELECT value_json FROM local_widget_pref WHERE cache_key = 'marker'"),
              std::vector<std::string>{"live"});
}

TEST_F(RestoreTest, CommandFailures) {
    // U+3000 is the ideographic space. It counts as white space, so the id is empty after
    // trimming.
    EXPECT_EQ(reply(request(" \u3000")), "error: backupId is required");
    EXPECT_EQ(reply(request(" abc ")), "error: backup not found: abc");
    // The id is valid here, so the error can only come from the folder that could not be resolved.
    EXPECT_EQ(reply(restore_local_sqlite_backup(Result<fs::path>(fail("no home")), db(),
                                                LocalBackupRestoreInput{backup_.backup_id})),
              "error: app_data_dir resolve failed: no home");
    EXPECT_EQ(decode_input<LocalBackupRestoreInput>("{}", "restore_local_sqlite_backup").error(),
              "invalid args `input` for command `restore_local_sqlite_backup`: missing field `backupId`");

    const fs::path not_db = folder() / "backups/not-a-db.sqlite3";
    { std::ofstream(not_db) << std::string(2048, 'x'); }
    // The manifest can name files that are absent or are no database. The first fails the check
    // for existence, the second gets as far as quick_check.
    exec("INSERT INTO local_backup_manifest VALUES ('gone', 'g', '" +
         (folder() / "backups/gone.sqlite3").string() + "', 1, 'x'), ('junk', 'j', '" + not_db.string() +
         "', 1, 'x')");
    EXPECT_EQ(reply(request("gone")),
              "error: backup file not found: " + (folder() / "backups/gone.sqlite3").string());
    EXPECT_EQ(reply(request("junk")), "error: backup quick_check failed: file is not a database");

    // A folder where the request file belongs: the rename fails, the temporary file remains.
    fs::create_directories(request_path() / "blocker");
    auto blocked = request(backup_.backup_id);
    EXPECT_EQ(reply(blocked), "error: " + io_error_text(EISDIR));
    EXPECT_TRUE(fs::is_regular_file(request_path().string() + ".tmp"));

    // Poisoning comes last because the checks above need the connection. The blank id still gets
    // its own error, which shows that it is refused before the lock is tried.
    db().poison_for_test();
    EXPECT_EQ(reply(request(backup_.backup_id)), "error: db lock failed");
    EXPECT_EQ(reply(request(" ")), "error: backupId is required");
}

// Checking a backup reads all of it; the other commands get the connection meanwhile. The check
// is held by another connection's exclusive lock on the backup, which it waits for.
TEST_F(RestoreTest, TheBackupIsCheckedWithoutTheSharedConnection) {
    const fs::path held = folder() / "backups/held.sqlite3";
    auto holder = sqlite::Connection::open(held.string());
    ASSERT_TRUE(holder.ok()) << holder.error();
    // The table is committed before the exclusive transaction begins, so the file is a valid
    // database once the lock is given up.
    ASSERT_TRUE(holder->execute_batch("CREATE TABLE t (x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);").ok());
    exec("INSERT INTO local_backup_manifest VALUES ('held', 'h', '" + held.string() + "', 1, 'x')");

    // The counter may already stand above zero, so only a rise from this value shows a new wait.
    const std::uint64_t waits_before = sqlite::lock_waits();
    auto restoring = std::async(std::launch::async, [&] { return request("held"); });
    // Without this wait the listing could finish before the check had even begun, and the test
    // would prove nothing.
    ASSERT_TRUE(teroa::testing::wait_until([&] { return sqlite::lock_waits() > waits_before; },
                                           teroa::testing::generous_deadline, std::chrono::milliseconds(1)));
    auto listing = std::async(std::launch::async, [&] { return list_local_sqlite_backups(db()); });
    // Both answers are taken while the backup is still locked, but asserted only after the
    // rollback. An assertion that failed earlier would leave the test with the lock held, and the
    // futures' destructors would wait for their threads.
    const bool answered = listing.wait_for(teroa::testing::generous_deadline) == std::future_status::ready;
    const bool still_checking = restoring.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    ASSERT_TRUE(holder->execute_batch("ROLLBACK").ok());
    ASSERT_TRUE(answered);
    EXPECT_TRUE(still_checking) << "the other command waited until the backup was checked";
    EXPECT_TRUE(listing.get().ok());
    // With the lock gone the same request goes on to succeed; the wait was not turned into an
    // error.
    EXPECT_EQ(reply(restoring.get()), R"({"backupId":"held","requiresRestart":true,"restoredAt":")" +
                                          std::string(at) + R"("})");
    EXPECT_NE(bytes_of(request_path()).find(held.string()), std::string::npos);
}

TEST_F(RestoreTest, StartWithoutARequestChangesNothing) {
    // Closing the connection first lets SQLite finish its own writes to the main file before the
    // bytes are recorded.
    restart();
    const auto before = bytes_of(db_path_);
    ASSERT_TRUE(apply_pending_sqlite_restore(db_path_).ok());
    EXPECT_EQ(bytes_of(db_path_), before);
    // The one entry is the fixture's backup, so no safety copy was made.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder() / "backups"), fs::directory_iterator()), 1);
    EXPECT_TRUE(apply_pending_sqlite_restore("teroa-local.sqlite3").ok());  // a path without a folder
}

TEST_F(RestoreTest, StartUpPhaseRestoresAndKeepsASafetyCopy) {
    // Written after the backup was taken, so the restore must make this row disappear.
    exec("INSERT INTO local_widget_pref VALUES ('after', 'backup', '1', 1)");
    ASSERT_TRUE(request(backup_.backup_id).ok());
    restart();
    // The safety copy is named by the time of the start, not of the request, and a different clock
    // value tells the two apart.
    now_ms_ = 1700000500000;
    auto applied = apply_pending_sqlite_restore(db_path_);
    ASSERT_TRUE(applied.ok()) << applied.error();

    EXPECT_FALSE(fs::exists(request_path()));
    EXPECT_FALSE(fs::exists(restore_copy()));
    // The side files are checked before marker_of() opens the database, since opening it could
    // create them again.
    EXPECT_FALSE(fs::exists(db_path_.string() + "-wal"));
    EXPECT_FALSE(fs::exists(db_path_.string() + "-shm"));
    EXPECT_EQ(marker_of(db_path_), "backup");
    EXPECT_EQ(marker_of(safety_copy(1700000500000, backup_.backup_id)), "live");

    // After the restore the manifest is the one inside the backup, which does not list itself.
    auto reopened = make_state(db_path_);
    auto lock = reopened->lock();
    auto rows = (*lock)->prepare("SELECT count(*) FROM local_backup_manifest");
    ASSERT_TRUE(rows.ok() && *rows->step());
    EXPECT_EQ(*rows->integer(0), 0);
    auto after = (*lock)->prepare("SELECT count(*) FROM local_widget_pref WHERE cache_key = 'after'");
    ASSERT_TRUE(after.ok() && *after->step());
    EXPECT_EQ(*after->integer(0), 0);
}

TEST_F(RestoreTest, TheLastRequestWins) {
    // The second backup holds a marker of its own, so restoring the first one by mistake would
    // show as "backup".
    exec("UPDATE local_widget_pref SET value_json = 'second' WHERE cache_key = 'marker'");
    auto second = backup_local_sqlite(data_dir(), db());
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(request(backup_.backup_id).ok());
    ASSERT_TRUE(request(second->backup_id).ok());
    EXPECT_NE(bytes_of(request_path()).find(second->backup_id), std::string::npos);
    restart();
    ASSERT_TRUE(apply_pending_sqlite_restore(db_path_).ok());
    EXPECT_EQ(marker_of(db_path_), "second");
}

TEST_F(RestoreTest, SafetyCopyNamesTheFilteredId) {
    struct Case {
        const char* id;
        const char* filtered;
    };
    // Only ASCII letters, digits and hyphens are kept. An id with none of them leaves an empty
    // part, as in "teroa-local-pre-restore-1700000600001-.sqlite3".
    const Case cases[] = {{"x_y.z-9", "xyz-9"}, {"_./ ", ""}, {"Ab-9ä", "Ab-9"}};
    restart();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The requests are written straight to the file because the command would refuse ids that
        // are not in the manifest. The phase removes the request when it succeeds, so each round
        // needs a new one.
        const auto& c = cases[i];
        // Each start finds a request naming its case.
        std::ofstream(request_path(), std::ios::trunc)
            << write_pending_sqlite_restore(PendingSqliteRestore{c.id, backup_file().string(), at});
        // A separate millisecond for each case keeps the names of the safety copies apart.
        now_ms_ = 1700000600000 + static_cast<std::int64_t>(i);
        auto applied = apply_pending_sqlite_restore(db_path_);
        ASSERT_TRUE(applied.ok()) << applied.error();
        EXPECT_TRUE(fs::is_regular_file(safety_copy(now_ms_, c.filtered))) << c.id;
    }
}

// A row that a crashed process left only in the write-ahead log must reach the safety copy.
TEST_F(RestoreTest, SafetyCopyHoldsWritesThatLivedOnlyInTheLog) {
    ASSERT_TRUE(request(backup_.backup_id).ok());
    restart();
    // This must follow restart(): with the shared connection still open, closing it later could
    // move the write into the main file.
    leave_write_only_in_the_log();
    ASSERT_GT(fs::file_size(db_path_.string() + "-wal"), 0u);
    // Copying the main file under another name leaves the log behind, so this reads what the file
    // holds by itself.
    const fs::path main_file_alone = dir_ / "main-file-alone.sqlite3";
    fs::copy_file(db_path_, main_file_alone);
    ASSERT_EQ(marker_of(main_file_alone), "live") << "the write must not be in the main file yet";

    auto applied = apply_pending_sqlite_restore(db_path_);
    ASSERT_TRUE(applied.ok()) << applied.error();
    const fs::path safety = safety_copy(now_ms_, backup_.backup_id);
    // No log lies beside the safety copy, so the write must have been moved into the main file
    // before it was copied. Reading a lone copy under a new name confirms it.
    EXPECT_FALSE(fs::exists(safety.string() + "-wal"));
    const fs::path copied = dir_ / "safety-alone.sqlite3";
    fs::copy_file(safety, copied);
    EXPECT_EQ(marker_of(copied), "wal only");
    EXPECT_EQ(marker_of(db_path_), "backup");
}

// A log that cannot be checkpointed (here its shared-memory file cannot be made) travels beside
// the safety copy, so the copy still opens with every committed write.
TEST_F(RestoreTest, LogThatCannotBeCheckpointedIsCopiedBesideTheSafetyCopy) {
    ASSERT_TRUE(request(backup_.backup_id).ok());
    restart();
    leave_write_only_in_the_log();
    fs::remove(db_path_.string() + "-shm");
    // A folder that is not empty can neither be opened as the shared-memory file nor removed as a
    // file.
    fs::create_directories(fs::path(db_path_.string() + "-shm") / "inner");

    auto applied = apply_pending_sqlite_restore(db_path_);
    ASSERT_FALSE(applied.ok());  // the side file that cannot be deleted stops the phase afterwards
    EXPECT_TRUE(fs::exists(request_path()));
    const fs::path safety = safety_copy(now_ms_, backup_.backup_id);
    ASSERT_TRUE(fs::is_regular_file(safety.string() + "-wal"));
    const fs::path copied = dir_ / "safety-pair.sqlite3";
    // SQLite finds a log by the database's name plus "-wal", so the two copies must be renamed
    // alike.
    fs::copy_file(safety, copied);
    fs::copy_file(safety.string() + "-wal", copied.string() + "-wal");
    EXPECT_EQ(marker_of(copied), "wal only");
}

TEST_F(RestoreTest, RequestReaderTexts) {
    struct Case {
        std::string bytes;
        std::string error;
    };
    // Columns count from 1 and point at the last byte read. In the duplicate case the second key
    // ends at byte 26; in the two-element array the closing bracket is byte 9. Empty input has
    // read nothing and reports column 0.
    const Case cases[] = {
        {"{}", "missing field `backupId` at line 1 column 2"},
        {"{\n  \"backupId\": \"a\",\n  \"backupPath\": \"p\"\n}",
         "missing field `requestedAt` at line 4 column 1"},
        {R"({"backupId":"a","backupId":"b","backupPath":"p","requestedAt":"t"})",
         "duplicate field `backupId` at line 1 column 26"},
        {R"({"backupId":5,"backupPath":"p","requestedAt":"t"})",
         "invalid type: integer `5`, expected a string at line 1 column 13"},
        {R"(["a","p"])",
         "invalid length 2, expected struct PendingSqliteRestore with 3 elements at line 1 column 9"},
        {R"(["a","p","t","x"])", "invalid length 4, expected fewer elements in array at line 1 column 17"},
        {R"("text")",
         "invalid type: string \"text\", expected struct PendingSqliteRestore at line 1 column 6"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        auto read = read_pending_sqlite_restore(c.bytes);
        ASSERT_FALSE(read.ok()) << c.bytes;
        EXPECT_EQ(read.error(), c.error) << c.bytes;
    }
    // The byte 0xFF cannot occur in UTF-8, so the text is refused although its JSON structure is
    // sound.
    auto bad_utf8 = read_pending_sqlite_restore("[\"a\xff\",\"p\",\"t\"]");
    EXPECT_FALSE(bad_utf8.ok());
    // An array is accepted as well, with its elements in the order id, path, time, and white space
    // around it is ignored.
    auto array = read_pending_sqlite_restore(R"( ["a","p","t"] )");
    ASSERT_TRUE(array.ok()) << array.error();
    EXPECT_EQ(array->backup_path, "p");
    // Fields may come in any order and unknown ones are skipped. The brace inside the nested
    // string must not be taken for the end of an object.
    auto object = read_pending_sqlite_restore(
        R"({"extra":[{"x":"}"}],"requestedAt":"t","backupPath":"p\"q","backupId":"a"})");
    ASSERT_TRUE(object.ok()) << object.error();
    EXPECT_EQ(object->backup_path, "p\"q");
    // Backslashes and quotes in a path must be escaped on writing and come back unchanged.
    const PendingSqliteRestore round{"id", "C:\\Users\\a \"b\"\\x.sqlite3", at};
    auto back = read_pending_sqlite_restore(write_pending_sqlite_restore(round));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->backup_path, round.backup_path);
}

// Every failure of the start-up phase keeps the request, and the next start runs it again.
class RestoreFailureTest : public RestoreTest {
protected:
    // Leaves a pending request and a closed database, so each test begins where a new process
    // would.
    void SetUp() override {
        RestoreTest::SetUp();
        ASSERT_TRUE(request(backup_.backup_id).ok());
        restart();
    }
    // Runs one start that must fail with exactly this text, keep the request and leave the old
    // data in place.
    void expect_failed_with_old_database(const std::string& error) {
        auto applied = apply_pending_sqlite_restore(db_path_);
        ASSERT_FALSE(applied.ok());
        EXPECT_EQ(applied.error(), error);
        EXPECT_TRUE(fs::exists(request_path()));
        // Read a copy of the file, so that the check itself does not touch the side files.
        const fs::path copy = dir_ / "check.sqlite3";
        // Some tests call this helper twice, and copy_file would fail on the copy left by the
        // first call.
        fs::remove(copy);
        fs::copy_file(db_path_, copy);
        EXPECT_EQ(marker_of(copy), "live");
    }
    void expect_next_start_restores() {
        // The later time gives this attempt's safety copy a name that no earlier attempt has used.
        now_ms_ += 1;
        auto applied = apply_pending_sqlite_restore(db_path_);
        ASSERT_TRUE(applied.ok()) << applied.error();
        EXPECT_EQ(marker_of(db_path_), "backup");
        EXPECT_FALSE(fs::exists(request_path()));
    }
};

TEST_F(RestoreFailureTest, UnreadableRequest) {
    const std::string bytes = bytes_of(request_path());
    fs::remove(request_path());
    fs::create_directories(request_path() / "inner");
    // Run twice to show that a failed start does not use up the request: the next one meets the
    // same error.
    expect_failed_with_old_database(io_error_text(EISDIR));
    expect_failed_with_old_database(io_error_text(EISDIR));
    fs::remove_all(request_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the phase reads it.
    std::ofstream(request_path()) << bytes;
    expect_next_start_restores();
}

TEST_F(RestoreFailureTest, UndecodableRequest) {
    { std::ofstream(request_path(), std::ios::trunc) << "{\"backupId\": \"x\"}"; }
    // The missing field is noticed at the closing brace, which is byte 17.
    expect_failed_with_old_database("missing field `backupPath` at line 1 column 17");
    { std::ofstream(request_path(), std::ios::trunc) << "not json"; }
    auto applied = apply_pending_sqlite_restore(db_path_);
    ASSERT_FALSE(applied.ok());
    EXPECT_NE(applied.error().find(" at line 1 column "), std::string::npos) << applied.error();
    // A request that cannot be decoded stops the phase before any safety copy is made.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder() / "backups"), fs::directory_iterator()), 1);
}

TEST_F(RestoreFailureTest, MissingBackup) {
    fs::rename(backup_file(), dir_ / "moved-away.sqlite3");
    expect_failed_with_old_database("backup file not found: " + backup_file().string());
    expect_failed_with_old_database("backup file not found: " + backup_file().string());
    // The moved backup was the only entry, so an empty folder shows that neither failed start made
    // a safety copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder() / "backups"), fs::directory_iterator()), 0);
    fs::rename(dir_ / "moved-away.sqlite3", backup_file());
    expect_next_start_restores();
}

TEST_F(RestoreFailureTest, CopyOfTheBackupFails) {
    // A folder under the name of the working copy makes the copying fail before the database is
    // touched.
    fs::create_directories(restore_copy() / "inner");
    expect_failed_with_old_database(io_error_text(EISDIR));
    fs::remove_all(restore_copy());
    expect_next_start_restores();
}

TEST_F(RestoreFailureTest, SafetyCopyFails) {
    // A folder where this attempt's safety copy belongs.
    fs::create_directories(safety_copy(now_ms_, backup_.backup_id) / "inner");
    expect_failed_with_old_database(io_error_text(EISDIR));
    // The backup is copied before the safety copy is made, so that file is left over, and the next
    // start has to cope with finding it.
    EXPECT_TRUE(fs::is_regular_file(restore_copy()));
    // The next attempt names its copy by its own time and goes through.
    expect_next_start_restores();
    EXPECT_EQ(marker_of(safety_copy(now_ms_, backup_.backup_id)), "live");
}

// A log file that cannot be deleted would be replayed onto the restored file: the phase stops
// before the database is replaced.
TEST_F(RestoreFailureTest, SideFileThatCannotBeDeletedStopsThePhase) {
    // The folder is not empty, so deleting it as a plain file fails.
    fs::create_directories(fs::path(db_path_.string() + "-shm") / "inner");
    expect_failed_with_old_database(io_error_text(EISDIR));
    EXPECT_FALSE(fs::exists(db_path_.string() + "-wal"));
    fs::remove_all(db_path_.string() + "-shm");
    expect_next_start_restores();
}

TEST_F(RestoreFailureTest, NoDatabaseFileMeansNoSafetyCopy) {
    // As after a start that stopped between removing the old database and putting the new one in.
    fs::remove(db_path_);
    // A missing database is no error: there is nothing to save, so the backup is simply put in its
    // place and the backups folder gains no entry.
    ASSERT_TRUE(apply_pending_sqlite_restore(db_path_).ok());
    EXPECT_EQ(marker_of(db_path_), "backup");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder() / "backups"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace teroa::store
