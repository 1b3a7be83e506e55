/*
 * Checks backups of the local database, the list of those backups, the integrity report and the
 * file size helpers. A backup copies the live database into a "backups" folder under the data
 * directory and then records the copy in a manifest table, from which the list is read. The tests
 * compare replies with the files on disk and open the copies through separate connections. For the
 * integrity report, they build databases that are damaged, not SQLite at all, or only in memory,
 * each wrapped in its own LocalDbState.
 */
#include "store/backups.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/ids.h"
#include "core/io_error.h"
#include "store/integrity.h"
#include "store_fixture.h"

namespace teroa::store {
namespace {

using testing::StoreTest;
namespace fs = std::filesystem;

class BackupsTest : public StoreTest {
protected:
    // Returns a Result because the backup function takes the outcome of the directory lookup, not
    // a plain path; a failed lookup can then be passed in too.
    Result<fs::path> data_dir() const { return db_path_.parent_path(); }
    Result<LocalSqliteBackupRecord> backup() { return backup_local_sqlite(data_dir(), db()); }
};

// Runs a query on a separate database file, such as a finished backup, and returns the first
// column as text. Integers, for example from count(*), are converted. Failures use EXPECT with an
// early return because GoogleTest's ASSERT macros need a function that returns void.
std::vector<std::string> rows_of(const fs::path& file, const std::string& sql) {
    std::vector<std::string> out;
    auto connection = open_connection(file);
    EXPECT_TRUE(connection.ok());
    if (!connection.ok()) return out;
    auto query = connection->prepare(sql);
    EXPECT_TRUE(query.ok()) << query.error();
    if (!query.ok()) return out;
    while (*query->step())
        out.push_back(query->text(0).ok() ? *query->text(0) : std::to_string(*query->integer(0)));
    return out;
}

TEST_F(BackupsTest, FirstBackupCreatesTheFolderAndIsListed) {
    // Fixes the id, which appears in both the file name and the reply, so both can be written out
    // in full.
    ScopedIdSource ids([] { return std::string("11111111-1111-4111-8111-111111111111"); });
    exec("INSERT INTO local_widget_pref VALUES ('k', 'kind', '1', 1)");
    auto made = backup();
    ASSERT_TRUE(made.ok()) << made.error();
    const fs::path file =
        db_path_.parent_path() / "backups/teroa-local-11111111-1111-4111-8111-111111111111.sqlite3";
    // The size is taken from the finished file, so the reply must report what is really on disk.
    EXPECT_EQ(reply(made),
              R"({"backupId":"11111111-1111-4111-8111-111111111111",)"
              R"("createdAt":"2023-11-14T22:13:20.123+00:00",)"
              R"("fileName":"teroa-local-11111111-1111-4111-8111-111111111111.sqlite3","sizeBytes":)" +
                  std::to_string(fs::file_size(file)) + "}");
    // The manifest keeps the full path, while the reply gives only the file name.
    EXPECT_EQ(column("SELECT path FROM local_backup_manifest"), std::vector<std::string>{file.string()});
    // One second passes between backup and list, so readAt ends in 21.123 while createdAt stays at
    // 20.123 and the two cannot be confused.
    now_ms_ += 1000;
    EXPECT_EQ(
        reply(list_local_sqlite_backups(db())),
        R"({"backups":[)" + record::encode(*made) +
            R"(],"latestBackupId":"11111111-1111-4111-8111-111111111111","readAt":"2023-11-14T22:13:21.123+00:00"})");

    // The copy holds the rows at the moment of the copy, without its own manifest row.
    EXPECT_EQ(rows_of(file, "SELECT cache_key FROM local_widget_pref"), std::vector<std::string>{"k"});
    // The manifest row is added to the live database after the copy is made, so the copy's own
    // table is still empty.
    EXPECT_EQ(rows_of(file, "SELECT count(*) FROM local_backup_manifest"), std::vector<std::string>{"0"});
    EXPECT_EQ(rows_of(file, "PRAGMA quick_check"), std::vector<std::string>{"ok"});
}

TEST_F(BackupsTest, ListShowsTheNewestTwentyNewestFirst) {
    // With no backups the list is empty and latestBackupId is null, not an error.
    EXPECT_EQ(reply(list_local_sqlite_backups(db())),
              R"({"backups":[],"latestBackupId":null,"readAt":"2023-11-14T22:13:20.123+00:00"})");
    std::vector<std::string> made;
    for (int i = 0; i < 25; ++i) {
        // Every backup gets its own second, so the order does not depend on the generated ids.
        now_ms_ += 1000;
        auto b = backup();
        ASSERT_TRUE(b.ok()) << b.error();
        made.push_back(b->backup_id);
    }
    auto list = list_local_sqlite_backups(db());
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_EQ(list->backups.size(), 20u);
    // Index 0 is the last one made, made[24], and index 19 is made[5]; the five oldest are left
    // out.
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(list->backups[i].backup_id, made[24 - i]);
    EXPECT_EQ(list->latest_backup_id, made[24]);
    // The limit of twenty applies only to the list. All 25 files are still in the folder.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(db_path_.parent_path() / "backups"), fs::directory_iterator()),
        25);
}

TEST_F(BackupsTest, SameInstantIsOrderedByIdAndNegativeSizeReadsZero) {
    // Rows a and b share a time, so the id decides, in descending order: b before a. Row c is half
    // a second later and comes first; comparing the times as plain text gives the same result,
    // since "." sorts after "+".
    exec(
        "INSERT INTO local_backup_manifest VALUES ('a', 'fa', 'pa', -7, '2024-01-01T00:00:00+00:00'), "
        "('b', 'fb', 'pb', 3, '2024-01-01T00:00:00+00:00'), ('c', 'fc', 'pc', 3, "
        "'2024-01-01T00:00:00.5+00:00')");
    auto list = list_local_sqlite_backups(db());
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list->backups.size(), 3u);
    EXPECT_EQ(list->backups[0].backup_id, "c");
    EXPECT_EQ(list->backups[1].backup_id, "b");
    EXPECT_EQ(list->backups[2].backup_id, "a");
    EXPECT_EQ(list->backups[2].size_bytes, 0);
    // SQLite keeps text that is not a number as text, even in an integer column. This row is the
    // newest, so the list reaches it and fails as a whole instead of skipping it.
    exec("INSERT INTO local_backup_manifest VALUES ('d', 'fd', 'pd', 'big', '2025-01-01T00:00:00+00:00')");
    EXPECT_EQ(reply(list_local_sqlite_backups(db())),
              "error: Invalid column type Text at index: 2, name: size_bytes");
}

// The path reaches SQLite as a bound value: a quote, or text that would be SQL, changes nothing.
TEST_F(BackupsTest, QuotesInTheDataPathGiveAValidBackup) {
    // The folder name closes a quoted string and continues with a statement and a comment mark. If
    // it were pasted into the SQL, the backup would fail or drop a table.
    const fs::path folder = dir_ / "it's data'; DROP TABLE local_widget_pref; --";
    auto other = make_state(folder / "teroa-local.sqlite3");
    ASSERT_NE(other, nullptr);
    auto made = backup_local_sqlite(Result<fs::path>(folder), *other);
    ASSERT_TRUE(made.ok()) << made.error();
    const fs::path file = folder / "backups" / made->file_name;
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(rows_of(file, "PRAGMA quick_check"), std::vector<std::string>{"ok"});
    // Reads through this database's own lock, because the fixture's column helper takes only SQL
    // and no database to run it on.
    auto lock = other->lock();
    auto query = (*lock)->prepare("SELECT path FROM local_backup_manifest");
    ASSERT_TRUE(query.ok() && *query->step());
    EXPECT_EQ(*query->text(0), file.string());
}

TEST_F(BackupsTest, FailuresAndWhatTheyLeave) {
    // The lookup's error is passed on with a prefix, and no copy is attempted.
    EXPECT_EQ(reply(backup_local_sqlite(Result<fs::path>(fail("no home")), db())),
              "error: app_data_dir resolve failed: no home");
    { std::ofstream(db_path_.parent_path() / "backups") << "a file where the folder belongs"; }
    auto blocked = backup();
    ASSERT_FALSE(blocked.ok());
    // Only the form of the message is checked, because the error number and its text depend on the
    // system.
    EXPECT_NE(blocked.error().find("(os error "), std::string::npos) << blocked.error();
    // A manifest row must stand for a copy that was made, so a failure before that point leaves
    // the table empty.
    EXPECT_EQ(column("SELECT count(*) FROM local_backup_manifest"), std::vector<std::string>{"0"});
    // Clears the way for the next case, which needs a real folder under this name.
    fs::remove(db_path_.parent_path() / "backups");

    // A folder in place of the backup file: VACUUM INTO fails with SQLite's text, no row.
    ScopedIdSource ids([] { return std::string("22222222-2222-4222-8222-222222222222"); });
    // The fixed id makes the file name known in advance, so a folder can be put exactly where the
    // copy should go.
    fs::create_directories(db_path_.parent_path() /
                           "backups/teroa-local-22222222-2222-4222-8222-222222222222.sqlite3");
    auto vacuum = backup();
    ASSERT_FALSE(vacuum.ok());
    EXPECT_FALSE(vacuum.error().empty());
    EXPECT_EQ(column("SELECT count(*) FROM local_backup_manifest"), std::vector<std::string>{"0"});

    // Comes last because from here on both backup and list stop at the lock.
    db().poison_for_test();
    EXPECT_EQ(reply(backup()), "error: db lock failed");
    EXPECT_EQ(reply(list_local_sqlite_backups(db())), "error: db lock failed");
}

using IntegrityTest = StoreTest;

TEST_F(IntegrityTest, SoundDatabaseReportsItsSizes) {
    exec("INSERT INTO local_widget_pref VALUES ('k', 'kind', '1', 1)");
    auto report = check_local_sqlite_integrity(db());
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->quick_check, "ok");
    EXPECT_TRUE(report->ok);
    EXPECT_FALSE(report->recovery_required);
    EXPECT_EQ(report->journal_mode, "wal");
    // The sizes are those of the files on disk, with the write-ahead log counted separately from
    // the database.
    EXPECT_EQ(report->database_size_bytes, static_cast<std::int64_t>(fs::file_size(db_path_)));
    EXPECT_EQ(report->wal_size_bytes, static_cast<std::int64_t>(fs::file_size(db_path_.string() + "-wal")));
    EXPECT_GT(report->wal_size_bytes, 0);
    EXPECT_GT(report->page_count, 0);
    EXPECT_EQ(report->page_size, 4096);
    const std::string json = record::encode(*report);
    // These 50 characters run from the opening brace through the timestamp to the start of the
    // second key, so they fix the order of the first two keys as well as the time format.
    EXPECT_EQ(json.substr(0, 50), R"({"checkedAt":"2023-11-14T22:13:20.123+00:00","data)");
    std::vector<std::string> keys;
    // The empty Object in the last branch makes the whole expression a copy, which the loop keeps
    // alive. A reference into the temporary parse result could dangle once the loop began.
    for (const auto& [key, value] :
         json::parse(json)->as_object() ? *json::parse(json)->as_object() : json::Object{})
        keys.push_back(key);
    // The complete list is compared, so an added, missing or renamed key fails the test.
    EXPECT_EQ(keys, (std::vector<std::string>{"checkedAt", "databaseSizeBytes", "freelistCount",
                                              "journalMode", "ok", "pageCount", "pageSize", "quickCheck",
                                              "recoveryRequired", "walSizeBytes"}));
}

TEST_F(IntegrityTest, DamagedDatabaseIsReportedNotFailed) {
    const fs::path file = dir_ / "damaged.sqlite3";
    {
        // The inner scope closes this connection before the file is edited by hand below.
        auto connection = open_connection(file);
        ASSERT_TRUE(connection.ok());
        ASSERT_TRUE(
            connection
                ->execute_batch("CREATE TABLE t (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
                                "i + 1 FROM n WHERE i < 500) INSERT INTO t SELECT printf('%100d', i) "
                                "FROM n;")
                .ok());
    }
    {
        // A free-page count in the header that does not match the file.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        // In the SQLite file format, the four bytes at offset 36 hold the number of free pages,
        // highest byte first, so the array reads as 3. Nothing was deleted from the table, so the
        // real free list is empty.
        f.seekp(36);
        const char count[4] = {0, 0, 0, 3};
        f.write(count, 4);
    }
    auto connection = open_connection(file);  // a file in rollback mode: no log beside it
    ASSERT_TRUE(connection.ok());
    LocalDbState damaged(std::move(connection).value(), file, platform::DataProtection(key_path_));
    auto report = check_local_sqlite_integrity(damaged);
    // Damage is a finding, not a failure: the call succeeds and describes the problem through its
    // fields. An error is kept for the case where the checks cannot run.
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_FALSE(report->ok);
    EXPECT_TRUE(report->recovery_required);
    EXPECT_EQ(report->quick_check, "*** in database main ***\nFreelist: size is 0 but should be 3");
    EXPECT_EQ(report->journal_mode, "delete");
    // Without a log file beside the database, its size is reported as 0.
    EXPECT_EQ(report->wal_size_bytes, 0);
    EXPECT_EQ(report->database_size_bytes, static_cast<std::int64_t>(fs::file_size(file)));
}

TEST_F(IntegrityTest, RefusedStatementsFailAndAFilelessDatabaseHasNoSizes) {
    const fs::path garbage = dir_ / "garbage.sqlite3";
    { std::ofstream(garbage) << std::string(4096, 'g'); }
    auto connection = open_connection(garbage);
    // Opening succeeds because SQLite does not read the file until the first statement. The
    // failure therefore appears in the check, and as an error, not as a report.
    ASSERT_TRUE(connection.ok());
    LocalDbState not_a_db(std::move(connection).value(), garbage, platform::DataProtection(key_path_));
    EXPECT_EQ(reply(check_local_sqlite_integrity(not_a_db)), "error: file is not a database");

    // An in-memory database has no files to measure, so both sizes are 0, yet the check itself
    // runs and reports it as sound.
    auto memory = sqlite::Connection::open(":memory:");
    ASSERT_TRUE(memory.ok());
    LocalDbState in_memory(std::move(memory).value(), "", platform::DataProtection(key_path_));
    auto report = check_local_sqlite_integrity(in_memory);
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->database_size_bytes, 0);
    EXPECT_EQ(report->wal_size_bytes, 0);
    EXPECT_TRUE(report->ok);

    db().poison_for_test();
    EXPECT_EQ(reply(check_local_sqlite_integrity(db())), "error: db lock failed");
}

TEST(LocalFileSize, MissingIsZeroOtherFailuresAreErrors) {
    testing::TempDir dir;
    { std::ofstream(dir / "file") << "12345"; }
    EXPECT_EQ(*local_file_size_or_zero(dir / "file"), 5);
    EXPECT_EQ(*local_file_size_or_zero(dir / "missing"), 0);
    // A path that goes through a regular file cannot exist, and it counts as missing just like an
    // absent name.
    EXPECT_EQ(*local_file_size_or_zero(dir / "file/below"), 0);
    // The link points to itself, so resolving it fails with ELOOP. That says nothing about whether
    // a file is missing, so it must come back as an error and not as 0.
    fs::create_symlink("loop", dir / "loop");
    auto loop = local_file_size_or_zero(dir / "loop");
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(loop.error(), io_error_text(ELOOP));
    // The suffix is added to the whole file name and does not replace the extension, which is how
    // SQLite names its log.
    EXPECT_EQ(wal_path_for("/a/teroa-local.sqlite3"), fs::path("/a/teroa-local.sqlite3-wal"));
}

}  // namespace
}  // namespace teroa::store
