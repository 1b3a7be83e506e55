/*
 * Calls the local store's commands on a headless application and checks their JSON replies, their
 * error texts and what lasts across a restart. The fixture's start() opens the database under the
 * test's own data folder, and the commands then work on it through the shared LocalDbState. Two
 * tests call restart() to put a new application over the same folders, change what lies on disk,
 * and call start() again to see how start-up copes.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

#include "shell_fixture.h"
#include "store/local_db.h"

// The store's commands as the pages reach them: through the channel, the table and the wrappers.
namespace teroa::app {
namespace {

using testing::ShellTest;

// Takes valid JSON only; the parse result is dereferenced unchecked.
json::Value args(const std::string& text) { return *json::parse(text); }

// Adds a restart to the fixture. The new application is registered but not started, so a test can
// alter the files first and must then call start() itself.
class StoreCommandsTest : public ShellTest {
protected:
    // A new process over the same folders.
    void restart() {
        // The new application is built before the assignment destroys the old one, so for a moment
        // both exist. The configuration is made afresh because the first was moved away in SetUp.
        app_ = std::make_unique<platform::headless::HeadlessApp>([this] {
            platform::headless::HeadlessConfig config;
            config.data_dir = root() / "data";
            config.config_dir = root() / "config";
            return config;
        }());
        register_facilities(*app_);
        register_shared_state(*app_);
    }
    std::filesystem::path db_file() const { return root() / "data" / "teroa-local.sqlite3"; }
};

TEST_F(StoreCommandsTest, FirstStartCreatesAndSharesTheDatabase) {
    ASSERT_TRUE(start().ok());
    EXPECT_TRUE(std::filesystem::exists(db_file()));
    ASSERT_NE(app().states().get<store::LocalDbState>(), nullptr);
    platform::CallOutcome first = app().call("get_or_create_widget_usage_device_id");
    ASSERT_TRUE(first.ok) << first.body;
    // The pattern asks for a version 4 UUID after the prefix: the third group starts with 4 and
    // the fourth with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(
        first.body,
        std::regex(
            R"(\{"deviceId":"tauri-widget-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"\})")))
        << first.body;
    // A second call must return the same id, which shows that it is kept and not drawn anew.
    EXPECT_EQ(app().call("get_or_create_widget_usage_device_id").body, first.body);
}

TEST_F(StoreCommandsTest, ArgumentFailuresCarryTheComposedTexts) {
    ASSERT_TRUE(start().ok());
    const std::string prefix = "invalid args `input` for command `restore_local_sqlite_backup`: ";
    struct Case {
        const char* args;
        std::string error;
    };
    // An array as input is read by position, with its own texts for too few and too many elements.
    // The last two cases get through the reading, where the extra key is ignored, and fail only
    // when the backup is looked up.
    const Case cases[] = {
        {"{}", prefix + "command restore_local_sqlite_backup missing required key input"},
        {"[]", prefix + "command restore_local_sqlite_backup missing required key input"},
        {R"({"input":{}})", prefix + "missing field `backupId`"},
        {R"({"input":null})", prefix + "invalid type: null, expected struct LocalBackupRestoreInput"},
        {R"({"input":[]})",
         prefix + "invalid length 0, expected struct LocalBackupRestoreInput with 1 element"},
        {R"({"input":["a","b"]})", prefix + "invalid length 2, expected fewer elements in array"},
        {R"({"input":{"backupId":5}})", prefix + "invalid type: integer `5`, expected a string"},
        {R"({"input":["nope"]})", "backup not found: nope"},
        {R"({"input":{"backupId":"nope","other":1}})", "backup not found: nope"},
    };
    for (const Case& c : cases) {
        platform::CallOutcome outcome = app().call("restore_local_sqlite_backup", args(c.args));
        EXPECT_FALSE(outcome.ok) << c.args;
        EXPECT_EQ(outcome.body, c.error) << c.args;
    }
}

TEST_F(StoreCommandsTest, OptionalInputAbsentAndNullBehaveAlike) {
    ASSERT_TRUE(start().ok());
    // A summary is stored first, so that the two reads below have something to agree on besides an
    // empty reply.
    ASSERT_TRUE(app()
                    .call("store_widget_summary_cache",
                          args(R"({"input":{"summaryJson":"{\"context\":{},\"bubbles\":[]}"}})"))
                    .ok);
    platform::CallOutcome absent = app().call("read_widget_summary_cache");
    // The extra key count has no effect either.
    platform::CallOutcome null = app().call("read_widget_summary_cache", args(R"({"input":null,"count":1})"));
    ASSERT_TRUE(absent.ok) << absent.body;
    EXPECT_EQ(absent.body, null.body);
    // The summary is a string that holds JSON, so its quotes stay escaped in the reply.
    EXPECT_NE(absent.body.find(R"("summaryJson":"{\"context\":{},\"bubbles\":[]}")"), std::string::npos)
        << absent.body;
}

TEST_F(StoreCommandsTest, RepliesAndNullsTravelAsJson) {
    ASSERT_TRUE(start().ok());
    EXPECT_EQ(app().call("read_active_project_room").body, "null");
    platform::CallOutcome stored =
        app().call("store_active_project_room", args(R"({"input":{"roomId":" r1 ","roomLabel":"  "}})"));
    ASSERT_TRUE(stored.ok) << stored.body;
    // The id is trimmed and a blank label becomes null. Only the start of the body is compared,
    // because savedAt differs from run to run.
    EXPECT_EQ(stored.body.rfind(R"({"roomId":"r1","roomLabel":null,"savedAt":")", 0), 0u) << stored.body;
    // The whole body matches, savedAt included, so the time comes from the stored row and not from
    // the read.
    EXPECT_EQ(app().call("read_active_project_room").body, stored.body);
    EXPECT_EQ(app().call("clear_active_project_room").body, "null");
    // Unlike the label, a blank id is refused.
    EXPECT_EQ(app().call("store_active_project_room", args(R"({"input":{"roomId":"  "}})")).body,
              "roomId is required");
}

TEST_F(StoreCommandsTest, PoisonedConnectionFailsWithItsText) {
    ASSERT_TRUE(start().ok());
    // The shared state is poisoned after a good start, so the failure comes from taking the lock
    // and not from opening the database.
    app().states().get<store::LocalDbState>()->poison_for_test();
    platform::CallOutcome outcome = app().call("read_tauri_auth_session");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.body, "db lock failed");
}

TEST_F(StoreCommandsTest, BadStoredBubbleSizeCostsOneLineAndStartUpGoesOn) {
    ASSERT_TRUE(start().ok());
    // The first start was needed to create the tables. Restarting here lets go of the old
    // application before the row is written from outside.
    restart();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db_file().c_str(), &raw), SQLITE_OK);
    // SQLite's loose column types let the text 'wide' into the width column, where the loader then
    // stumbles on it.
    ASSERT_EQ(sqlite3_exec(raw,
                           "INSERT INTO local_widget_bubble_sizes (bubble_type, width, height, updated_at) "
                           "VALUES ('chat', 'wide', 400, 1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(start().ok());
    std::string err = ::testing::internal::GetCapturedStderr();
    // A match at position 0 means that the line starts with this text; the detail after it is left
    // open.
    EXPECT_EQ(err.rfind("failed to load widget bubble sizes: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(app().states().get<store::LocalDbState>(), nullptr);
}

TEST_F(StoreCommandsTest, PendingRestoreOfAVanishedBackupEndsEveryLaterStartBeforeTheDatabase) {
    ASSERT_TRUE(start().ok());
    platform::CallOutcome backup = app().call("backup_local_sqlite");
    ASSERT_TRUE(backup.ok) << backup.body;
    // The id names the backup to the restore command, while the file name is needed to delete it
    // from disk below.
    const std::string backup_id = *json::parse(backup.body)->find("backupId")->as_string();
    const std::string file_name = *json::parse(backup.body)->find("fileName")->as_string();
    platform::CallOutcome restore =
        app().call("restore_local_sqlite_backup", args(R"({"input":{"backupId":")" + backup_id + R"("}})"));
    ASSERT_TRUE(restore.ok) << restore.body;
    // The restore is only noted here and carried out at the next start, which leaves time for the
    // file to vanish.
    EXPECT_NE(restore.body.find(R"("requiresRestart":true)"), std::string::npos);
    std::filesystem::remove(root() / "data" / "backups" / file_name);

    // The second round shows that a failed start does not clear the pending restore.
    for (int attempt = 0; attempt < 2; ++attempt) {
        restart();
        Status started = start();
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error().rfind("Failed to setup app: error encountered during setup hook: ", 0), 0u)
            << started.error();
        // No shared database state means that the setup stopped before the database was opened and
        // handed out.
        EXPECT_EQ(app().states().get<store::LocalDbState>(), nullptr);
    }
}

}  // namespace
}  // namespace teroa::app
