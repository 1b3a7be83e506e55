#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/file_event_results.h"
#include "files/file_event_staging.h"
#include "files/file_index.h"
#include "files_fixture.h"

namespace teroa::files {
namespace {

namespace fs = std::filesystem;

// One sync round (staging, then the service's verdicts) runs in a child process that is killed
// with SIGKILL before one of its statements, for every statement in turn. Afterwards the database
// must hold the state before the round, after the staging, or after the verdicts, and finishing
// the round must leave what a round without a kill leaves: no event lost, none staged twice.
class FileEventSyncKillTest : public testing::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        db_path_ = db().db_path();
        state_.reset();
    }

    void TearDown() override {
        connection_.reset();
        FilesTest::TearDown();
    }

    // A fresh database: a never-synced created-and-deleted pair, a synced file's update, a new
    // file and an event without a file.
    void build_database() {
        connection_.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(db_path_.string() + suffix);
        auto opened = store::open_local_db_connection(db_path_);
        ASSERT_TRUE(opened.ok()) << opened.error();
        connection_.emplace(std::move(opened).value());
        ASSERT_TRUE(store::run_schema(*connection_).ok());
        ASSERT_TRUE(
            connection_
                ->execute_batch(
                    "INSERT INTO managed_folders VALUES ('f', 'f', '/p', 'ACTIVE', 1, 1, 1);"
                    "INSERT INTO local_files (id, local_folder_id, file_name, local_path, resource_id, "
                    "sync_status, updated_at) VALUES ('a', 'f', 'a.txt', '/p/a.txt', NULL, 'LOCAL_ONLY', 1), "
                    "('b', 'f', 'b.txt', '/p/b.txt', 'res-b', 'SYNCED', 1), "
                    "('c', 'f', 'c.txt', '/p/c.txt', NULL, 'LOCAL_ONLY', 1);"
                    "INSERT INTO local_file_events (id, local_file_id, local_folder_id, event_type, "
                    "file_name, local_path, status, created_at) VALUES "
                    "('ea1', 'a', 'f', 'CREATED', 'a.txt', '/p/a.txt', 'PENDING', 1), "
                    "('ea2', 'a', 'f', 'DELETED', 'a.txt', '/p/a.txt', 'PENDING', 2), "
                    "('eb', 'b', 'f', 'UPDATED', 'b.txt', '/p/b.txt', 'PENDING', 3), "
                    "('ec', 'c', 'f', 'CREATED', 'c.txt', '/p/c.txt', 'FAILED', 4), "
                    "('en', NULL, 'f', 'UPDATED', 'n.txt', '/p/n.txt', 'APPROVED', 5);")
                .ok());
        for (const char* id : {"a", "b", "c"})
            ASSERT_TRUE(write_fts_row(*connection_, id, id, id, "text").ok());
        // A row left by an earlier staging of the event that is already approved.
        ASSERT_TRUE(connection_
                        ->execute_batch(
                            "INSERT INTO local_sync_outbox (id, idempotency_key, operation, "
                            "payload_json, status, retry_count, created_at, updated_at) VALUES "
                            "('row-en', 'local-file-event:en', 'local_file_event', '{}', 'PENDING', 0, 1, 1)")
                        .ok());
    }

    // The round as the pages run it: stage, then report every staged event delivered.
    static Status sync_round(sqlite::Connection& db, std::int64_t now) {
        TEROA_TRY(const LocalFileEventsSyncStageResult staged, stage_file_events(db, std::nullopt, now));
        LocalFileEventsMarkSyncedInput verdicts;
        for (const StagedLocalFileEvent& event : staged.events)
            verdicts.results.push_back({event.local_event_id, "res-" + event.local_event_id, "ok"});
        TEROA_TRY(const store::SyncMarkResult marked, mark_file_events(db, verdicts, now + 1));
        (void)marked;
        return {};
    }

    struct StatementCounter {
        int seen = 0;
        int kill_before = 0;  // 0: never
    };
    static int on_statement(unsigned, void* context, void*, void*) {
        auto* counter = static_cast<StatementCounter*>(context);
        if (++counter->seen == counter->kill_before) ::raise(SIGKILL);
        return 0;
    }
    static void count_statements(sqlite::Connection& db, StatementCounter& counter) {
        sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &FileEventSyncKillTest::on_statement, &counter);
    }

    void reopen() {
        connection_.reset();
        auto opened = store::open_local_db_connection(db_path_);
        ASSERT_TRUE(opened.ok()) << opened.error();
        connection_.emplace(std::move(opened).value());
    }

    // Runs the round in a child, killed before statement `kill_before`; whether it was killed.
    bool run_killed_round(int kill_before) {
        connection_.reset();  // the child opens its own; no connection crosses the fork
        const pid_t child = ::fork();
        if (child == 0) {
            auto opened = store::open_local_db_connection(db_path_);
            if (!opened.ok()) ::_exit(2);
            StatementCounter counter{0, kill_before};
            count_statements(*opened, counter);
            ::_exit(sync_round(*opened, now_ms_).ok() ? 0 : 3);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        reopen();
        if (WIFSIGNALED(status)) return true;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        return false;
    }

    std::string rows(const std::string& sql) {
        std::string out;
        auto query = connection_->prepare(sql);
        EXPECT_TRUE(query.ok()) << query.error();
        if (!query.ok()) return out;
        while (*query->step())
            out += *query->text(0) + "\n";
        return out;
    }
    // Everything the round changes, without the random row ids.
    std::string snapshot() {
        return rows("SELECT id || ' ' || status FROM local_file_events ORDER BY id") +
               rows(
                   "SELECT idempotency_key || ' ' || status || ' ' || retry_count FROM local_sync_outbox "
                   "ORDER BY idempotency_key") +
               rows(
                   "SELECT id || ' ' || sync_status || ' ' || COALESCE(resource_id, '-') FROM local_files "
                   "ORDER BY id") +
               rows("SELECT 'fts ' || COUNT(*) FROM local_file_fts") + rows("PRAGMA quick_check");
    }
    std::string outbox_ids() {
        return rows("SELECT idempotency_key || '=' || id FROM local_sync_outbox ORDER BY 1");
    }

    fs::path db_path_;
    std::optional<sqlite::Connection> connection_;
};

TEST_F(FileEventSyncKillTest, KilledBeforeEveryStatementLosesAndDuplicatesNothing) {
    // The three states a kill may leave, from an undisturbed round step by step.
    build_database();
    const std::string before = snapshot();
    ASSERT_TRUE(stage_file_events(*connection_, std::nullopt, now_ms_).ok());
    const std::string staged = snapshot();
    build_database();
    reopen();  // as fresh as the child's connection: some lookups are made once per connection
    StatementCounter counter;
    count_statements(*connection_, counter);
    ASSERT_TRUE(sync_round(*connection_, now_ms_).ok());
    const int statements = counter.seen;
    sqlite3_trace_v2(connection_->handle(), 0, nullptr, nullptr);
    const std::string done = snapshot();
    ASSERT_GT(statements, 20);
    EXPECT_NE(done.find("ec SYNCED"), std::string::npos) << done;

    int killed = 0;
    for (int kill_before = 1; kill_before <= statements + 1; ++kill_before) {
        build_database();
        const bool was_killed = run_killed_round(kill_before);
        killed += was_killed ? 1 : 0;
        const std::string left = snapshot();
        ASSERT_TRUE(left == before || left == staged || left == done)
            << "killed before statement " << kill_before << " of " << statements << ":\n"
            << left;
        // Finishing the round: the rows already staged keep their ids and keys.
        const std::string ids_before = outbox_ids();
        if (left != done) {
            ASSERT_TRUE(sync_round(*connection_, now_ms_).ok()) << kill_before;
        }
        EXPECT_EQ(snapshot(), done) << "killed before statement " << kill_before;
        const std::string ids_after = outbox_ids();
        for (std::size_t at = 0, end; (end = ids_before.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_NE(ids_after.find(ids_before.substr(at, end - at + 1)), std::string::npos)
                << "row id changed after a kill before statement " << kill_before;
    }
    EXPECT_EQ(killed, statements);  // the last run went through
}

}  // namespace
}  // namespace teroa::files
