/*
 * Drives `start_local_store` from a pending restore request, through opening the database, to
 * loading the saved bubble sizes. Faults that end start-up come back as the error of the Result,
 * while a failed size load only writes a line to the error stream. Sizes are handed over through a
 * callback, which clamps them before they are remembered. The tests set up rows and requests
 * first, call `restart()`, and then start on the same paths.
 */
#include "store/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "restore_fixture.h"
#include "windows/bubble_sizes.h"

namespace teroa::store {
namespace {

namespace fs = std::filesystem;

class StartupTest : public testing::RestoreTest {
protected:
    // Clears the error text so that it covers the latest start alone. `sizes_` is not cleared and
    // keeps what an earlier start put there.
    Result<std::unique_ptr<LocalDbState>> start() {
        errors_.str("");
        return start_local_store(
            db_path_, platform::DataProtection(key_path_),
            [&](const std::string& type, double w, double h) {
                windows::remember_bubble_size(type, windows::clamp_bubble_size(type, w, h), sizes_);
            },
            errors_);
    }
    static std::string marker(LocalDbState& state) {
        // Declared before the query, so the statement is destroyed before the lock is released.
        auto lock = state.lock();
        auto query = (*lock)->prepare("SELECT value_json FROM local_widget_pref WHERE cache_key = 'marker'");
        if (!query.ok() || !*query->step()) return "<none>";
        return *query->text(0);
    }
    std::ostringstream errors_;
    windows::WidgetBubbleSizes sizes_;
};

TEST_F(StartupTest, APendingRestoreOfAMissingBackupEndsEveryStartBeforeTheDatabaseOpens) {
    ASSERT_TRUE(request(backup_.backup_id).ok());
    restart();
    fs::remove(backup_file());
    fs::remove(db_path_);  // with no database yet, an open would create one
    // The second attempt shows that a failed start leaves the request in place: it ends the same
    // way instead of going on without the restore.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto started = start();
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(), "backup file not found: " + backup_file().string());
        EXPECT_FALSE(fs::exists(db_path_)) << "the database was opened";
        EXPECT_TRUE(fs::exists(request_path()));
    }
}

TEST_F(StartupTest, AGoodRequestIsCarriedOutAndStartUpGoesOn) {
    exec("INSERT INTO local_widget_bubble_sizes VALUES ('timer', 100, 900, 1)");
    ASSERT_TRUE(request(backup_.backup_id).ok());
    restart();
    auto started = start();
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(marker(**started), "backup");
    EXPECT_FALSE(fs::exists(request_path()));
    // The sizes come from the restored database, which had none.
    EXPECT_FALSE(sizes_.find("timer").has_value());
    EXPECT_EQ(errors_.str(), "");
}

TEST_F(StartupTest, BubbleSizesAreLoadedAndABadRowIsOnlyALine) {
    exec("INSERT INTO local_widget_bubble_sizes VALUES ('timer', 100, 900, 1)");
    restart();
    auto started = start();
    ASSERT_TRUE(started.ok()) << started.error();
    // The stored 100 by 900 passes through the clamp: the width is raised to 400 and the height
    // lowered to 710.
    EXPECT_EQ(sizes_.find("timer"), (windows::BubbleSize{400, 710}));
    {
        // The inner block gives the lock back before `reset()` destroys the state it belongs to.
        auto lock = (*started)->lock();
        ASSERT_TRUE(
            (*lock)->execute_batch("INSERT INTO local_widget_bubble_sizes VALUES ('memo', 1.5, 2, 1)").ok());
    }
    started->reset();
    // A new collection, because `sizes_` still holds 'timer' from the first start and could not
    // show that nothing was loaded.
    windows::WidgetBubbleSizes fresh;
    std::ostringstream errors;
    auto again = start_local_store(
        db_path_, platform::DataProtection(key_path_),
        [&](const std::string& type, double w, double h) {
            windows::remember_bubble_size(type, windows::clamp_bubble_size(type, w, h), fresh);
        },
        errors);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(errors.str(),
              "failed to load widget bubble sizes: Invalid column type Real at index: 1, name: width\n");
    // One bad row gives up the whole load: the valid 'timer' row is not delivered either, though
    // the start succeeds.
    EXPECT_FALSE(fresh.find("timer").has_value());
}

TEST_F(StartupTest, AFileThatIsNoDatabaseEndsStartUpWithSqlitesText) {
    restart();
    // The write-ahead log and its index belong to the old database. They are removed so that
    // SQLite judges only the overwritten file.
    fs::remove(db_path_.string() + "-wal");
    fs::remove(db_path_.string() + "-shm");
    { std::ofstream(db_path_, std::ios::trunc) << std::string(4096, 'z'); }
    auto started = start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "file is not a database");
}

}  // namespace
}  // namespace teroa::store
