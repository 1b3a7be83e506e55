#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "store/local_db.h"

namespace teroa::files {

// Frames in the log (pages of 4 KiB by default) past which a commit waits for the copy. At 8 MiB
// the writer spent a sixth of a first scan waiting for copies; at 64 MiB a twenty-fifth, and the
// scan went 13% faster (2,000 mixed documents). The log then grows to about 200 MB during a first
// scan (a transaction of up to two seconds is written whole before the wait).
inline constexpr std::int64_t scan_log_frames_before_wait = 16384;

// The connection a scan writes on, beside the shared one: the program's settings, and
// - commits that do not wait for the disk (synchronous NORMAL: in WAL mode a crash can lose the
//   last commits, never the database's consistency; the next scan redoes what was lost);
// - a larger page cache, for the full-text tables' merges;
// - no copy of the log at the end of its commits (ScanWriteSettings copies it on a thread).
Result<sqlite::Connection> open_scan_connection(const std::filesystem::path& db_path);

// The database's settings while a scan writes, put back when it ends:
// - the write-ahead log is copied back into the database by the state's log copier, with a
//   connection and a thread of its own, not by the shared connection at the end of a commit,
//   where the copy would run under the lock and keep the other commands waiting (left as it is
//   when that connection cannot open);
// - the full-text tables keep more pending terms before writing a segment and merge more
//   segments at a time (their settings are stored in the database, so a scan that ends
//   abnormally leaves these; they are sound settings too).
class ScanWriteSettings {
public:
    // Takes the lock briefly, to change the settings; scans of one database running at the same
    // time share the change, and the last one to end puts the settings back.
    explicit ScanWriteSettings(store::LocalDbState& state,
                               std::int64_t log_frames_before_wait = scan_log_frames_before_wait);
    // Puts the settings back, as they were. A copy of the log still running goes on without the
    // scan waiting for it (see store::LogCopier).
    ~ScanWriteSettings();
    ScanWriteSettings(const ScanWriteSettings&) = delete;
    ScanWriteSettings& operator=(const ScanWriteSettings&) = delete;

    // The connection the scan commits on: its commits report the log's length at once, so the wait
    // below does not depend on the copying thread having run since (on a loaded machine it may not
    // have for many commits). Call once, before the first commit; the connection must outlive this.
    void watch_commits_of(sqlite::Connection& writer);

    // Called after each commit of the scan, without the lock. Once the log has grown past the frames
    // given, waits for a copy that catches up with this commit: the scan's next transaction
    // then starts the log over from its beginning instead of growing it without end (the log
    // restarts only when every frame in it has been copied back). With `more_follow` false (the
    // scan has written all its files, or all its vanished rows) the copy is asked for, not waited
    // for: what follows is small or nothing, and the scan need not end later for it.
    void committed(bool more_follow = true);

private:
    store::LocalDbState& state_;
    const std::int64_t log_frames_before_wait_;
    bool joined_ = false;
    bool copied_aside_ = false;  // the state's log copier copies the log, not the commits' end
    sqlite::Connection* writer_ = nullptr;
    std::atomic<std::int64_t> committed_frames_{0};  // frames in the log after the writer's last commit
};

}  // namespace teroa::files
