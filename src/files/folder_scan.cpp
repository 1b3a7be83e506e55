#include "files/folder_scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/io_error.h"
#include "core/time.h"
#include "files/file_checksum.h"
#include "files/file_index.h"
#include "files/folder_walk.h"
#include "files/scan_preparation.h"
#include "files/scan_write_settings.h"
#include "files/text_extractor.h"

namespace teroa::files {
namespace {

Result<std::string> folder_path(sqlite::Connection& db, const std::string& folder_id) {
    TEROA_TRY(sqlite::Statement query, db.prepare("SELECT path FROM managed_folders WHERE id = ?1"));
    TEROA_CHECK(query.bind(1, folder_id));
    TEROA_TRY(const bool found, query.step());
    if (!found) return fail(managed_folder_not_found(folder_id));
    return query.text(0);
}

Result<std::vector<VanishedRow>> folder_rows(sqlite::Connection& db, const std::string& folder_id) {
    TEROA_TRY(
        sqlite::Statement query,
        db.prepare("SELECT id, file_name, local_path, size_bytes, modified_at, checksum FROM local_files "
                   "WHERE local_folder_id = ?1"));
    TEROA_CHECK(query.bind(1, folder_id));
    std::vector<VanishedRow> rows;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return rows;
        VanishedRow row;
        TEROA_TRY(row.id, query.text(0));
        TEROA_TRY(row.file_name, query.text(1));
        TEROA_TRY(row.path_text, query.text(2));
        TEROA_TRY(const std::optional<std::int64_t> size, query.optional_integer(3));
        row.size = size.value_or(0);
        TEROA_TRY(row.modified_at, query.optional_integer(4));
        TEROA_TRY(row.checksum, query.optional_text(5));
        rows.push_back(std::move(row));
    }
}

}  // namespace

Result<ManagedFolderScanResult> scan_managed_folder(store::LocalDbState& state,
                                                    const ManagedFolderCommandInput& input) {
    return scan_managed_folder(state, input, FolderScanOptions{});
}

namespace {

// One scan of a folder at a time per database: a second scan of the same folder waits for the
// first to end, so that overlapping scans leave what two scans one after the other would.
class FolderScanTurns {
public:
    std::string take(const std::string& key) {
        std::unique_lock held(mutex_);
        free_.wait(held, [&] { return !busy_.contains(key); });
        busy_.insert(key);
        return key;
    }
    void give_back(const std::string& key) {
        {
            std::lock_guard held(mutex_);
            busy_.erase(key);
        }
        free_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    std::unordered_set<std::string> busy_;
};

FolderScanTurns& folder_scan_turns() {
    static FolderScanTurns turns;
    return turns;
}

struct FolderScanTurn {
    explicit FolderScanTurn(std::string key) : key_(folder_scan_turns().take(key)) {}
    ~FolderScanTurn() { folder_scan_turns().give_back(key_); }
    FolderScanTurn(const FolderScanTurn&) = delete;
    FolderScanTurn& operator=(const FolderScanTurn&) = delete;
    std::string key_;
};

Result<StoredFolderState> stored_folder_state(sqlite::Connection& db, const std::string& folder_id) {
    TEROA_TRY(sqlite::Statement query,
              db.prepare("SELECT local_path, size_bytes, modified_at, checksum FROM local_files "
                         "WHERE local_folder_id = ?1"));
    TEROA_CHECK(query.bind(1, folder_id));
    StoredFolderState stored;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return stored;
        TEROA_TRY(std::string path, query.text(0));
        StoredFileState row;
        TEROA_TRY(row.size, query.optional_integer(1));
        TEROA_TRY(row.modified_at, query.optional_integer(2));
        TEROA_TRY(row.checksum, query.optional_text(3));
        stored.emplace(std::move(path), std::move(row));
    }
}

// When the scan's transaction ends. Every commit makes both full-text tables write out their
// pending terms as a new segment, and a merge that spans commits is written once more: committing
// every 250 ms, a first scan wrote five times the database's size, every two seconds about 2.2
// times. It ends sooner once another connection waits for the lock (a command, a folder
// watcher), and when the next file keeps the writer waiting, so that the index progress, read
// on the shared connection, shows what has been written.
class BatchClock {
public:
    explicit BatchClock(const FolderScanOptions& options)
        : longest_(options.longest_transaction), longest_stall_(options.longest_stall) {}

    // Another connection waits for the lock (the scan's own waits come before: the clock starts
    // once the transaction holds the lock).
    bool asked() const { return sqlite::lock_waits() != waits_at_start_; }
    bool over() const { return asked() || Clock::now() - started_ >= longest_; }
    bool stalled() const { return Clock::now() - last_write_ >= longest_stall_; }
    void wrote() { last_write_ = Clock::now(); }

    // How often the writer, waiting for the next file, looks whether to end the transaction.
    static constexpr auto look_interval = std::chrono::milliseconds(5);

private:
    using Clock = std::chrono::steady_clock;
    const std::chrono::milliseconds longest_;
    const std::chrono::milliseconds longest_stall_;
    const std::uint64_t waits_at_start_ = sqlite::lock_waits();
    const Clock::time_point started_ = Clock::now();
    Clock::time_point last_write_ = started_;
};

// After a commit that another connection waited for: lets it take the lock before the scan begins
// again. A waiter looks every millisecond, so once the count of waits stands still for a few it
// has the lock, or has given up.
void let_waiting_writer_in() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    std::uint64_t seen = sqlite::lock_waits();
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const std::uint64_t now_seen = sqlite::lock_waits();
        if (now_seen == seen) return;
        seen = now_seen;
    }
}

// One prepared file's writes. The stored row read here, in the transaction, decides: the row may have
// changed since the file was read, and a file found to need its text after all is read now, once.
Result<IndexOutcome> write_prepared_file(sqlite::Connection& db, const std::string& folder_id,
                                         PreparedFile& file, const TextExtractor& extract, std::int64_t now) {
    const FullTextSource content = [&]() -> FullText {
        if (!file.content.has_value()) file.content = full_text_content(extract(file.path));
        return FullText{*file.content, file.gram_terms};
    };
    return index_file_state(db, folder_id, *file.facts, content, now);
}

// A batch's writes failed at one item and were rolled back: the items before it are written again
// in a transaction of their own, so that they stay done, and the item's failure is returned.
// (Savepoints would do it in one pass, but each one makes the full-text table flush its pending
// terms into a new segment.)
template <class WriteItem>
Status keep_items_before_failure(sqlite::Connection& db, std::size_t done, const Failure& failure,
                                 WriteItem&& write_item, std::int64_t& changed) {
    std::int64_t rewritten = 0;
    const Status kept = sqlite::in_transaction(db, [&]() -> Status {
        for (std::size_t i = 0; i < done; ++i) {
            TEROA_TRY(const int counted, write_item(i));
            rewritten += counted;
        }
        return {};
    });
    if (!kept.ok()) return kept;
    changed += rewritten;
    return failure;
}

// Changed files of a batch whose texts wait to be written together; past this many bytes of
// text they are written at once, so that a command waiting for the lock waits for little more
// than one file.
constexpr std::size_t deferred_text_bytes = 4u << 20;

// Writes in one transaction the files from `next` on, until the batch is over or the next file
// keeps the writer waiting too long. Sets `asked` when another connection waited for the lock.
// A file whose text the stored state did not call for, but the row as it stands now does (a
// watcher wrote it meanwhile, a deletion of it is open), ends the batch and is handed back in
// `carried`: its text is read between two transactions, and it is written first in the next.
// New files are written as they come (their full-text rows take ever higher rowids); changed
// ones wait and are written in ascending order of their full-text rows, which they keep: a row
// below the last one written makes both full-text tables write out their pending terms, one
// segment per changed file in walk order.
Status write_ready_files(sqlite::Connection& db, const FolderScanOptions& options,
                         ScanPreparation& preparation, const std::string& folder_id,
                         const TextExtractor& extract, std::int64_t now, std::size_t count, std::size_t& next,
                         std::optional<PreparedFile>& carried, std::int64_t& changed, bool& asked) {
    std::vector<PreparedFile> batch;
    std::optional<Failure> failed;
    std::size_t failed_at = 0;  // into batch
    std::int64_t batch_changed = 0;
    std::vector<std::size_t> deferred;  // into batch
    std::size_t deferred_bytes = 0;
    const auto write_item = [&](std::size_t i) -> Result<int> {
        if (!batch[i].facts.has_value()) return 0;  // unreadable now: skipped, stays seen
        TEROA_TRY(const IndexOutcome outcome, write_prepared_file(db, folder_id, batch[i], extract, now));
        return counts_as_change(outcome) ? 1 : 0;
    };
    const auto write_counted = [&](std::size_t i) -> Status {
        Result<int> counted = write_item(i);
        if (!counted.ok()) {
            failed = counted.failure();
            failed_at = i;
            return *failed;
        }
        batch_changed += *counted;
        return {};
    };
    const auto write_deferred = [&]() -> Status {
        std::vector<std::pair<std::int64_t, std::size_t>> order;
        order.reserve(deferred.size());
        for (const std::size_t i : deferred) {
            Result<std::optional<std::int64_t>> rowid = full_text_rowid(db, folder_id, batch[i].facts->path_text);
            if (!rowid.ok()) {
                failed = rowid.failure();
                failed_at = i;
                return *failed;
            }
            order.emplace_back(rowid->value_or(INT64_MAX), i);
        }
        std::sort(order.begin(), order.end());
        for (const auto& [rowid, i] : order)
            TEROA_CHECK(write_counted(i));
        deferred.clear();
        deferred_bytes = 0;
        return {};
    };
    const Status written = sqlite::in_transaction(db, [&]() -> Status {
        BatchClock clock(options);
        if (carried.has_value()) {
            batch.push_back(std::move(*carried));
            carried.reset();
            TEROA_CHECK(write_counted(batch.size() - 1));
            clock.wrote();
        }
        while (next < count) {
            if (!preparation.wait_ready_for(next, BatchClock::look_interval)) {
                if (clock.over() || clock.stalled()) break;
                continue;
            }
            batch.push_back(preparation.take(next));
            ++next;
            const PreparedFile& file = batch.back();
            if (file.facts.has_value() && !file.content.has_value()) {
                // A failed look leaves the file to its write, which reports the failure.
                const Result<bool> needed = full_text_needed(db, folder_id, *file.facts);
                if (needed.ok() && *needed) {
                    carried = std::move(batch.back());
                    batch.pop_back();
                    break;
                }
            }
            if (file.facts.has_value() && file.replaces_text) {
                deferred.push_back(batch.size() - 1);
                deferred_bytes += file.content->size();
                if (deferred_bytes >= deferred_text_bytes) TEROA_CHECK(write_deferred());
            } else {
                TEROA_CHECK(write_counted(batch.size() - 1));
            }
            clock.wrote();
            if (clock.over()) break;
        }
        TEROA_CHECK(write_deferred());
        asked = clock.asked();
        return {};
    });
    if (written.ok()) {
        changed += batch_changed;
        return {};
    }
    if (!failed.has_value()) return written;  // the transaction itself failed: nothing of it stays
    // As a scan writing file by file would: the files before the failing one in walk order.
    return keep_items_before_failure(db, failed_at, *failed, write_item, changed);
}

// Whether a walk run now would list the file: a regular file, not a link, its path not ignored,
// reached from the folder through real directories only. A folder watcher may have indexed it
// after this scan's walk; it is there, not gone.
bool listed_now(const std::string& folder, const std::string& path_text) {
    const std::filesystem::path path(path_text);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || is_ignored_path(path)) return false;
    std::error_code ec;
    const std::filesystem::path real_parent = std::filesystem::canonical(path.parent_path(), ec);
    if (ec) return false;
    const std::filesystem::path real_folder = std::filesystem::canonical(folder, ec);
    if (ec) return false;
    const std::filesystem::path relative = path.parent_path().lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") return false;
    const std::filesystem::path expected =
        relative == "." ? real_folder : (real_folder / relative).lexically_normal();
    return real_parent == expected;
}

// Records as vanished the rows from `next` on, as write_ready_files does for files.
Status write_vanished_rows(sqlite::Connection& db, const FolderScanOptions& options,
                           const std::vector<VanishedRow>& rows, const std::string& folder,
                           const std::string& folder_id, std::int64_t now, std::size_t& next,
                           std::int64_t& changed, bool& asked) {
    const std::size_t first = next;
    std::optional<Failure> failed;
    std::int64_t batch_changed = 0;
    // Looked up again under the lock: the row read before the batch may have changed.
    const auto write_item = [&](std::size_t i) -> Result<int> {
        const VanishedRow& row = rows[first + i];
        if (listed_now(folder, row.path_text)) return 0;
        return record_vanished_file(db, folder_id, row.file_name, row.path_text, now);
    };
    const Status written = sqlite::in_transaction(db, [&]() -> Status {
        const BatchClock clock(options);
        while (next < rows.size()) {
            Result<int> recorded = write_item(next - first);
            ++next;
            if (!recorded.ok()) {
                failed = recorded.failure();
                return *failed;
            }
            batch_changed += *recorded;
            if (clock.over()) break;
        }
        asked = clock.asked();
        return {};
    });
    if (written.ok()) {
        changed += batch_changed;
        return {};
    }
    if (!failed.has_value()) return written;
    return keep_items_before_failure(db, next - first - 1, *failed, write_item, changed);
}

}  // namespace

Result<ManagedFolderScanResult> scan_managed_folder(store::LocalDbState& state,
                                                    const ManagedFolderCommandInput& input,
                                                    const FolderScanOptions& options) {
    const std::string& folder_id = input.local_folder_id;
    const FolderScanTurn turn(state.db_path().string() + '\n' + folder_id);
    std::string folder;
    {
        TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
        TEROA_TRY(folder, folder_path(*lock, folder_id));
    }

    // The walk reads directory listings only; the database is not needed meanwhile.
    std::vector<std::filesystem::path> files;
    const Status walked = walk_managed_folder(folder, files);
    if (!walked.ok()) return fail("scan failed: " + walked.error());

    std::unordered_set<std::string> seen;
    seen.reserve(files.size());
    for (const std::filesystem::path& file : files)
        seen.insert(path_text(file));
    const std::int64_t now = now_unix_millis();

    StoredFolderState stored;
    {
        TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
        TEROA_TRY(stored, stored_folder_state(*lock, folder_id));
    }
    const TextExtractor& extract = options.extract ? options.extract : in_process_text_extractor();

    // The scan writes on a connection of its own, so that the shared one stays free for the other
    // commands: they read the last commit meanwhile, and a writer among them is let in between
    // two files (see BatchClock).
    Result<sqlite::Connection> opened = open_scan_connection(state.db_path());
    if (!opened.ok()) return fail("scan failed: " + opened.error());
    sqlite::Connection& db = *opened;

    std::int64_t changed = 0;
    ScanWriteSettings settings(state);
    settings.watch_commits_of(db);
    {
        ScanPreparation preparation(files, stored, extract,
                                    options.workers > 0 ? options.workers : scan_worker_count());
        std::size_t next = 0;
        std::optional<PreparedFile> carried;
        while (next < files.size() || carried.has_value()) {
            // Waiting for a file to be read happens outside a transaction, and so does reading the
            // text of one handed back.
            if (carried.has_value())
                carried->content = full_text_content(extract(carried->path));
            else
                preparation.wait_ready(next);
            bool asked = false;
            TEROA_CHECK(write_ready_files(db, options, preparation, folder_id, extract, now, files.size(),
                                          next, carried, changed, asked));
            settings.committed(next < files.size() || carried.has_value());
            if (asked) let_waiting_writer_in();
        }
    }

    std::vector<VanishedRow> unseen;
    {
        TEROA_TRY(std::vector<VanishedRow> rows, folder_rows(db, folder_id));
        for (VanishedRow& row : rows)
            if (!seen.contains(row.path_text)) unseen.push_back(std::move(row));
    }
    std::size_t next = 0;
    while (next < unseen.size()) {
        bool asked = false;
        TEROA_CHECK(write_vanished_rows(db, options, unseen, folder, folder_id, now, next, changed, asked));
        settings.committed(next < unseen.size());
        if (asked) let_waiting_writer_in();
    }
    return ManagedFolderScanResult{changed, folder_id, unix_millis_to_rfc3339(now)};
}

namespace {

struct ReindexRow {
    std::string id;
    std::string folder_id;
    std::string file_name;
    std::string path_text;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> modified_at;
    std::optional<std::string> checksum;
    std::string sync_status;
};

Result<ReindexRow> reindex_row(sqlite::Connection& db, const std::string& file_id) {
    TEROA_TRY(
        sqlite::Statement query,
        db.prepare("SELECT id, local_folder_id, file_name, local_path, size_bytes, modified_at, checksum, "
                   "sync_status FROM local_files WHERE id = ?1"));
    TEROA_CHECK(query.bind(1, file_id));
    TEROA_TRY(const bool found, query.step());
    if (!found) return fail(local_file_not_found(file_id));
    ReindexRow row;
    TEROA_TRY(row.id, query.text(0));
    TEROA_TRY(row.folder_id, query.text(1));
    TEROA_TRY(row.file_name, query.text(2));
    TEROA_TRY(row.path_text, query.text(3));
    TEROA_TRY(row.size, query.optional_integer(4));
    TEROA_TRY(row.modified_at, query.optional_integer(5));
    TEROA_TRY(row.checksum, query.optional_text(6));
    TEROA_TRY(row.sync_status, query.text(7));
    return row;
}

}  // namespace

namespace {

// What the reindex found at the row's path, read without the connection.
struct ReindexReading {
    bool missing = false;  // no metadata at all: the file counts as gone
    FileMetadata metadata;
    std::string name;
    std::string checksum;
    FullText text;
};

Result<ReindexReading> read_reindexed_file(const ReindexRow& row, const TextExtractor& extract) {
    const std::filesystem::path path(row.path_text);
    ReindexReading reading;
    if (!read_file_metadata(path).ok()) {
        reading.missing = true;
        return reading;
    }
    TEROA_TRY(reading.metadata, read_file_metadata(path));
    struct stat entry {};
    const bool is_link = ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
    // Anything but a regular file is refused: a FIFO would block the read.
    if (is_link || !reading.metadata.regular_file) return fail("not a file: " + row.path_text);
    const std::string file_name = file_name_text(path);
    reading.name = file_name.empty() ? row.file_name : file_name;
    TEROA_TRY(reading.checksum, file_checksum(path));
    reading.text = full_text_with_terms(full_text_content(extract(path)));
    return reading;
}

// Whether the reading, taken while the row stood as `before`, can be written over the row as it
// stands now. Another writer (a folder watcher, a scan) that recorded other contents meanwhile
// may have read a newer file than this reading did; the file is read again then.
bool reading_still_applies(const ReindexRow& before, const ReindexRow& now, const ReindexReading& reading) {
    if (now.folder_id != before.folder_id || now.path_text != before.path_text) return false;
    if (reading.missing) return true;
    const bool recorded_meanwhile =
        now.checksum != before.checksum || now.size != before.size || now.modified_at != before.modified_at;
    return !recorded_meanwhile || now.checksum == reading.checksum;
}

// The reading's writes against the row as it stands now: the decision whether the content
// changed is taken against that row, so that a change another writer recorded meanwhile is not
// recorded twice. None when the reading no longer applies (see above): `row` is then the present
// row, to read the file for again. They go through a connection of their own in one transaction,
// as the scan's do: a large text takes seconds to write into the full-text tables, and the other
// commands read on the shared connection meanwhile.
Result<std::optional<LocalFileReindexResult>> write_reindexed_file(const std::filesystem::path& db_path,
                                                                   ReindexRow& row,
                                                                   const ReindexReading& reading,
                                                                   std::int64_t now, bool last_reading) {
    using Written = std::optional<LocalFileReindexResult>;
    TEROA_TRY(sqlite::Connection db, store::open_local_db_connection(db_path));
    return sqlite::in_transaction(db, [&]() -> Result<Written> {
        TEROA_TRY(ReindexRow current, reindex_row(db, row.id));
        if (!reading_still_applies(row, current, reading)) {
            if (!last_reading) {
                row = std::move(current);
                return Written{};
            }
            // The last reading is written against the row as it stands, but never onto a row of
            // another path: the row it was read for is gone.
            if (current.folder_id != row.folder_id || current.path_text != row.path_text)
                return fail(local_file_not_found(row.id));
        }
        row = std::move(current);

        LocalFileReindexResult reply;
        reply.local_file_id = row.id;
        reply.local_folder_id = row.folder_id;
        reply.path = row.path_text;
        reply.reindexed_at = unix_millis_to_rfc3339(now);
        if (reading.missing) {
            TEROA_TRY(const int recorded,
                      record_vanished_file(db, row.folder_id, row.file_name, row.path_text, now));
            reply.changed = recorded == 1;
            reply.checksum = row.checksum;
            reply.name = row.file_name;
            reply.status = "MISSING";
            return Written{std::move(reply)};
        }

        const FileMetadata& metadata = reading.metadata;
        // A file found again before its deletion was delivered counts as changed (see
        // index_file_state).
        TEROA_TRY(const std::vector<std::string> deletions, open_deletion_events(db, row.id));
        const bool changed = !deletions.empty() ||
                             decide_change(row.checksum, row.size, row.modified_at, reading.checksum,
                                           metadata.size, metadata.modified_at) == ChangeDecision::changed;
        TEROA_CHECK(settle_reappeared_deletions(db, deletions, now));
        TEROA_CHECK(db.execute(
            "UPDATE local_files SET file_name = ?2, size_bytes = ?3, modified_at = ?4, checksum = ?5, "
            "sync_status = ?6, updated_at = ?7 WHERE id = ?1",
            row.id, reading.name, metadata.size, metadata.modified_at, reading.checksum,
            changed ? std::string("LOCAL_ONLY") : row.sync_status, now));
        TEROA_CHECK(write_fts_row(db, row.id, reading.name, row.path_text, reading.text.content,
                                  reading.text.gram_terms));
        if (changed)
            TEROA_CHECK(insert_local_file_event(
                db, FileEvent{row.folder_id, row.id, "UPDATED", reading.name, row.path_text, reading.checksum,
                              metadata.size, metadata.modified_at, now}));
        reply.changed = changed;
        reply.checksum = reading.checksum;
        reply.name = reading.name;
        reply.status = "REINDEXED";
        return Written{std::move(reply)};
    });
}

// How often the file is read when other writers keep recording other contents for it meanwhile.
constexpr int most_reindex_readings = 3;

}  // namespace

Result<LocalFileReindexResult> reindex_file(store::LocalDbState& state, const LocalFileReindexInput& input,
                                            const TextExtractor& extract) {
    // The shared connection is taken only to read the row, never while the file is hashed and
    // its text extracted: a large or hostile document takes seconds, and every other command
    // needs the connection meanwhile.
    std::int64_t now = 0;
    ReindexRow row;
    {
        TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
        now = now_unix_millis();
        TEROA_TRY(row, reindex_row(*lock, input.local_file_id));
    }
    for (int reading_count = 1;; ++reading_count) {
        TEROA_TRY(const ReindexReading reading, read_reindexed_file(row, extract));
        TEROA_TRY(
            std::optional<LocalFileReindexResult> reply,
            write_reindexed_file(state.db_path(), row, reading, now, reading_count == most_reindex_readings));
        if (reply.has_value()) return std::move(*reply);
    }
}

}  // namespace teroa::files
