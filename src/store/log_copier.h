#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "core/result.h"
#include "store/sqlite.h"

// A thread with a connection of its own that copies the write-ahead log back into the database
// when asked, for writers that have switched off the copy at the end of their commits (a folder
// scan). It outlives the writers that ask it, so that a writer that is done need not wait for a
// copy still running: what is left of it is finished here, and the next copy takes up the rest.
namespace teroa::store {

class LogCopier {
public:
    // One copy: the frames in the log afterwards. The default runs PRAGMA wal_checkpoint(PASSIVE),
    // which copies what it can without waiting for readers or writers.
    using Copy = std::function<Result<std::int64_t>(sqlite::Connection&)>;

    explicit LogCopier(std::filesystem::path db_path, Copy copy = {});
    // Stops a copy in progress (the log stays sound: the next copy takes up the rest) and joins.
    ~LogCopier();
    LogCopier(const LogCopier&) = delete;
    LogCopier& operator=(const LogCopier&) = delete;

    // Starts the thread and its connection unless they run; false when the connection cannot
    // open (nobody copies then).
    bool start();
    // Asks for a copy; the round that will have done it, none when the copier cannot run.
    std::optional<std::uint64_t> ask();
    // Waits until `round` has ended (or the copier is stopping).
    void wait_for(std::uint64_t round);
    // The frames in the log after the last copy that ended.
    std::int64_t frames_after_last_copy();

private:
    bool start_locked();
    void run();

    const std::filesystem::path db_path_;
    const Copy copy_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<sqlite::Connection> connection_;
    bool failed_to_open_ = false;
    bool pending_ = false;
    bool stopping_ = false;
    std::uint64_t asked_rounds_ = 0;
    std::uint64_t finished_rounds_ = 0;
    std::int64_t log_frames_ = 0;
    std::thread thread_;
};

}  // namespace teroa::store
