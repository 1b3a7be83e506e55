#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "restore_fixture.h"
#include "store/restore.h"

namespace teroa::store {
namespace {

namespace fs = std::filesystem;

// The start-up phase runs in a helper process that is killed with SIGKILL, at each step and at
// times in the middle of the copies. Afterwards the database path must hold a sound database, the
// old or the restored one, and the next start must finish the restore.
class RestoreKillTest : public testing::RestoreTest {
protected:
    void SetUp() override {
        RestoreTest::SetUp();
        // Enough pages that the copies take a while.
        exec(
            "CREATE TABLE bulk (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
            "40000) "
            "INSERT INTO bulk SELECT randomblob(200) FROM n;");
        ASSERT_TRUE(request(backup_.backup_id).ok());
        restart();
        pristine_ = dir_ / "pristine";
        fs::copy(folder(), pristine_, fs::copy_options::recursive);
    }

    void reset_folder() {
        fs::remove_all(folder());
        fs::copy(pristine_, folder(), fs::copy_options::recursive);
    }

    // Runs the phase in a child; the child kills itself before `kill_at`, or the parent kills it
    // after `delay` when no step is named.
    void run_and_kill(const std::string& kill_at, std::chrono::microseconds delay) {
        const pid_t child = ::fork();
        if (child == 0) {
            (void)apply_pending_sqlite_restore(db_path_, [&](std::string_view step) {
                if (step == kill_at) ::raise(SIGKILL);
            });
            ::_exit(0);
        }
        if (kill_at.empty()) {
            std::this_thread::sleep_for(delay);
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }

    void expect_sound_then_restored_by_next_start(const std::string& label, bool must_be_restored) {
        const std::string now = marker_of(db_path_);
        EXPECT_TRUE(now == "live" || now == "backup") << label << ": " << now;
        if (must_be_restored) {
            EXPECT_EQ(now, "backup") << label;
        }
        now_ms_ += 1;
        auto next = apply_pending_sqlite_restore(db_path_);
        ASSERT_TRUE(next.ok()) << label << ": " << next.error();
        EXPECT_EQ(marker_of(db_path_), "backup") << label;
        EXPECT_FALSE(fs::exists(request_path())) << label;
    }

    fs::path pristine_;
};

TEST_F(RestoreKillTest, KilledBeforeEachStep) {
    const char* steps[] = {"read request",       "validate backup",  "copy backup",    "safety copy",
                           "remove wal and shm", "replace database", "remove request", "done"};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        reset_folder();
        run_and_kill(steps[i], {});
        expect_sound_then_restored_by_next_start(steps[i], i >= 6);
    }
}

TEST_F(RestoreKillTest, KilledAtRandomMomentsOfTheCopies) {
    for (int delay_ms : {0, 1, 2, 3, 5, 8, 12, 18, 25, 35, 50, 80}) {
        reset_folder();
        run_and_kill("", std::chrono::milliseconds(delay_ms));
        expect_sound_then_restored_by_next_start("after " + std::to_string(delay_ms) + " ms", false);
    }
}

}  // namespace
}  // namespace teroa::store
