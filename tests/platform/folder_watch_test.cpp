/*
 * Runs the folder watch on a fresh temporary tree and compares what its handler received with the
 * changes made there. Reports arrive on the watch's own thread, are stored in Reports under a
 * mutex, and are read by the test's thread, which polls with wait_until. A missing report cannot
 * be waited for, so several tests call settle first, which makes a marker file and waits for its
 * report. The fixture also counts the watch threads, so a dropped watch has to end its thread
 * before the test is over.
 */
#include "platform/os/folder_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "support/wait_until.h"

// The inotify watch on real temporary trees: what it reports, and what it never reports.
namespace teroa::platform::os {
namespace {

namespace fs = std::filesystem;
using teroa::testing::wait_until;

// Every report the handler received, in order.
class Reports {
public:
    void add(const FolderWatchReport& report) {
        std::lock_guard held(mutex_);
        reports_.push_back(report);
    }
    std::vector<FolderWatchReport> all() const {
        std::lock_guard held(mutex_);
        return reports_;
    }
    // Each reported path, as often as it was reported.
    std::vector<std::string> paths() const {
        // Directories that left the tree are kept in a separate list of the report and do not
        // count here.
        std::vector<std::string> result;
        for (const FolderWatchReport& report : all())
            for (const fs::path& path : report.paths)
                result.push_back(path.string());
        return result;
    }
    std::size_t times(const fs::path& path) const {
        const std::vector<std::string> seen = paths();
        return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), path.string()));
    }
    bool saw(const fs::path& path) const { return times(path) > 0; }
    std::vector<std::string> errors() const {
        std::vector<std::string> result;
        for (const FolderWatchReport& report : all())
            if (report.kind == FolderWatchReportKind::error) result.push_back(report.error);
        return result;
    }
    std::vector<std::string> departed() const {
        std::vector<std::string> result;
        for (const FolderWatchReport& report : all())
            for (const fs::path& path : report.departed)
                result.push_back(path.string());
        return result;
    }
    bool overflowed() const {
        for (const FolderWatchReport& report : all())
            if (report.kind == FolderWatchReportKind::overflow) return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<FolderWatchReport> reports_;
};

class FolderWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "teroa-watch-XXXXXX").string();
        base_ = ::mkdtemp(pattern.data());
        root_ = base_ / "tree";
        // A sibling of the tree under the same temporary folder, so a rename between the two stays
        // on one file system, as rename requires.
        outside_ = base_ / "outside";
        fs::create_directories(root_);
        fs::create_directories(outside_);
        // Thread counts are compared with this baseline, taken before the test has a watch of its
        // own.
        threads_before_ = running_folder_watch_threads();
    }
    void TearDown() override {
        // The handler writes to reports_, so the watch goes first. Its thread may end slightly
        // later than the reset, hence the wait.
        watch_.reset();
        EXPECT_TRUE(wait_until([&] { return running_folder_watch_threads() == threads_before_; }));
        fs::remove_all(base_);
    }

    // Starts a watch on root_ that feeds reports_. A second call replaces the watch but keeps the
    // reports gathered so far, so later counts include the earlier ones. A failed ASSERT returns
    // from this method only, not from the test that called it.
    void start(FolderWatchOptions options = {}) {
        auto created = create_folder_watch([this](const FolderWatchReport& report) { reports_.add(report); },
                                           std::move(options));
        ASSERT_TRUE(created.ok()) << created.error();
        watch_ = std::move(created).value();
        const Status started = watch_->start(root_);
        ASSERT_TRUE(started.ok()) << started.error();
    }

    // Creates missing parent folders first. The unnamed stream is destroyed at the end of its
    // statement, so the file is written and closed before the path is returned.
    static fs::path write(const fs::path& path, const std::string& bytes = "text") {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    // A later change that proves the watch has handled everything before it.
    void settle() {
        // The counter gives each marker a new name, so the report of an earlier marker cannot end
        // the wait too soon.
        const fs::path marker = write(root_ / ("marker-" + std::to_string(++markers_)));
        ASSERT_TRUE(wait_until([&] { return reports_.saw(marker); })) << marker;
    }

    fs::path base_, root_, outside_;
    std::size_t threads_before_ = 0;
    int markers_ = 0;
    Reports reports_;
    std::unique_ptr<FolderWatch> watch_;
};

TEST_F(FolderWatchTest, NewFileInSubdirectoryIsReportedOnceAfterABurstOfWrites) {
    fs::create_directories(root_ / "a/b");
    start();
    const fs::path file = root_ / "a/b/report.txt";
    {
        // The file stays open through 200 flushed writes of 512 bytes, enough to raise many kernel
        // events that have to be folded into one report.
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 200; ++i)
            out << std::string(512, 'x') << std::flush;
    }
    ASSERT_TRUE(wait_until([&] { return reports_.saw(file); }));
    // A late second report of the file would arrive before the marker's, so the count below would
    // include it.
    settle();
    EXPECT_EQ(reports_.times(file), 1u);
    EXPECT_TRUE(reports_.errors().empty());
}

TEST_F(FolderWatchTest, RenameGivesOldPathThenNewPath) {
    // Written before the watch starts, so its creation is not reported and exactly two paths are
    // expected.
    const fs::path before = write(root_ / "old.txt");
    start();
    const fs::path after = root_ / "new.txt";
    fs::rename(before, after);
    ASSERT_TRUE(wait_until([&] { return reports_.saw(after); }));
    const std::vector<std::string> paths = reports_.paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], before.string());
    EXPECT_EQ(paths[1], after.string());
    EXPECT_EQ(reports_.all().size(), 1u) << "both halves of the rename in one report";
}

TEST_F(FolderWatchTest, DirectoryMovedInIsWalkedAndWatched) {
    start();
    write(outside_ / "moved/one.txt");
    write(outside_ / "moved/deep/two.txt");
    // A move raises an event for the top directory only, so the watch learns of the files beneath
    // it by walking the directory.
    fs::rename(outside_ / "moved", root_ / "moved");
    ASSERT_TRUE(wait_until([&] { return reports_.saw(root_ / "moved/deep/two.txt"); }));
    EXPECT_TRUE(reports_.saw(root_ / "moved/one.txt"));
    // Its directories are watched from now on.
    const fs::path later = write(root_ / "moved/deep/three.txt");
    EXPECT_TRUE(wait_until([&] { return reports_.saw(later); }));
}

TEST_F(FolderWatchTest, DirectoryRenamedInsideReportsItsFilesUnderBothPathsAndFollowsTheNewOne) {
    write(root_ / "before/sub/file.txt");
    start();
    fs::rename(root_ / "before", root_ / "after");
    ASSERT_TRUE(wait_until([&] { return reports_.saw(root_ / "after/sub/file.txt"); }));
    EXPECT_TRUE(reports_.saw(root_ / "before/sub/file.txt"));
    // An inotify watch belongs to the directory itself and survives its rename. The path kept for
    // it has to change, or this file would be reported under "before".
    const fs::path later = write(root_ / "after/sub/later.txt");
    ASSERT_TRUE(wait_until([&] { return reports_.saw(later); }));
    EXPECT_FALSE(reports_.saw(root_ / "before/sub/later.txt"));
}

TEST_F(FolderWatchTest, DirectoryMovedOutIsReportedAsDepartedAndNoLongerWatched) {
    write(root_ / "leaving/deeper/file.txt");
    start();
    fs::rename(root_ / "leaving", outside_ / "left");
    ASSERT_TRUE(wait_until([&] { return !reports_.departed().empty(); }));
    // One entry for the whole move: the directory inside it is not listed separately.
    EXPECT_EQ(reports_.departed(), std::vector<std::string>{(root_ / "leaving").string()});
    // The kernel's watches would follow the directories to their new place, so these writes would
    // still be reported if the watches were not removed, for the inner directory as well.
    write(outside_ / "left/after.txt");
    write(outside_ / "left/deeper/after.txt");
    settle();
    for (const std::string& path : reports_.paths())
        EXPECT_EQ(path.find("after.txt"), std::string::npos) << path;
    EXPECT_TRUE(watch_->watching());
}

// The folder itself removed, or moved away: what happened in it is still reported, then the watch
// ends, even when another directory takes its path.
TEST_F(FolderWatchTest, FolderRemovedOrMovedAwayEndsTheWatch) {
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "removed" : "moved away");
        const fs::path file = write(root_ / "sub/file.txt");
        start();
        EXPECT_TRUE(watch_->watching());
        if (removed)
            fs::remove_all(root_);
        else
            fs::rename(root_, outside_ / "moved-root");
        // The path exists again at once but names a new directory, so watching() cannot be
        // answered by checking that the path is there.
        fs::create_directories(root_);
        EXPECT_FALSE(watch_->watching()) << "the path names another directory at once";
        // With the thread gone no further report can arrive, so the checks below need no waiting.
        ASSERT_TRUE(wait_until([&] { return running_folder_watch_threads() == threads_before_; }));
        // Only the removal deletes the file itself. A move leaves it in place inside its folder,
        // so no report of it is asked for.
        if (removed) {
            EXPECT_TRUE(reports_.saw(file));
        }
        ASSERT_FALSE(reports_.errors().empty());
        EXPECT_NE(reports_.errors().back().find("watched folder was removed or moved"), std::string::npos);
        watch_.reset();
        fs::remove_all(outside_ / "moved-root");
    }
}

TEST_F(FolderWatchTest, LinksAreNeverFollowed) {
    write(outside_ / "private/key.pem", "secret");
    fs::create_directory_symlink(outside_ / "private", root_ / "linked-dir");
    start();
    write(outside_ / "private/new.pem", "secret");
    // The first link is met by the walk at the start and this one through an event, so both ways
    // of finding a directory are tried.
    fs::create_directory_symlink(outside_ / "private", root_ / "later-link");
    settle();
    // By now the second link has been handled, so a watch wrongly placed on its target would
    // notice this file.
    write(outside_ / "private/newer.pem", "secret");
    settle();
    for (const std::string& path : reports_.paths())
        EXPECT_EQ(path.find(".pem"), std::string::npos) << path;
    // The link itself is an entry of the tree and is reported as one.
    EXPECT_TRUE(reports_.saw(root_ / "later-link"));
}

TEST_F(FolderWatchTest, SkippedDirectoriesAreNeitherWatchedNorWalked) {
    write(root_ / "node_modules/pkg/index.js");
    FolderWatchOptions options;
    // One of these names is in the tree before the start and the other is moved in later, so the
    // filter has to hold for the first walk and for arrivals.
    options.skip_directory = [](std::string_view name) { return name == "node_modules" || name == ".git"; };
    start(std::move(options));
    write(root_ / "node_modules/pkg/other.js");
    write(outside_ / ".git/HEAD");
    fs::rename(outside_ / ".git", root_ / ".git");
    settle();
    for (const std::string& path : reports_.paths()) {
        EXPECT_EQ(path.find("node_modules"), std::string::npos) << path;
        // The search covers the directory's own path too, so even its arrival must go unreported.
        EXPECT_EQ(path.find(".git"), std::string::npos) << path;
    }
}

TEST_F(FolderWatchTest, WatchLimitIsReportedOnceAndTheRestKeepsWorking) {
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "b");
    fs::create_directories(root_ / "c");
    FolderWatchOptions options;
    options.watch_limit = 2;  // the root and one directory
    start(std::move(options));
    fs::create_directories(root_ / "d");
    // The root and one of a, b and c use up both watches. The other two, then d and e, find none
    // left, yet a single error is expected for them all.
    write(root_ / "e/file.txt");
    // Markers are made directly in the root, which holds one of the two watches, so settling still
    // works at the limit.
    settle();
    const std::vector<std::string> errors = reports_.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("fs.inotify.max_user_watches"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(root_.string()), std::string::npos) << errors[0];
}

TEST_F(FolderWatchTest, QueueOverflowIsReportedAndTheWatchGoesOn) {
    std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
    // If the file cannot be opened, the read below leaves this value in place.
    std::size_t queue_limit = 16384;
    limit_file >> queue_limit;
    // With a limit of 16384 the loop below makes 16384 / 2 + 100 = 8292 files, and two events for
    // each give 16584, 200 more than fit. The bound keeps the number of files to about a hundred
    // thousand.
    ASSERT_LT(queue_limit, 200000u) << "a queue this long takes too many files to fill";

    // The handler holds its thread on the first report, so the kernel's queue fills meanwhile.
    std::mutex mutex;
    std::condition_variable released_signal;
    bool held = false;
    bool released = false;
    auto created = create_folder_watch([&](const FolderWatchReport& report) {
        {
            std::unique_lock lock(mutex);
            // Only the first report stops here, as held is never cleared. Waiting gives up the
            // mutex, so the test can take it to read held and later set released; one condition
            // variable carries the signal both ways.
            if (!held) {
                held = true;
                released_signal.notify_all();
                released_signal.wait(lock, [&] { return released; });
            }
        }
        reports_.add(report);
    });
    ASSERT_TRUE(created.ok());
    watch_ = std::move(created).value();
    // Made before the start so that it is watched from the beginning and files created in it fill
    // the queue.
    fs::create_directories(root_ / "many");
    ASSERT_TRUE(watch_->start(root_).ok());
    write(root_ / "first.txt");
    {
        std::unique_lock lock(mutex);
        // The files must not be made before the handler is stuck, or the watch could empty the
        // queue as fast as it fills.
        ASSERT_TRUE(released_signal.wait_for(lock, teroa::testing::generous_deadline, [&] { return held; }));
    }
    // Each file gives at least a create and a close; half the limit's count overfills it.
    for (std::size_t i = 0; i < queue_limit / 2 + 100; ++i)
        std::ofstream(root_ / "many" / std::to_string(i)) << "x";
    {
        // Changed under the mutex, so the handler cannot check the flag, miss the notification and
        // then sleep for good.
        std::lock_guard lock(mutex);
        released = true;
    }
    released_signal.notify_all();
    ASSERT_TRUE(wait_until([&] { return reports_.overflowed(); }));
    const fs::path later = write(root_ / "many/after-overflow.txt");
    EXPECT_TRUE(wait_until([&] { return reports_.saw(later); }));
}

TEST_F(FolderWatchTest, DroppingTheWatchEndsItsThreadAndItsReports) {
    start();
    EXPECT_EQ(running_folder_watch_threads(), threads_before_ + 1);
    settle();
    const std::size_t before = reports_.all().size();
    watch_.reset();
    ASSERT_TRUE(wait_until([&] { return running_folder_watch_threads() == threads_before_; }));
    write(root_ / "after-stop.txt");
    // A second watch of the same tree sees the next change; the stopped one reported nothing.
    start();
    settle();
    EXPECT_FALSE(reports_.saw(root_ / "after-stop.txt"));
    // The one extra report is the second marker. The file made between the two watches was already
    // there when the second one started, and files found at the start are not reported.
    EXPECT_EQ(reports_.all().size(), before + 1);
}

TEST_F(FolderWatchTest, MissingFolderCannotBeWatched) {
    auto created = create_folder_watch([](const FolderWatchReport&) {});
    ASSERT_TRUE(created.ok());
    // The folder is looked for only here, so creating the watch succeeds and the start fails.
    // Error 2 is the system's code for a missing file or directory.
    const Status started = (*created)->start(base_ / "missing");
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().find("(os error 2)"), std::string::npos) << started.error();
    // Compared without waiting, so a failed start must leave no thread running when it returns.
    EXPECT_EQ(running_folder_watch_threads(), threads_before_);
}

}  // namespace
}  // namespace teroa::platform::os
