#include "files/managed_folder_watchers.h"

#include <gtest/gtest.h>

#include <thread>

#include "files/file_checksum.h"
#include "files/folder_scan.h"
#include "files/folder_watch_events.h"
#include "files/local_file_search.h"
#include "files/managed_folder_registry.h"
#include "files/managed_folder_removal.h"
#include "files_fixture.h"
#include "platform/headless/headless_app.h"
#include "support/gate.h"
#include "support/wait_until.h"

// Folder watchers on real temporary trees: what reaches the index and the pages, and what never
// does.
namespace teroa::files {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using teroa::testing::wait_until;

class FolderWatchersTest : public testing::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        threads_before_ = platform::os::running_folder_watch_threads();
        platform::headless::HeadlessConfig config;
        config.data_dir = root_ / "data";
        app_ = std::make_unique<platform::headless::HeadlessApp>(config);
        folder_id_ = add_folder(docs_);
    }
    void TearDown() override {
        (void)unwatch_all_managed_folders(*watchers_);
        // The threads use the application and the database: they end before either goes.
        EXPECT_TRUE(
            wait_until([&] { return platform::os::running_folder_watch_threads() == threads_before_; }));
        app_.reset();
        FilesTest::TearDown();
    }

    std::string add_folder(const fs::path& path) {
        fs::create_directories(path);
        auto lock = db().lock();
        auto registered = register_managed_folder(**lock, path, now_ms_);
        EXPECT_TRUE(registered.ok()) << registered.error();
        return registered.ok() ? registered->local_folder_id : "";
    }

    FolderWatcherEnvironment environment() { return FolderWatcherEnvironment{*app_, {}, options_}; }

    Result<ManagedFolderWatchResult> watch(const std::string& folder_id) {
        return watch_managed_folder(environment(), db(), *watchers_, ManagedFolderCommandInput{folder_id});
    }
    void watch_docs() {
        auto watched = watch(folder_id_);
        ASSERT_TRUE(watched.ok()) << watched.error();
    }

    std::size_t running() {
        auto map = watchers_->lock();
        return (*map)->running.size();
    }

    // The changedCount of every watch event sent to the pages, in order.
    std::vector<std::int64_t> sent() {
        std::vector<std::int64_t> counts;
        for (const auto& event : app_->emitted()) {
            if (event.event != folder_watch_event_name || event.target.has_value()) continue;
            const json::Value* changed = event.payload.find("changedCount");
            const auto* number = changed != nullptr ? std::get_if<std::int64_t>(&changed->data()) : nullptr;
            counts.push_back(number != nullptr ? *number : -1);
        }
        return counts;
    }

    std::int64_t rows(const fs::path& path) {
        return count("SELECT COUNT(*) FROM local_files WHERE local_path = '" + path.string() + "'");
    }
    Strings events_of(const fs::path& path) {
        return column("SELECT event_type FROM local_file_events WHERE local_path = '" + path.string() +
                      "' ORDER BY rowid");
    }
    // Waits until the file is indexed with its event, the last of its writes: the proof that the
    // watcher handled every change reported before it.
    void wait_indexed(const fs::path& path) {
        ASSERT_TRUE(wait_until([&] { return !events_of(path).empty(); })) << path;
    }
    // A new file, indexed and announced to the pages: afterwards every earlier change is handled.
    fs::path marker(const fs::path& folder) {
        const std::size_t sent_before = sent().size();
        const std::string number = std::to_string(++markers_);
        const fs::path path = write(folder / ("marker-" + number + ".txt"), "marker " + number);
        wait_indexed(path);
        EXPECT_TRUE(wait_until([&] { return sent().size() > sent_before; }));
        return path;
    }

    FolderWatchContext context_for(const std::string& folder_id, const fs::path& folder) {
        return FolderWatchContext{app_.get(), db().db_path(), folder_id, folder, fs::canonical(folder), {}};
    }
    static platform::os::FolderWatchReport changed(std::vector<fs::path> paths) {
        platform::os::FolderWatchReport report;
        report.paths = std::move(paths);
        return report;
    }

    std::unique_ptr<platform::headless::HeadlessApp> app_;
    std::shared_ptr<SharedManagedFolderWatchers> watchers_ = make_managed_folder_watchers();
    platform::os::FolderWatchOptions options_;
    std::string folder_id_;
    std::size_t threads_before_ = 0;
    int markers_ = 0;
};

TEST_F(FolderWatchersTest, NewFileGivesOneEventAndTheSameBytesAgainGiveNone) {
    watch_docs();
    const fs::path file = write(docs_ / "notes/plan.txt", "first draft");
    wait_indexed(file);
    ASSERT_TRUE(wait_until([&] { return sent().size() == 1; }));
    EXPECT_EQ(sent(), std::vector<std::int64_t>{1});
    EXPECT_EQ(events_of(file), Strings{"CREATED"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts WHERE content = 'first draft'"), 1);
    const auto payload = app_->emitted().back().payload;
    EXPECT_EQ(json::write(payload), R"({"changedCount":1,"localFolderId":")" + folder_id_ +
                                        R"(","observedAt":"2023-11-14T22:13:20.123+00:00"})");

    write(file, "first draft");  // saved again, same bytes
    marker(docs_);
    EXPECT_EQ(events_of(file), Strings{"CREATED"});
    EXPECT_EQ(sent(), (std::vector<std::int64_t>{1, 1})) << "only the marker's event follows";

    write(file, "second draft");
    ASSERT_TRUE(wait_until([&] { return events_of(file).size() == 2; }));
    EXPECT_EQ(events_of(file), (Strings{"CREATED", "UPDATED"}));
}

TEST_F(FolderWatchersTest, DeletingTwiceRecordsOneDeletion) {
    const fs::path file = write(docs_ / "gone.txt", "soon gone");
    ASSERT_TRUE(scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_}).ok());
    watch_docs();
    fs::remove(file);
    ASSERT_TRUE(wait_until([&] { return events_of(file).size() == 2; }));
    ASSERT_TRUE(wait_until([&] { return !sent().empty(); }));
    EXPECT_EQ(sent(), std::vector<std::int64_t>{1});
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), 0);
    // A second remove report for the same path records and sends nothing.
    handle_folder_watch_event(context_for(folder_id_, docs_), changed({file}));
    EXPECT_EQ(events_of(file), (Strings{"CREATED", "DELETED"}));
    EXPECT_EQ(sent(), std::vector<std::int64_t>{1});
}

TEST_F(FolderWatchersTest, IgnoredNamesAndEmptyDirectoriesChangeNothing) {
    watch_docs();
    const fs::path lock_file = write(docs_ / "~$report.docx", "lock");
    fs::remove(lock_file);
    write(docs_ / ".hidden/inside.txt", "hidden");
    write(docs_ / "node_modules/pkg/index.js", "module");
    fs::create_directories(docs_ / "empty");
    marker(docs_);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 1);
    EXPECT_EQ(sent(), std::vector<std::int64_t>{1});
}

TEST_F(FolderWatchersTest, RenameGivesADeletionAndACreationInOneEvent) {
    const fs::path before = write(docs_ / "draft.txt", "contract text");
    ASSERT_TRUE(scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_}).ok());
    watch_docs();
    const fs::path after = docs_ / "final.txt";
    fs::rename(before, after);
    wait_indexed(after);
    ASSERT_TRUE(wait_until([&] { return !sent().empty(); }));
    EXPECT_EQ(events_of(before), (Strings{"CREATED", "DELETED"}));
    EXPECT_EQ(events_of(after), Strings{"CREATED"});
    EXPECT_EQ(sent(), std::vector<std::int64_t>{2});
    EXPECT_NE(value("SELECT id FROM local_files WHERE local_path = '" + before.string() + "'"),
              value("SELECT id FROM local_files WHERE local_path = '" + after.string() + "'"));
}

TEST_F(FolderWatchersTest, DirectoryMovedIntoTheFolderHasItsFilesIndexed) {
    watch_docs();
    write(root_ / "incoming/a.txt", "alpha");
    write(root_ / "incoming/deeper/b.txt", "beta");
    fs::rename(root_ / "incoming", docs_ / "incoming");
    wait_indexed(docs_ / "incoming/a.txt");
    wait_indexed(docs_ / "incoming/deeper/b.txt");
    const fs::path later = write(docs_ / "incoming/deeper/c.txt", "gamma");
    wait_indexed(later);
}

// What moving a subfolder to the desktop's bin does: its files leave the index's search at once.
TEST_F(FolderWatchersTest, SubfolderMovedOutOfTheFolderRecordsItsFilesGone) {
    const fs::path a = write(docs_ / "projects/a.txt", "zebracorn alpha");
    const fs::path b = write(docs_ / "projects/deep/b.txt", "zebracorn beta");
    const fs::path kept = write(docs_ / "projects-notes.txt", "zebracorn kept");
    ASSERT_TRUE(scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_}).ok());
    watch_docs();
    fs::create_directories(root_ / "bin");
    fs::rename(docs_ / "projects", root_ / "bin/projects");
    ASSERT_TRUE(wait_until([&] { return events_of(a).size() == 2 && events_of(b).size() == 2; }));
    EXPECT_EQ(events_of(a), (Strings{"CREATED", "DELETED"}));
    EXPECT_EQ(events_of(b), (Strings{"CREATED", "DELETED"}));
    EXPECT_EQ(events_of(kept), Strings{"CREATED"});
    ASSERT_TRUE(wait_until([&] { return !sent().empty(); }));
    EXPECT_EQ(sent(), std::vector<std::int64_t>{2});
    auto found = search_local_files(db(), LocalFileSearchInput{"zebracorn", {}});
    ASSERT_TRUE(found.ok()) << found.error();
    ASSERT_EQ(found->items.size(), 1u);
    EXPECT_EQ(found->items[0].path, kept.string());
}

// Deleted and made again: the watch command must not answer for the watcher of the old folder.
TEST_F(FolderWatchersTest, FolderDeletedAndMadeAgainIsWatchedAnew) {
    const fs::path old_file = write(docs_ / "old.txt", "old words");
    ASSERT_TRUE(scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_}).ok());
    watch_docs();
    fs::remove_all(docs_);
    ASSERT_TRUE(wait_until([&] { return events_of(old_file).size() == 2; }));
    EXPECT_EQ(watch(folder_id_).error(), "not a directory: " + docs_.string());
    EXPECT_EQ(running(), 0u) << "the ended watcher is not listed as running";
    fs::create_directories(docs_);
    auto again = watch(folder_id_);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(running(), 1u);
    const fs::path file = write(docs_ / "new.txt", "new words");
    wait_indexed(file);
    EXPECT_TRUE(wait_until([&] {
        return platform::os::running_folder_watch_threads() == threads_before_ + 1;
    })) << "the old watcher's thread ended";
}

TEST_F(FolderWatchersTest, LinksToFilesOutsideAreNeverIndexed) {
    const fs::path secret = write(root_ / "private/id_rsa", "-----BEGIN PRIVATE KEY-----");
    watch_docs();
    fs::create_symlink(secret, docs_ / "key.txt");
    fs::create_directory_symlink(root_ / "private", docs_ / "linked");
    write(root_ / "private/more.txt", "also private");
    marker(docs_);
    // Named directly, as a report could after a swap, the link and the path through it stay out.
    handle_folder_watch_event(
        context_for(folder_id_, docs_),
        changed({docs_ / "key.txt", docs_ / "linked/more.txt", root_ / "private/id_rsa"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files WHERE local_path LIKE '%key.txt' OR local_path LIKE "
                    "'%private%' OR local_path LIKE '%linked%'"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts WHERE content LIKE '%PRIVATE%' OR content LIKE "
                    "'%private%'"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files"), 1);
}

TEST_F(FolderWatchersTest, IndexedFileReplacedByALinkCountsAsGone) {
    const fs::path file = write(docs_ / "doc.txt", "mine");
    ASSERT_TRUE(scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_}).ok());
    const fs::path secret = write(root_ / "secret.txt", "not mine");
    fs::remove(file);
    fs::create_symlink(secret, file);
    handle_folder_watch_event(context_for(folder_id_, docs_), changed({file}));
    EXPECT_EQ(events_of(file), (Strings{"CREATED", "DELETED"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), 0);
}

TEST_F(FolderWatchersTest, OverflowRescanFindsEveryChange) {
    const fs::path kept = write(docs_ / "kept.txt", "kept");
    const fs::path edited = write(docs_ / "edited.txt", "before");
    const fs::path removed = write(docs_ / "removed.txt", "removed");
    ASSERT_TRUE(scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_}).ok());
    // Changes whose events were lost.
    write(edited, "after, longer");
    fs::remove(removed);
    const fs::path added = write(docs_ / "sub/added.txt", "added");
    platform::os::FolderWatchReport overflow;
    overflow.kind = platform::os::FolderWatchReportKind::overflow;
    handle_folder_watch_event(context_for(folder_id_, docs_), overflow);
    EXPECT_EQ(events_of(kept), Strings{"CREATED"});
    EXPECT_EQ(events_of(edited), (Strings{"CREATED", "UPDATED"}));
    EXPECT_EQ(events_of(removed), (Strings{"CREATED", "DELETED"}));
    EXPECT_EQ(events_of(added), Strings{"CREATED"});
    EXPECT_EQ(sent(), std::vector<std::int64_t>{3});
}

TEST_F(FolderWatchersTest, ReportLinesForErrorsAndFailedOpens) {
    platform::os::FolderWatchReport error;
    error.kind = platform::os::FolderWatchReportKind::error;
    error.error = "folder watched only in part";
    ::testing::internal::CaptureStderr();
    handle_folder_watch_event(context_for(folder_id_, docs_), error);
    FolderWatchContext broken = context_for(folder_id_, docs_);
    broken.db_path = root_ / "no-such-dir/db.sqlite3";
    handle_folder_watch_event(broken, changed({write(docs_ / "a.txt", "a")}));
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("managed folder watch error: folder watched only in part\n"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("managed folder watch db open failed: "), std::string::npos) << lines;
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files"), 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(FolderWatchersTest, OnePathFailingLeavesTheOthersOfItsReportIndexed) {
    exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON local_files WHEN NEW.file_name = 'bad.txt' "
        "BEGIN SELECT RAISE(ABORT, 'refused here'); END");
    const fs::path bad = write(docs_ / "bad.txt", "bad");
    const fs::path good = write(docs_ / "good.txt", "good");
    const fs::path later = write(docs_ / "later.txt", "later");
    ::testing::internal::CaptureStderr();
    handle_folder_watch_event(context_for(folder_id_, docs_), changed({good, bad, later}));
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, "managed folder watch event failed: refused here\n");
    EXPECT_EQ(rows(bad), 0);
    EXPECT_EQ(events_of(good), Strings{"CREATED"});
    EXPECT_EQ(events_of(later), Strings{"CREATED"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), 2);
    EXPECT_EQ(sent(), std::vector<std::int64_t>{2});
}

TEST_F(FolderWatchersTest, PathsOutsideTheFolderAreIgnored) {
    // A sibling whose name begins with the folder's, and the database's own folder.
    const fs::path outside = write(root_ / "docs-other/x.txt", "outside");
    handle_folder_watch_event(context_for(folder_id_, docs_), changed({outside, root_ / "data"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files"), 0);
}

TEST_F(FolderWatchersTest, WatchingTwiceKeepsOneWatcher) {
    watch_docs();
    auto again = watch(folder_id_);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(reply(again), R"({"localFolderId":")" + folder_id_ + R"(","watching":true})");
    EXPECT_EQ(running(), 1u);
    EXPECT_EQ(platform::os::running_folder_watch_threads(), threads_before_ + 1);
    const fs::path file = write(docs_ / "once.txt", "once");
    wait_indexed(file);
    marker(docs_);
    EXPECT_EQ(events_of(file), Strings{"CREATED"});
}

TEST_F(FolderWatchersTest, WatchFailures) {
    EXPECT_EQ(watch("never-registered").error(), "managed folder not found: never-registered");
    const std::string gone_id = add_folder(root_ / "gone");
    fs::remove_all(root_ / "gone");
    EXPECT_EQ(watch(gone_id).error(), "not a directory: " + (root_ / "gone").string());
    EXPECT_EQ(running(), 0u);
    ASSERT_TRUE(remove_managed_folder(db(), *watchers_, ManagedFolderCommandInput{gone_id}).ok());
    EXPECT_EQ(watch(gone_id).error(), "managed folder not found: " + gone_id);
    watchers_->poison_for_test();
    EXPECT_EQ(watch(folder_id_).error(), "folder watcher state lock failed");
    watchers_ = make_managed_folder_watchers();
}

TEST_F(FolderWatchersTest, WatchAllSkipsAMissingFolderWithItsLine) {
    const std::string other_id = add_folder(root_ / "other");
    now_ms_ += 10;
    const std::string gone_id = add_folder(root_ / "gone");
    fs::remove_all(root_ / "gone");
    ::testing::internal::CaptureStderr();
    auto all = watch_all_managed_folders(environment(), db(), *watchers_);
    const std::string lines = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(all.ok()) << all.error();
    EXPECT_EQ(reply(all), R"({"activeFolderCount":3,"skippedCount":1,"skippedFolderIds":[")" + gone_id +
                              R"("],"watchedCount":2,"watchedFolderIds":[")" + folder_id_ + R"(",")" +
                              other_id + R"("]})");
    EXPECT_EQ(lines, "managed folder auto-watch skipped " + gone_id +
                         ": not a directory: " + (root_ / "gone").string() + "\n");
    wait_indexed(write(root_ / "other/file.txt", "other"));
    // Already watched: counted as watched again, with the same watcher.
    auto again = watch_all_managed_folders(environment(), db(), *watchers_);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->watched_count, 2);
    EXPECT_EQ(running(), 2u);
}

TEST_F(FolderWatchersTest, UnwatchAllThenWatchAllStartsFresh) {
    auto none = unwatch_all_managed_folders(*watchers_);
    EXPECT_EQ(reply(none), R"({"stoppedCount":0,"stoppedFolderIds":[]})");
    watch_docs();
    auto stopped = unwatch_all_managed_folders(*watchers_);
    EXPECT_EQ(reply(stopped), R"({"stoppedCount":1,"stoppedFolderIds":[")" + folder_id_ + R"("]})");
    ASSERT_TRUE(wait_until([&] { return platform::os::running_folder_watch_threads() == threads_before_; }));
    const fs::path unseen = write(docs_ / "while-unwatched.txt", "unseen");
    auto all = watch_all_managed_folders(environment(), db(), *watchers_);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->watched_folder_ids, Strings{folder_id_});
    marker(docs_);
    EXPECT_EQ(rows(unseen), 0) << "written while nothing watched; the next scan finds it";
}

TEST_F(FolderWatchersTest, RemovalStopsTheWatcherAndKeepsTheRows) {
    const std::string other_id = add_folder(root_ / "other");
    watch_docs();
    ASSERT_TRUE(watch(other_id).ok());
    const fs::path file = write(docs_ / "kept.txt", "kept text");
    wait_indexed(file);
    now_ms_ += 5000;
    auto removed = remove_managed_folder(db(), *watchers_, ManagedFolderCommandInput{folder_id_});
    EXPECT_EQ(reply(removed), R"({"localFolderId":")" + folder_id_ +
                                  R"(","removedAt":"2023-11-14T22:13:25.123+00:00","status":"REMOVED"})");
    EXPECT_EQ(
        value("SELECT status || ' ' || sync_enabled || ' ' || updated_at FROM managed_folders WHERE id = '" +
              folder_id_ + "'"),
        "REMOVED 0 1700000005123");
    EXPECT_EQ(running(), 1u);
    ASSERT_TRUE(
        wait_until([&] { return platform::os::running_folder_watch_threads() == threads_before_ + 1; }));
    // Rows, full-text rows and events stay.
    EXPECT_EQ(rows(file), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts WHERE content = 'kept text'"), 1);
    EXPECT_EQ(events_of(file), Strings{"CREATED"});
    // Changes in the removed folder reach nothing any more; the other folder's still do.
    const fs::path after = write(docs_ / "after-removal.txt", "late");
    marker(root_ / "other");
    EXPECT_EQ(rows(after), 0);
    EXPECT_EQ(remove_managed_folder(db(), *watchers_, ManagedFolderCommandInput{folder_id_}).error(),
              "managed folder not found: " + folder_id_);
    // A folder without a watcher is removed the same way.
    EXPECT_TRUE(unwatch_all_managed_folders(*watchers_).ok());
    EXPECT_TRUE(remove_managed_folder(db(), *watchers_, ManagedFolderCommandInput{other_id}).ok());
}

TEST_F(FolderWatchersTest, RemovalWithAPoisonedWatcherMapKeepsTheFolderRemoved) {
    watchers_->poison_for_test();
    EXPECT_EQ(remove_managed_folder(db(), *watchers_, ManagedFolderCommandInput{folder_id_}).error(),
              "folder watcher state lock failed");
    EXPECT_EQ(value("SELECT status FROM managed_folders WHERE id = '" + folder_id_ + "'"), "REMOVED");
    watchers_ = make_managed_folder_watchers();
}

TEST_F(FolderWatchersTest, FileIndexedByTheWatcherAfterTheScansWalkIsNotRecordedGone) {
    write(docs_ / "listed.txt", "listed");
    const fs::path late = docs_ / "late.txt";
    FolderScanOptions options;
    // Called after the walk: the watcher indexes a file the walk did not see.
    options.extract = [&](const std::string& path) -> text::ExtractedText {
        if (!fs::exists(late)) {
            write(late, "late");
            handle_folder_watch_event(context_for(folder_id_, docs_), changed({late}));
        }
        return in_process_text_extractor()(path);
    };
    options.workers = 1;
    auto scanned = scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_}, options);
    ASSERT_TRUE(scanned.ok()) << scanned.error();
    EXPECT_EQ(events_of(late), Strings{"CREATED"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts WHERE local_path = '" + late.string() + "'"), 1);
    // Once it is really gone, the next scan records it.
    fs::remove(late);
    ASSERT_TRUE(scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_}).ok());
    EXPECT_EQ(events_of(late), (Strings{"CREATED", "DELETED"}));
}

TEST_F(FolderWatchersTest, ScanAndWatcherTogetherNeverMakeTwoRowsForOnePath) {
    watch_docs();
    constexpr int file_count = 300;
    std::thread writer([&] {
        for (int i = 0; i < file_count; ++i)
            write(docs_ / ("batch/" + std::to_string(i) + ".txt"), "file " + std::to_string(i));
    });
    for (int round = 0; round < 3; ++round) {
        auto scanned = scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_});
        EXPECT_TRUE(scanned.ok()) << scanned.error();
    }
    writer.join();
    ASSERT_TRUE(wait_until([&] { return count("SELECT COUNT(*) FROM local_files") == file_count; }));
    marker(docs_);
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT local_path FROM local_files GROUP BY local_path HAVING "
                    "COUNT(*) > 1)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events WHERE event_type = 'CREATED'"), file_count + 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), file_count + 1);
}

// A file whose text turns out to be needed only once the report's transaction has begun (another
// writer recorded other contents for it since the watcher looked) is extracted after that
// transaction, not inside it, where every other writer of the database would wait for the parser.
TEST_F(FolderWatchersTest, TextFoundNeededInsideTheTransactionIsExtractedOutsideIt) {
    const fs::path changed_file = write(docs_ / "changed.txt", "one");
    const fs::path same_file = write(docs_ / "same.txt", "same");
    ASSERT_TRUE(scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_}).ok());
    write(changed_file, "one, edited");

    teroa::testing::Gate changed_gate;
    teroa::testing::Gate same_gate;
    FolderWatchContext context = context_for(folder_id_, docs_);
    context.extract = [&](const std::string& path) {
        if (path == changed_file.string()) changed_gate.wait_open();
        if (path == same_file.string()) same_gate.wait_open();
        return in_process_text_extractor()(path);
    };
    std::thread watcher([&] { handle_folder_watch_event(context, changed({same_file, changed_file})); });
    // The watcher has looked at both files and reads the changed one: the unchanged one's row
    // now changes under it.
    bool gates_reached = changed_gate.wait_for_waiters(1);
    if (gates_reached)
        exec("UPDATE local_files SET checksum = 'other' WHERE local_path = '" + same_file.string() + "'");
    changed_gate.open();
    gates_reached = gates_reached && same_gate.wait_for_waiters(1);
    // While the unchanged file's text is read, a write on the shared connection goes through
    // (inside the watcher's transaction it would wait, and fail past the busy timeout).
    Status wrote = fail("not run");
    if (gates_reached) {
        auto lock = db().lock();
        if (lock.ok()) wrote = (*lock)->execute("UPDATE managed_folders SET sync_enabled = sync_enabled");
    }
    same_gate.open();
    watcher.join();
    ASSERT_TRUE(gates_reached);
    EXPECT_TRUE(wrote.ok()) << wrote.error();
    EXPECT_EQ(events_of(changed_file), (Strings{"CREATED", "UPDATED"}));
    EXPECT_EQ(events_of(same_file), (Strings{"CREATED", "UPDATED"}));
    EXPECT_EQ(value("SELECT checksum FROM local_files WHERE local_path = '" + same_file.string() + "'"),
              file_checksum(same_file).value());
    EXPECT_EQ(column("SELECT content FROM local_file_fts ORDER BY content"), (Strings{"one, edited", "same"}));
    EXPECT_EQ(sent(), std::vector<std::int64_t>{2});
}

}  // namespace
}  // namespace teroa::files
