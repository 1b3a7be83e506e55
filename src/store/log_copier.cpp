/*
 * Runs log copies on one background thread, with rounds as tickets: ask() numbers a request and
 * wakes run(), which copies outside the mutex and then publishes the round it finished for
 * wait_for(). The mutex guards the flags, counters and log size. Connection and thread are made
 * together on first use.
 */
#include "store/log_copier.h"

#include <sqlite3.h>

#include <utility>

#include "store/local_db.h"

namespace teroa::store {
namespace {

// The row of a passive copy: busy, frames in the log, frames copied.
Result<std::int64_t> passive_copy(sqlite::Connection& connection) {
    TEROA_TRY(sqlite::Statement copy, connection.prepare("PRAGMA wal_checkpoint(PASSIVE)"));
    TEROA_TRY(const bool row, copy.step());
    if (!row) return fail("PRAGMA wal_checkpoint gave no row");
    return copy.integer(1);
}

}  // namespace

LogCopier::LogCopier(std::filesystem::path db_path, Copy copy)
    : db_path_(std::move(db_path)), copy_(copy ? std::move(copy) : Copy(passive_copy)) {}

LogCopier::~LogCopier() {
    {
        std::lock_guard held(mutex_);
        stopping_ = true;
        if (connection_.has_value()) sqlite3_interrupt(connection_->handle());
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool LogCopier::start() {
    std::lock_guard held(mutex_);
    return start_locked();
}

bool LogCopier::start_locked() {
    if (stopping_ || failed_to_open_) return false;
    if (connection_.has_value()) return true;
    Result<sqlite::Connection> opened = open_connection(db_path_);
    if (!opened.ok()) {
        // Remembered for good: later calls return false without trying to open again.
        failed_to_open_ = true;
        return false;
    }
    // The connection must be in place before the thread exists, since run() uses it without
    // checking.
    connection_.emplace(std::move(opened).value());
    thread_ = std::thread([this] { run(); });
    return true;
}

std::optional<std::uint64_t> LogCopier::ask() {
    std::unique_lock held(mutex_);
    if (!start_locked()) return std::nullopt;
    pending_ = true;
    const std::uint64_t round = ++asked_rounds_;
    held.unlock();
    wake_.notify_all();
    return round;
}

void LogCopier::wait_for(std::uint64_t round) {
    std::unique_lock held(mutex_);
    wake_.wait(held, [&] { return finished_rounds_ >= round || stopping_; });
}

std::int64_t LogCopier::frames_after_last_copy() {
    std::lock_guard held(mutex_);
    return log_frames_;
}

void LogCopier::run() {
    for (;;) {
        std::uint64_t round = 0;
        {
            std::unique_lock held(mutex_);
            wake_.wait(held, [this] { return pending_ || stopping_; });
            if (stopping_) return;
            // Cleared before the copy, so a request arriving during it causes another one.
            // Requests 2 and 3 made while round 1 copies are both served by one copy, which
            // finishes round 3.
            pending_ = false;
            round = asked_rounds_;
        }
        // The connection is this thread's alone from here on; the destructor only interrupts it.
        const Result<std::int64_t> frames = copy_(*connection_);
        {
            std::lock_guard held(mutex_);
            // A failed copy ends its round too, or wait_for() would block; the frame count then
            // keeps its previous value.
            finished_rounds_ = round;
            if (frames.ok()) log_frames_ = *frames;
        }
        wake_.notify_all();
    }
}

}  // namespace teroa::store
