// The scan reads files on worker threads and writes on a connection of its own: what it leaves
// must be what a scan that read and wrote file by file leaves, whatever happens to the files
// meanwhile, and the other commands must get the database while it runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "files/file_checksum.h"
#include "files/folder_scan.h"
#include "files/folder_walk.h"
#include "files/index_progress.h"
#include "files/local_file_search.h"
#include "files/managed_folder_registry.h"
#include "files/scan_preparation.h"
#include "files/scan_write_settings.h"
#include "files_fixture.h"
#include "support/gate.h"
#include "text/extract_file_text.h"

namespace teroa::files {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using ::testing::UnorderedElementsAreArray;

constexpr auto deadline = std::chrono::seconds(60);

using teroa::testing::Gate;

class ScanConcurrencyTest : public testing::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        auto lock = db().lock();
        folder_id_ = register_managed_folder(**lock, docs_, now_ms_)->local_folder_id;
    }

    Result<ManagedFolderScanResult> scan(const FolderScanOptions& options = {}) {
        return scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_}, options);
    }
    std::int64_t changed(const FolderScanOptions& options = {}) {
        auto result = scan(options);
        EXPECT_TRUE(result.ok()) << result.error();
        return result.ok() ? result->changed_count : -1;
    }
    // The walk's order, as names.
    Strings walk_order() {
        std::vector<fs::path> files;
        EXPECT_TRUE(walk_managed_folder(docs_, files).ok());
        Strings names;
        for (const fs::path& file : files)
            names.push_back(file.filename().string());
        return names;
    }
    // `count` notes holding `words` and a number each, and "slow.txt", which is returned.
    fs::path notes_and_a_slow_file(int count, const std::string& words) {
        for (int i = 0; i < count; ++i)
            write(docs_ / ("note-" + std::to_string(i) + ".txt"), words + " " + std::to_string(i));
        return write(docs_ / "slow.txt", "slow words");
    }
    // Where the walk lists a file: how many files it lists before it.
    std::int64_t walk_position(const std::string& name) {
        const Strings order = walk_order();
        return static_cast<std::int64_t>(std::find(order.begin(), order.end(), name) - order.begin());
    }
    // Extracts as the program does, but waits at the gate before reading `slow`.
    static TextExtractor extractor_held_at(Gate& gate, const fs::path& slow) {
        return [&gate, slow](const fs::path& path) {
            if (path == slow) gate.wait_open();
            return text::extract_file_text(path);
        };
    }
    Strings events() { return column("SELECT event_type || ' ' || file_name FROM local_file_events"); }
    Strings contents() { return column("SELECT file_name || '=' || content FROM local_file_fts"); }
    // Every row with its full-text row and its open events: what a reader of the index sees.
    Strings rows() {
        return column(
            "SELECT f.file_name || ':' || f.checksum || ':' || "
            "(SELECT COUNT(*) FROM local_file_fts t WHERE t.local_file_id = f.id) || ':' || "
            "(SELECT group_concat(event_type) FROM local_file_events e WHERE e.local_file_id = f.id) "
            "FROM local_files f");
    }
    std::string row_of(const std::string& name, const fs::path& file, const std::string& events_text) {
        return name + ":" + file_checksum(file).value() + ":1:" + events_text;
    }
    // The connection's settings and both full-text tables' write settings (the module's defaults
    // when none are stored).
    std::string settings() {
        std::string text = value("PRAGMA wal_autocheckpoint") + ":" + value("PRAGMA synchronous") + ":" +
                           value("PRAGMA cache_size");
        for (const std::string table : {"local_file_fts", "local_file_search_grams"})
            text +=
                " " + value("SELECT COALESCE((SELECT v FROM " + table +
                            "_config WHERE k = 'automerge'), 4) || '/' || COALESCE((SELECT v FROM " + table +
                            "_config WHERE k = 'crisismerge'), 16) || '/' || COALESCE((SELECT v FROM " +
                            table + "_config WHERE k = 'hashsize'), 1048576)");
        return text;
    }
    // Scans with one reader and with four, each run ending at the injected write fault; `check`
    // then looks at what stayed.
    void scan_into_fault(const std::function<void()>& check) {
        for (const std::size_t workers : {1u, 4u}) {
            SCOPED_TRACE(workers);
            FolderScanOptions options;
            options.workers = workers;
            EXPECT_EQ(reply(scan(options)), "error: injected write fault");
            check();
        }
    }
    // Indexes the files of `order` (the walk's) in two scans, every other file in the second, so
    // that their full-text rows do not lie in walk order.
    void index_in_two_halves(const Strings& order, const FolderScanOptions& options = {}) {
        std::vector<fs::path> held_back;
        for (std::size_t i = 0; i < order.size(); i += 2)
            held_back.push_back(docs_ / order[i]);
        for (const fs::path& file : held_back)
            fs::rename(file, root_ / file.filename());
        ASSERT_EQ(changed(options), static_cast<std::int64_t>(order.size() - held_back.size()));
        for (const fs::path& file : held_back)
            fs::rename(root_ / file.filename(), file);
        ASSERT_EQ(changed(options), static_cast<std::int64_t>(held_back.size()));
    }
    ManagedFolderIndexProgress progress() {
        auto result = get_index_progress(db(), ManagedFolderCommandInput{folder_id_});
        EXPECT_TRUE(result.ok()) << result.error();
        return result.ok() ? *result : ManagedFolderIndexProgress{};
    }

    std::string folder_id_;
};

// Files changing while the scan reads: each one ends as a file-by-file scan would leave it, at the
// moment the scan reached it.
TEST_F(ScanConcurrencyTest, MixedFolderWithFilesChangingMidScan) {
    const fs::path keep = write(docs_ / "keep.txt", "kept");
    const fs::path edit = write(docs_ / "edit.txt", "old words");
    write(docs_ / "gone.txt", "to be deleted");
    const fs::path piped = write(docs_ / "sub/piped.txt", "becomes a pipe");
    std::vector<fs::path> stale;
    for (int i = 0; i < 6; ++i)
        stale.push_back(
            write(docs_ / ("sub/stale-" + std::to_string(i) + ".txt"), "row " + std::to_string(i)));
    ASSERT_EQ(changed(), 10);
    const std::string piped_row = row_of("piped.txt", piped, "CREATED");
    const std::string gone_checksum = value("SELECT checksum FROM local_files WHERE file_name = 'gone.txt'");

    now_ms_ += 1000;
    write(edit, "new words");
    fs::remove(docs_ / "gone.txt");
    const fs::path fresh = write(docs_ / "sub/fresh.txt", "fresh");
    write(docs_ / "vanish.txt", "vanishes mid-scan");
    const fs::path bad = write(docs_ / "bad.txt", "the extractor fails");
    const fs::path trigger = write(docs_ / "trigger.txt", "trigger");

    const Strings order = walk_order();
    const auto after_trigger = [&](const fs::path& file) {
        const auto at = [&](const std::string& name) { return std::find(order.begin(), order.end(), name); };
        return at(file.filename().string()) > at("trigger.txt");
    };

    // One worker: files are read in walk order, and those after the trigger are read, and
    // written, after it.
    FolderScanOptions options;
    options.workers = 1;
    options.extract = [&](const fs::path& path) -> text::ExtractedText {
        if (path == trigger) {
            fs::remove(docs_ / "vanish.txt");
            fs::remove(piped);
            EXPECT_EQ(::mkfifo(piped.c_str(), 0600), 0);
            // Another writer clears rows' checksums: the row read under the lock decides, not
            // the one read when the scan began.
            for (const fs::path& file : stale)
                if (after_trigger(file))
                    exec("UPDATE local_files SET checksum = NULL, size_bytes = 1 WHERE file_name = '" +
                         file.filename().string() + "'");
        }
        if (path == bad) return fail("parser broke");
        return text::extract_file_text(path);
    };
    const std::int64_t recorded = changed(options);

    // edit, fresh, bad, trigger and the deletion of gone.
    std::int64_t expected_count = 5;
    Strings expected_rows = {row_of("keep.txt", keep, "CREATED"), row_of("edit.txt", edit, "CREATED,UPDATED"),
                             row_of("fresh.txt", fresh, "CREATED"), row_of("bad.txt", bad, "CREATED"),
                             row_of("trigger.txt", trigger, "CREATED"),
                             "gone.txt:" + gone_checksum + ":0:CREATED,DELETED",
                             // A pipe is never opened; the file keeps its row and is not taken for deleted.
                             piped_row};
    Strings expected_contents = {"keep.txt=kept", "edit.txt=new words",  "fresh.txt=fresh",
                                 "bad.txt=",      "trigger.txt=trigger", "piped.txt=becomes a pipe"};
    for (std::size_t i = 0; i < stale.size(); ++i) {
        const std::string name = stale[i].filename().string();
        if (after_trigger(stale[i])) {
            ++expected_count;
            expected_rows.push_back(row_of(name, stale[i], "CREATED,UPDATED"));
        } else {
            expected_rows.push_back(row_of(name, stale[i], "CREATED"));
        }
        expected_contents.push_back(name + "=row " + std::to_string(i));
    }
    const bool vanished_first = after_trigger(docs_ / "vanish.txt");
    if (!vanished_first) {
        // Read before it vanished: indexed like any new file.
        ++expected_count;
        expected_contents.push_back("vanish.txt=vanishes mid-scan");
    }

    EXPECT_EQ(recorded, expected_count) << "walk order: " << ::testing::PrintToString(order);
    Strings actual_rows = rows();
    if (!vanished_first) {
        EXPECT_EQ(
            std::erase_if(actual_rows, [](const std::string& r) { return r.starts_with("vanish.txt:"); }),
            1u);
    }
    EXPECT_THAT(actual_rows, UnorderedElementsAreArray(expected_rows));
    EXPECT_THAT(contents(), UnorderedElementsAreArray(expected_contents));
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events WHERE created_at = 1700000001123"),
              expected_count);

    const ManagedFolderIndexProgress reported = progress();
    EXPECT_EQ(reported.total_files, vanished_first ? 13 : 14);
    EXPECT_EQ(reported.indexed_files, reported.total_files - 1);  // gone.txt lost its full-text row
    EXPECT_EQ(reported.pending_event_count, 10 + expected_count);

    // With the pipe a file again, the next scan finds nothing else to do but the deletion of a
    // vanished file that was indexed.
    fs::remove(piped);
    write(piped, "becomes a pipe");
    now_ms_ += 1000;
    EXPECT_EQ(changed(), vanished_first ? 0 : 1);
}

// Each file's rows and event land together: a write that fails part-way keeps every file before
// it complete and leaves nothing of the failing one, so the next scan records it in full.
TEST_F(ScanConcurrencyTest, FailurePartWayKeepsTheFilesDone) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
        write(docs_ / name, std::string("text of ") + name);
    const Strings order = walk_order();
    const std::string failing = order[3];
    exec("CREATE TRIGGER fault BEFORE INSERT ON local_file_events WHEN NEW.file_name = '" + failing +
         "' BEGIN SELECT RAISE(ABORT, 'injected write fault'); END");

    scan_into_fault([&] {
        Strings done;
        for (std::size_t i = 0; i < 3; ++i)
            done.push_back(order[i] + ":" + file_checksum(docs_ / order[i]).value() + ":1:CREATED");
        EXPECT_THAT(rows(), UnorderedElementsAreArray(done));
        EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 3);
        EXPECT_EQ(progress().indexed_files, 3);
    });

    exec("DROP TRIGGER fault");
    EXPECT_EQ(changed(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files f WHERE "
                    "(SELECT COUNT(*) FROM local_file_fts t WHERE t.local_file_id = f.id) = 1 AND "
                    "(SELECT COUNT(*) FROM local_file_events e WHERE e.local_file_id = f.id) = 1"),
              6);
}

// The same for a rescan, whose changed files are written in the order of their full-text rows
// rather than the walk's: what stays is still every file before the failing one in walk order.
TEST_F(ScanConcurrencyTest, FailurePartWayThroughARescanKeepsTheFilesBeforeIt) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
        write(docs_ / name, std::string("old text of ") + name);
    const Strings order = walk_order();
    ASSERT_NO_FATAL_FAILURE(index_in_two_halves(order));
    for (const std::string& name : order)
        write(docs_ / name, "new text of " + name);
    const std::string failing = order[3];
    exec(
        "CREATE TRIGGER fault BEFORE INSERT ON local_file_events WHEN NEW.event_type = 'UPDATED' AND "
        "NEW.file_name = '" +
        failing + "' BEGIN SELECT RAISE(ABORT, 'injected write fault'); END");

    scan_into_fault([&] {
        Strings expected;
        for (std::size_t i = 0; i < order.size(); ++i)
            expected.push_back(order[i] + "=" + (i < 3 ? "new" : "old") + " text of " + order[i]);
        EXPECT_THAT(contents(), UnorderedElementsAreArray(expected));
        EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events WHERE event_type = 'UPDATED'"), 3);
    });

    exec("DROP TRIGGER fault");
    EXPECT_EQ(changed(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts WHERE content LIKE 'new text of %'"), 6);
}

// While the scan waits on a slow file, other commands get the connection, and the index progress
// shows the files written so far.
TEST_F(ScanConcurrencyTest, OtherCommandsRunWhileAScanWaitsOnAFile) {
    const fs::path slow = notes_and_a_slow_file(40, "searchable words");
    const std::int64_t before_slow = walk_position("slow.txt");

    Gate gate;
    FolderScanOptions options;
    options.extract = extractor_held_at(gate, slow);
    auto scanning = std::async(std::launch::async, [&] { return scan(options); });
    ASSERT_TRUE(gate.wait_for_waiters(1));

    // Each call below needs the shared connection's lock; each is run with a deadline so that a
    // scan holding the lock fails the test instead of hanging it.
    auto other_commands = std::async(std::launch::async, [&] {
        const auto until = std::chrono::steady_clock::now() + deadline;
        ManagedFolderIndexProgress seen;
        while (std::chrono::steady_clock::now() < until) {
            seen = progress();
            if (seen.indexed_files == before_slow) break;
        }
        auto found = search_local_files(db(), LocalFileSearchInput{"searchable", 100});
        return std::pair{seen.indexed_files, found.ok() ? found->items.size() : std::size_t{0}};
    });
    const bool answered = other_commands.wait_for(deadline) == std::future_status::ready;
    gate.open();
    ASSERT_TRUE(answered) << "the scan kept the connection while waiting on a file";
    const auto [indexed, hits] = other_commands.get();
    EXPECT_EQ(indexed, before_slow);
    EXPECT_EQ(hits, static_cast<std::size_t>(before_slow));

    auto result = scanning.get();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->changed_count, 41);
    EXPECT_EQ(progress().indexed_files, 41);
}

// The scan writes on a connection of its own, in a transaction that lasts; a write on the shared
// connection meanwhile waits only until the scan has finished the file at hand, not for the
// transaction's end, and the files written until then are committed with it.
TEST_F(ScanConcurrencyTest, AWriteOnTheSharedConnectionIsLetInDuringTheScansTransaction) {
    const fs::path slow = notes_and_a_slow_file(20, "words");
    const std::int64_t before_slow = walk_position("slow.txt");

    Gate gate;
    FolderScanOptions options;
    // Only a writer that waits can end the transaction before the scan does.
    options.longest_transaction = std::chrono::hours(1);
    options.longest_stall = std::chrono::hours(1);
    options.extract = extractor_held_at(gate, slow);
    auto scanning = std::async(std::launch::async, [&] { return scan(options); });
    ASSERT_TRUE(gate.wait_for_waiters(1));

    // A connection that never waits sees the lock taken once the scan's transaction is open.
    auto probe = store::open_connection(db().db_path());
    ASSERT_TRUE(probe.ok()) << probe.error();
    ASSERT_TRUE(probe->execute_batch("PRAGMA busy_timeout = 0").ok());
    bool locked = false;
    for (const auto until = std::chrono::steady_clock::now() + deadline;
         !locked && std::chrono::steady_clock::now() < until;) {
        const Status began = probe->execute_batch("BEGIN IMMEDIATE");
        locked = !began.ok() && began.error() == "database is locked";
        if (began.ok()) {
            ASSERT_TRUE(probe->execute_batch("ROLLBACK").ok());
        }
        std::this_thread::yield();
    }
    ASSERT_TRUE(locked) << "the scan's transaction never took the lock";

    // Past the busy timeout this would fail with "database is locked".
    Status wrote;
    {
        auto lock = db().lock();
        wrote = (*lock)->execute("UPDATE managed_folders SET sync_enabled = sync_enabled");
    }
    const ManagedFolderIndexProgress seen = progress();
    gate.open();
    EXPECT_TRUE(wrote.ok()) << wrote.error();
    EXPECT_GE(seen.indexed_files, 1);
    EXPECT_LE(seen.indexed_files, before_slow);

    auto result = scanning.get();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->changed_count, 21);
    EXPECT_EQ(progress().indexed_files, 21);
}

// A file whose text only its row as the scan writes it calls for (found again while its deletion
// is open) has its text read between two of the scan's transactions: a write on the shared
// connection meanwhile goes through instead of waiting for the parser inside one.
TEST_F(ScanConcurrencyTest, ATextFoundNeededWhileWritingIsReadOutsideTheTransaction) {
    const fs::path back = write(docs_ / "back.txt", "back again");
    write(docs_ / "other.txt", "other");
    ASSERT_EQ(changed(), 2);
    fs::rename(back, root_ / "away.txt");
    ASSERT_EQ(changed(), 1);
    fs::rename(root_ / "away.txt", back);

    Gate gate;
    FolderScanOptions options;
    options.longest_transaction = std::chrono::hours(1);
    options.longest_stall = std::chrono::hours(1);
    options.extract = extractor_held_at(gate, back);
    auto scanning = std::async(std::launch::async, [&] { return scan(options); });
    ASSERT_TRUE(gate.wait_for_waiters(1));
    Status wrote;
    {
        auto lock = db().lock();
        wrote = (*lock)->execute("UPDATE managed_folders SET sync_enabled = sync_enabled");
    }
    gate.open();
    EXPECT_TRUE(wrote.ok()) << wrote.error();

    auto result = scanning.get();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->changed_count, 1);
    EXPECT_THAT(rows(), UnorderedElementsAreArray({row_of("back.txt", back, "CREATED,DELETED,UPDATED"),
                                                   row_of("other.txt", docs_ / "other.txt", "CREATED")}));
    EXPECT_THAT(contents(), UnorderedElementsAreArray({"back.txt=back again", "other.txt=other"}));
}

// A second scan of the same folder started while the first runs leaves what the two would one
// after the other: the first records everything, the second nothing.
TEST_F(ScanConcurrencyTest, OverlappingScansOfOneFolderRunOneAfterTheOther) {
    for (int i = 0; i < 30; ++i)
        write(docs_ / ("f-" + std::to_string(i) + ".txt"), "text " + std::to_string(i));
    const fs::path slow = write(docs_ / "slow.txt", "slow");
    Gate gate;
    std::atomic<int> second_reads{0};
    FolderScanOptions first;
    first.extract = [&](const fs::path& path) {
        if (path == slow) gate.wait_open();
        return text::extract_file_text(path);
    };
    FolderScanOptions second;
    second.extract = [&](const fs::path& path) {
        ++second_reads;
        if (path == slow) gate.wait_open();
        return text::extract_file_text(path);
    };
    auto one = std::async(std::launch::async, [&] { return scan(first); });
    ASSERT_TRUE(gate.wait_for_waiters(1));
    auto two = std::async(std::launch::async, [&] { return scan(second); });
    // A command that gets the connection now is served after the second scan's own reads of the
    // database, had it been let run.
    ASSERT_TRUE(get_index_progress(db(), ManagedFolderCommandInput{folder_id_}).ok());
    gate.open();
    auto first_result = one.get();
    auto second_result = two.get();
    ASSERT_TRUE(first_result.ok() && second_result.ok());
    EXPECT_EQ(first_result->changed_count, 31);
    EXPECT_EQ(second_result->changed_count, 0);
    EXPECT_EQ(second_reads.load(), 0);  // nothing was new or changed by its turn
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 31);
}

// A folder removed while its scan runs: the scan ends as it would have before the removal, and
// the folder stays removed.
TEST_F(ScanConcurrencyTest, FolderRemovedMidScan) {
    for (int i = 0; i < 10; ++i)
        write(docs_ / ("f-" + std::to_string(i) + ".txt"), "text " + std::to_string(i));
    const fs::path slow = write(docs_ / "slow.txt", "slow");
    Gate gate;
    FolderScanOptions options;
    options.extract = extractor_held_at(gate, slow);
    auto scanning = std::async(std::launch::async, [&] { return scan(options); });
    ASSERT_TRUE(gate.wait_for_waiters(1));
    exec("UPDATE managed_folders SET status = 'REMOVED'");
    gate.open();
    EXPECT_EQ(reply(scanning.get()), R"({"changedCount":11,"localFolderId":")" + folder_id_ +
                                         R"(","scannedAt":"2023-11-14T22:13:20.123+00:00"})");
    EXPECT_EQ(value("SELECT status FROM managed_folders"), "REMOVED");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), 11);
}

// The scan changes the database's write settings while it runs; they are as before
// afterwards, after a failed scan too, and the log has been copied back meanwhile.
TEST_F(ScanConcurrencyTest, WriteSettingsComeBackAfterTheScan) {
    const std::string before = settings();
    for (int i = 0; i < 20; ++i)
        write(docs_ / ("f-" + std::to_string(i) + ".txt"), std::string(20'000, static_cast<char>('a' + i)));
    EXPECT_EQ(changed(), 20);
    const std::string after = settings();
    EXPECT_EQ(after, before);
    EXPECT_NE(before.substr(0, 2), "0:");

    exec(
        "CREATE TRIGGER fault BEFORE INSERT ON local_file_events BEGIN SELECT RAISE(ABORT, 'fault'); "
        "END");
    write(docs_ / "late.txt", "late");
    EXPECT_EQ(reply(scan()), "error: fault");
    EXPECT_EQ(settings(), before);
    exec("DROP TRIGGER fault");

    // Settings stored beforehand are the ones put back.
    exec("INSERT INTO local_file_fts(local_file_fts, rank) VALUES('automerge', 2)");
    exec("INSERT INTO local_file_search_grams(local_file_search_grams, rank) VALUES('hashsize', 2097152)");
    const std::string stored = settings();
    EXPECT_THAT(stored, ::testing::HasSubstr(" 2/16/1048576 4/16/2097152"));
    write(docs_ / "later.txt", "later");
    EXPECT_EQ(changed(), 2);  // with late.txt, which the failed scan left out
    EXPECT_EQ(settings(), stored);
    exec("INSERT INTO local_file_fts(local_file_fts, rank) VALUES('automerge', 4)");
    exec("INSERT INTO local_file_search_grams(local_file_search_grams, rank) VALUES('hashsize', 1048576)");

    // Two folders scanned at once, the first to start ending first: the settings come back only
    // when the second ends.
    const fs::path other = root_ / "other";
    const fs::path other_slow = write(other / "o.txt", "other folder");
    std::string other_id;
    {
        auto lock = db().lock();
        other_id = register_managed_folder(**lock, other, now_ms_)->local_folder_id;
    }
    const fs::path slow = write(docs_ / "slow.txt", "slow");
    Gate first_gate;
    Gate second_gate;
    FolderScanOptions options;
    options.extract = [&](const fs::path& path) {
        if (path == slow) first_gate.wait_open();
        if (path == other_slow) second_gate.wait_open();
        return text::extract_file_text(path);
    };
    auto first = std::async(std::launch::async, [&] { return scan(options); });
    ASSERT_TRUE(first_gate.wait_for_waiters(1));
    auto second = std::async(std::launch::async, [&] {
        return scan_managed_folder(db(), ManagedFolderCommandInput{other_id}, options);
    });
    ASSERT_TRUE(second_gate.wait_for_waiters(1));
    first_gate.open();
    ASSERT_TRUE(first.get().ok());
    EXPECT_THAT(settings(), ::testing::EndsWith(" 64/128/33554432 64/128/33554432"));
    second_gate.open();
    ASSERT_TRUE(second.get().ok());
    EXPECT_EQ(settings(), before);
}

// The scan's last commit asks for a copy of the log and does not wait for it: no transaction of
// the scan follows that the copy would let start the log over. Here the copy does not end until
// the test lets it.
TEST_F(ScanConcurrencyTest, AScanEndsWithoutWaitingForTheLogCopyItAskedForLast) {
    const fs::path path = db().db_path();
    // Shared with the copier, which the fixture's database state keeps past this body.
    const auto copy_gate = std::make_shared<Gate>();
    const auto copies = std::make_shared<std::atomic<int>>(0);
    state_.reset();
    auto connection = store::open_local_db_connection(path);
    ASSERT_TRUE(connection.ok()) << connection.error();
    state_ = std::make_unique<store::LocalDbState>(std::move(connection).value(), path,
                                                   platform::DataProtection(root_ / "config/key"),
                                                   [copy_gate, copies](sqlite::Connection&) -> Result<std::int64_t> {
                                                       ++*copies;
                                                       copy_gate->wait_open();
                                                       return std::int64_t{0};
                                                   });
    for (int i = 0; i < 5; ++i)
        write(docs_ / ("f-" + std::to_string(i) + ".txt"), "copy words " + std::to_string(i));
    auto scanned = std::async(std::launch::async, [&] { return changed(); });
    const bool scan_ended = scanned.wait_for(deadline) == std::future_status::ready;
    // A last commit past the frames after which other commits wait for the copy.
    auto last_commit = std::async(std::launch::async, [&] {
        ScanWriteSettings settings(db(), 1);
        auto lock = db().lock();
        settings.watch_commits_of(**lock);
        EXPECT_TRUE(
            (*lock)
                ->execute_batch("CREATE TABLE filler (b BLOB); INSERT INTO filler VALUES (zeroblob(100000))")
                .ok());
        settings.committed(false);
    });
    const bool commit_ended = last_commit.wait_for(deadline) == std::future_status::ready;
    copy_gate->open();
    ASSERT_TRUE(scan_ended);
    EXPECT_EQ(scanned.get(), 5);
    EXPECT_TRUE(commit_ended);
    EXPECT_GE(copies->load(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts WHERE content LIKE 'copy words %'"), 5);
}

// The readers go on past files whose text the writer will not need (a rescan's unchanged files)
// while the writer has taken none: only texts waiting to be written hold them back.
TEST_F(ScanConcurrencyTest, ReadersGoOnPastFilesWhoseTextIsNotNeeded) {
    for (int i = 0; i < 300; ++i)
        write(docs_ / ("n-" + std::to_string(i) + ".txt"), "note " + std::to_string(i));
    EXPECT_EQ(changed(), 300);
    std::vector<fs::path> files;
    ASSERT_TRUE(walk_managed_folder(docs_, files).ok());
    StoredFolderState stored;
    for (const fs::path& file : files) {
        const auto metadata = read_file_metadata(file);
        const auto checksum = file_checksum(file);
        ASSERT_TRUE(metadata.ok() && checksum.ok());
        stored.emplace(path_text(file), StoredFileState{metadata->size, metadata->modified_at, *checksum});
    }
    std::atomic<int> extracted{0};
    const TextExtractor extract = [&](const fs::path& path) {
        ++extracted;
        return text::extract_file_text(path);
    };
    ScanPreparation preparation(files, stored, extract, 2);
    EXPECT_TRUE(preparation.wait_ready_for(files.size() - 1, deadline));
    EXPECT_EQ(extracted.load(), 0);
}

// While a scan writes, the log is copied back and starts over once it passes a few megabytes,
// instead of growing by everything the scan writes.
// The files of one transaction go into one segment of each full-text table, not one each: no
// statement of a file's writes makes the tables write out their pending terms.
TEST_F(ScanConcurrencyTest, AScanTransactionWritesOneSegmentPerFullTextTable) {
    notes_and_a_slow_file(30, "segment words");
    FolderScanOptions options;
    options.longest_transaction = std::chrono::hours(1);
    options.longest_stall = std::chrono::hours(1);
    EXPECT_EQ(changed(options), 31);
    for (const std::string table : {"local_file_fts", "local_file_search_grams"})
        EXPECT_EQ(value("SELECT count(DISTINCT id >> 37) FROM " + table + "_data WHERE id >> 37 > 0"), "1")
            << table;  // a segment's pages are keyed by its id shifted past the page bits
}

// The same for a rescan whose files all changed, even when their full-text rows do not lie in
// walk order (two first scans, each of half the folder).
TEST_F(ScanConcurrencyTest, ARescanTransactionOfChangedFilesWritesOneSegmentPerFullTextTable) {
    notes_and_a_slow_file(40, "first words");
    const Strings order = walk_order();
    FolderScanOptions options;
    options.longest_transaction = std::chrono::hours(1);
    options.longest_stall = std::chrono::hours(1);
    ASSERT_NO_FATAL_FAILURE(index_in_two_halves(order, options));
    const auto segments = [&](const std::string& table) {
        // A segment's pages are keyed by its id shifted past the page bits; tombstone pages by
        // the id plus 2^16.
        return count("SELECT count(DISTINCT id >> 37) FROM " + table +
                     "_data WHERE id >> 37 BETWEEN 1 AND 65535");
    };
    const std::int64_t before[] = {segments("local_file_fts"), segments("local_file_search_grams")};

    now_ms_ += 1000;
    for (std::size_t i = 0; i < order.size(); ++i)
        write(docs_ / order[i], "second words " + std::to_string(i));
    EXPECT_EQ(changed(options), static_cast<std::int64_t>(order.size()));
    EXPECT_EQ(segments("local_file_fts"), before[0] + 1);
    EXPECT_EQ(segments("local_file_search_grams"), before[1] + 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts WHERE content LIKE 'second words %'"),
              static_cast<std::int64_t>(order.size()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts WHERE local_file_fts MATCH '\"first words\"'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_search_keys"), static_cast<std::int64_t>(order.size()));
}

TEST_F(ScanConcurrencyTest, TheLogStartsOverWhileAScanWrites) {
    exec("CREATE TABLE filler (b BLOB)");
    {
        // A smaller limit than a scan's, so that a few commits reach it.
        ScanWriteSettings settings(db(), 2048);
        {
            auto lock = db().lock();
            settings.watch_commits_of(**lock);
        }
        for (int i = 0; i < 64; ++i) {
            {
                auto lock = db().lock();
                ASSERT_TRUE((*lock)->execute("INSERT INTO filler VALUES (zeroblob(1000000))").ok());
            }
            settings.committed();
        }
    }
    const std::uintmax_t log_bytes = fs::file_size(db().db_path().string() + "-wal");
    EXPECT_LT(log_bytes, 24'000'000u);
}

}  // namespace
}  // namespace teroa::files
