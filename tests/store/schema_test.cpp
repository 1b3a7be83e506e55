#include "store/schema.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "store/local_db.h"
#include "temp_dir.h"

namespace teroa::store {
namespace {

// Collects the first column of each row. A value that cannot be read as text becomes its type name
// in angle brackets, so NULL appears as "<Null>" and cannot be mistaken for an empty string.
std::vector<std::string> strings(sqlite::Connection& db, const std::string& sql) {
    std::vector<std::string> out;
    auto stmt = db.prepare(sql);
    // GoogleTest's ASSERT macros work only in functions returning void, so this helper records the
    // failure with EXPECT and returns an empty list itself.
    EXPECT_TRUE(stmt.ok()) << stmt.error();
    if (!stmt.ok()) return out;
    while (*stmt->step())
        out.push_back(stmt->text(0).ok() ? *stmt->text(0) : "<" + stmt->column_type_name(0) + ">");
    return out;
}

// Everything that could change when the script runs again: the schema and every row.
std::string dump(sqlite::Connection& db) {
    std::string out;
    // Sorting by name makes two dumps comparable whatever order SQLite lists its entries in.
    // Entries without SQL text, such as automatic indexes, have nothing to add.
    for (const auto& sql : strings(db, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name"))
        out += sql;
    for (const auto& table :
         strings(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        // Rows enter the dump as a count per table, so a changed value in an existing row does not
        // alter it; the test that compares dumps reads the timer's status separately.
        auto count = db.prepare("SELECT count(*) FROM \"" + table + "\"");
        if (count.ok() && *count->step()) out += table + std::to_string(*count->integer(0));
    }
    return out;
}

class SchemaTest : public ::testing::Test {
protected:
    // Each call makes a new connection to the same file, so calling it twice in a test stands for
    // a restart, or for a second user of the database when both stay open.
    sqlite::Connection open() {
        auto db = open_local_db_connection(dir_ / "teroa-local.sqlite3");
        EXPECT_TRUE(db.ok()) << db.error();
        return std::move(db).value();
    }
    // GoogleTest creates a new fixture object for each test, so no database is shared between
    // them. Connections are locals of the test body and close before this folder object is
    // destroyed.
    testing::TempDir dir_;
};

// Compared as a whole set, so a table added to or dropped from the script must be changed here and
// in the count of 24 in the test below.
const std::set<std::string> expected_tables = {
    "local_auth_session",
    "local_active_project_room",
    "local_device_identity",
    "managed_folders",
    "local_files",
    "local_file_analysis_requests",
    "local_file_fts",
    "local_file_search_keys",
    "local_file_search_grams",
    "local_file_events",
    "local_widget_usage_events",
    "local_widget_usage_rollups",
    "local_sync_outbox",
    "local_room_message_cache",
    "local_room_cache_state",
    "local_agent_messages",
    "local_agent_suggestions",
    "local_widget_display_cache",
    "local_widget_bubble_sizes",
    "local_widget_pref",
    "local_timer_state",
    "local_backup_manifest",
    "local_activity_focus",
    "local_activity_buffer",
};

// Only indexes the script creates by name belong here; the test checks their number, 17, as well.
const std::set<std::string> expected_indexes = {
    "idx_local_files_folder",
    "idx_local_files_name",
    "idx_local_file_analysis_requests_status",
    "idx_local_file_events_status",
    "idx_local_file_events_file",
    "idx_local_files_folder_file",
    "idx_local_file_events_folder_open",
    "idx_widget_usage_occurred",
    "idx_widget_usage_bubble_occurred",
    "idx_outbox_status",
    "idx_room_message_cache_room",
    "idx_local_agent_messages_stored",
    "idx_local_agent_suggestions_status",
    "idx_local_timer_state_status",
    "idx_local_activity_buffer_status",
    "idx_local_file_search_keys_bytes",
    "idx_local_file_search_keys_file",
};

TEST_F(SchemaTest, FreshDatabaseHasExactlyTheTablesAndIndexes) {
    auto db = open();
    ASSERT_TRUE(run_schema(db).ok());
    // The FTS5 tables keep shadow tables of their own (local_file_fts_data, ...), which are not ours.
    auto tables =
        strings(db,
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                "AND name NOT LIKE 'local_file_fts_%' AND name NOT LIKE 'local_file_search_grams_%'");
    EXPECT_EQ(std::set<std::string>(tables.begin(), tables.end()), expected_tables);
    EXPECT_EQ(tables.size(), 24u);
    // SQLite's automatic indexes for PRIMARY KEY and UNIQUE have NULL in the sql column, so this
    // condition leaves only the explicitly created ones.
    auto indexes = strings(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
    EXPECT_EQ(std::set<std::string>(indexes.begin(), indexes.end()), expected_indexes);
    EXPECT_EQ(indexes.size(), 17u);

    EXPECT_EQ(strings(db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    auto fk = db.prepare("PRAGMA foreign_keys");
    ASSERT_TRUE(fk.ok() && *fk->step());
    EXPECT_EQ(*fk->integer(0), 1);
    // The column has to come last because ALTER TABLE ADD COLUMN can only append. That gives new
    // and upgraded databases the same column order.
    auto outbox_last =
        strings(db, "SELECT name FROM pragma_table_info('local_sync_outbox') ORDER BY cid DESC LIMIT 1");
    EXPECT_EQ(outbox_last, std::vector<std::string>{"error_message"});
}

TEST_F(SchemaTest, RunningAgainChangesNothing) {
    {
        // The inner block closes this connection, so the later runs work on a reopened file that
        // already holds a row.
        auto db = open();
        ASSERT_TRUE(run_schema(db).ok());
        ASSERT_TRUE(db.execute("INSERT INTO local_timer_state (id, status, updated_at) VALUES (?1, ?2, ?3)",
                               "timer-1", "RUNNING", std::int64_t{5})
                        .ok());
    }
    auto db = open();
    // Taken after the reopen and before the repeated runs, so a difference can only come from
    // running the script on a finished schema.
    const std::string before = dump(db);
    ASSERT_TRUE(run_schema(db).ok());
    ASSERT_TRUE(run_schema(db).ok());
    EXPECT_EQ(dump(db), before);
    EXPECT_EQ(strings(db, "SELECT status FROM local_timer_state"), std::vector<std::string>{"RUNNING"});
}

TEST_F(SchemaTest, OldOutboxGainsErrorMessageWithNullInExistingRows) {
    {
        auto db = open();
        // Builds the outbox by hand without error_message and with one row in it, before the
        // script has ever run on this file. The script then meets an existing table and has to
        // extend it in place.
        ASSERT_TRUE(db.execute_batch(
                          "CREATE TABLE local_sync_outbox (id TEXT PRIMARY KEY, idempotency_key TEXT NOT "
                          "NULL UNIQUE, operation TEXT NOT NULL, payload_json TEXT NOT NULL, status TEXT "
                          "NOT NULL DEFAULT 'PENDING', retry_count INTEGER NOT NULL DEFAULT 0, created_at "
                          "INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
                          "INSERT INTO local_sync_outbox (id, idempotency_key, operation, payload_json, "
                          "created_at, updated_at) VALUES ('o1', 'k1', 'widget_usage_summary', '{}', 1, 1);")
                        .ok());
    }
    auto db = open();
    ASSERT_TRUE(run_schema(db).ok());
    EXPECT_EQ(
        strings(db, "SELECT name FROM pragma_table_info('local_sync_outbox') ORDER BY cid DESC LIMIT 1"),
        std::vector<std::string>{"error_message"});
    EXPECT_EQ(strings(db, "SELECT error_message FROM local_sync_outbox"), std::vector<std::string>{"<Null>"});
    // Writing to the added column and reading it back shows it is usable on a row that existed
    // before the upgrade.
    ASSERT_TRUE(
        db.execute(
              "UPDATE local_sync_outbox SET status = 'FAILED', error_message = ?1 WHERE idempotency_key = ?2",
              "server sync failed", "k1")
            .ok());
    EXPECT_EQ(strings(db, "SELECT error_message FROM local_sync_outbox"),
              std::vector<std::string>{"server sync failed"});
    // A third start finds the column and adds nothing.
    ASSERT_TRUE(run_schema(db).ok());
}

TEST_F(SchemaTest, SideIndexWithoutFileIdIndexGainsItAndKeepsItsRows) {
    {
        auto db = open();
        ASSERT_TRUE(run_schema(db).ok());
        // Starts from the full schema and removes just one index, so the next run has a single gap
        // to fill. The inserted row would be lost if the table were rebuilt empty instead.
        ASSERT_TRUE(db.execute_batch("DROP INDEX idx_local_file_search_keys_file;"
                                     "INSERT INTO local_file_search_keys (fts_rowid, local_file_id, "
                                     "text_bytes) VALUES (7, 'file-1', 3);")
                        .ok());
    }
    auto db = open();
    ASSERT_TRUE(run_schema(db).ok());
    EXPECT_EQ(strings(db, "SELECT name FROM sqlite_master WHERE name = 'idx_local_file_search_keys_file'"),
              std::vector<std::string>{"idx_local_file_search_keys_file"});
    EXPECT_EQ(strings(db, "SELECT fts_rowid || ':' || local_file_id FROM local_file_search_keys"),
              std::vector<std::string>{"7:file-1"});
}

TEST_F(SchemaTest, ConstraintsOfTheScriptHold) {
    auto db = open();
    ASSERT_TRUE(run_schema(db).ok());
    // Four of these use id 2 in tables whose check refuses it; the lock test below inserts id 1
    // into local_device_identity successfully. The last one is refused for the role SYSTEM.
    const char* refused[] = {
        "INSERT INTO local_auth_session VALUES (2, 'x', 1)",
        "INSERT INTO local_active_project_room VALUES (2, 'r', NULL, 1)",
        "INSERT INTO local_device_identity VALUES (2, 'd', 1)",
        "INSERT INTO local_activity_focus VALUES (2, 'a', NULL, 1, 1)",
        "INSERT INTO local_agent_messages VALUES ('m', 'SYSTEM', 't', NULL, NULL, 'c', 1)",
    };
    for (const char* sql : refused) {
        auto status = db.execute_batch(sql);
        ASSERT_FALSE(status.ok()) << sql;
        // Matching the message matters: a wrong column count or a NOT NULL violation would also
        // fail the statement, without showing that the check exists.
        EXPECT_NE(status.error().find("CHECK constraint failed"), std::string::npos) << status.error();
    }
    // NULL checksums count as distinct in the ledger's UNIQUE constraint.
    EXPECT_TRUE(
        db.execute_batch(
              "INSERT INTO local_file_analysis_requests (id, local_file_id, resource_id, checksum, "
              "created_at, updated_at) VALUES ('a', 'f', 'r', NULL, 1, 1), ('b', 'f', 'r', NULL, 1, 1)")
            .ok());
    // One outbox row per idempotency key.
    const char* stage =
        "INSERT INTO local_sync_outbox (id, idempotency_key, operation, payload_json, created_at, "
        "updated_at) "
        "VALUES (?1, 'key', 'local_file_event', '{}', 1, 1) "
        "ON CONFLICT(idempotency_key) DO UPDATE SET updated_at = 2";
    // Both inserts use the key 'key'. The second hits the conflict clause, which changes only
    // updated_at, so the surviving row keeps the id "one".
    EXPECT_TRUE(db.execute(stage, "one").ok());
    EXPECT_TRUE(db.execute(stage, "two").ok());
    EXPECT_EQ(strings(db, "SELECT id FROM local_sync_outbox"), std::vector<std::string>{"one"});
}

// A write waits while another connection holds the lock, and the wait is counted (a long writer's
// cue to commit); a lock never let go fails it once the busy timeout has passed.
TEST_F(SchemaTest, AWriterWaitsForAnotherConnectionsWrite) {
    auto db = open();
    ASSERT_TRUE(run_schema(db).ok());
    auto watcher = open();
    // BEGIN IMMEDIATE takes the write lock at once, so it is held before the thread starts and
    // before the other connection tries to write.
    ASSERT_TRUE(
        watcher.execute_batch("BEGIN IMMEDIATE; INSERT INTO local_device_identity VALUES (1, 'w', 1);").ok());
    // Read before the thread and the write start, so the wait cannot slip in ahead of the
    // baseline. The tests compare against this value because the counter may already be above
    // zero.
    const std::uint64_t waits_before = sqlite::lock_waits();
    std::thread release([&] {
        // The other connection commits once the write is seen waiting; a write that does not wait
        // fails the test when the busy timeout ends it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (sqlite::lock_waits() == waits_before && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        (void)watcher.execute_batch("COMMIT");
    });
    // Blocks on this thread until the other one commits. No ASSERT may come between starting the
    // thread and joining it, since returning early would destroy a joinable std::thread and
    // terminate the program.
    auto write = db.execute("INSERT INTO local_widget_display_cache VALUES ('summary', '{}', 1)");
    // Besides ending the thread, the join guarantees that watcher is no longer in use there before
    // this thread runs statements on it again.
    release.join();
    EXPECT_TRUE(write.ok()) << write.error();
    EXPECT_GT(sqlite::lock_waits(), waits_before);

    ASSERT_TRUE(watcher.execute_batch("BEGIN IMMEDIATE").ok());
    // Nobody releases the lock this time, so the call lasts the whole busy timeout before it
    // returns SQLite's busy message.
    auto refused = db.execute("INSERT INTO local_widget_display_cache VALUES ('later', '{}', 1)");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "database is locked");
    EXPECT_TRUE(watcher.execute_batch("ROLLBACK").ok());
}

TEST(LocalDbPath, CreatesTheFolderAndReportsFailures) {
    testing::TempDir dir;
    // None of the nested folders exist yet. The call creates the whole chain and returns the path
    // of the database file inside it, without needing that file to exist.
    auto path = resolve_local_db_path(Result<std::filesystem::path>(dir / "a/b/org.teroa.desktop"));
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, dir / "a/b/org.teroa.desktop/teroa-local.sqlite3");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/org.teroa.desktop"));

    // A failure passed in is returned with a prefix naming the step, and the original reason is
    // kept after it.
    auto unresolved = resolve_local_db_path(Result<std::filesystem::path>(fail("no home directory")));
    ASSERT_FALSE(unresolved.ok());
    EXPECT_EQ(unresolved.error(), "app_data_dir resolve failed: no home directory");

    // Blocker is a regular file, so no folder can be created beneath it. The stream is a temporary
    // that closes at the end of its statement, leaving the file in place before the path is
    // resolved.
    std::filesystem::create_directories(dir / "file-parent");
    { std::ofstream(dir / "file-parent/blocker") << "x"; }
    auto blocked = resolve_local_db_path(Result<std::filesystem::path>(dir / "file-parent/blocker/data"));
    ASSERT_FALSE(blocked.ok());
    // Only the start of the suffix is matched, because the error number and its wording depend on
    // the operating system.
    EXPECT_NE(blocked.error().find("(os error "), std::string::npos) << blocked.error();
}

}  // namespace
}  // namespace teroa::store
