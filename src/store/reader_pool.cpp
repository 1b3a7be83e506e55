#include "store/reader_pool.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "store/local_db.h"

namespace teroa::store {
namespace {

Result<sqlite::Connection> open_reader(const std::filesystem::path& db_path) {
    struct stat info {};
    if (db_path.empty() || ::stat(db_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail("no database file to read beside the shared connection");
    TEROA_TRY(sqlite::Connection connection, open_connection(db_path));
    TEROA_CHECK(connection.execute_batch("PRAGMA query_only = 1"));
    // The same mapping as the shared connection's: these readers read whole texts too.
    (void)connection.execute_batch("PRAGMA mmap_size = 68719476736");
    return connection;
}

}  // namespace

ReaderPool::~ReaderPool() {
    {
        std::lock_guard held(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void ReaderPool::run_share(std::size_t slot) {
    // Its own tasks first, then those of the other threads not yet taken: a thread the machine
    // is slow to run (every core busy) leaves its share to those that run.
    for (std::size_t turn = 0; turn < stride_; ++turn) {
        const std::size_t home = (slot + turn) % stride_;
        for (;;) {
            const std::size_t i = home + cursors_[home].fetch_add(1, std::memory_order_relaxed) * stride_;
            if (i >= count_) break;
            {
                std::lock_guard held(mutex_);
                if (stop_) return;
            }
            if (Status done = (*task_)(i, readers_[slot]); !done.ok()) {
                std::lock_guard held(mutex_);
                failures_[slot] = done.failure();
                stop_ = true;
                return;
            }
        }
    }
}

void ReaderPool::work(std::size_t slot) {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock held(mutex_);
            wake_.wait(held, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
            // Woken after the caller had every task done: nothing of that round is left.
            if (slot >= stride_ || !round_open_) continue;
            ++joined_;
        }
        run_share(slot);
        {
            std::lock_guard held(mutex_);
            if (--joined_ == 0) done_.notify_all();
        }
    }
}

Status ReaderPool::run(std::size_t count, std::size_t threads, const Task& task) {
    std::lock_guard one_run(run_mutex_);
    if (threads > count) threads = count;
    if (threads == 0) threads = 1;
    while (readers_.size() < threads) {
        TEROA_TRY(sqlite::Connection reader, open_reader(db_path_));
        readers_.push_back(std::move(reader));
    }
    try {
        while (threads_.size() + 1 < threads)
            threads_.emplace_back([this, slot = threads_.size() + 1] { work(slot); });
    } catch (const std::system_error&) {
        // No thread to be had: the run goes on with those there are.
        threads = threads_.size() + 1;
    }
    {
        std::lock_guard held(mutex_);
        task_ = &task;
        count_ = count;
        stride_ = threads;
        stop_ = false;
        failures_.assign(threads, std::nullopt);
        if (cursors_.size() < threads) cursors_ = std::vector<std::atomic<std::size_t>>(threads);
        for (std::atomic<std::size_t>& cursor : cursors_)
            cursor.store(0, std::memory_order_relaxed);
        round_open_ = true;
        ++round_;
    }
    if (threads > 1) wake_.notify_all();
    run_share(0);
    // Every task is taken; only the threads that took one may still be running it.
    std::unique_lock held(mutex_);
    round_open_ = false;
    done_.wait(held, [&] { return joined_ == 0; });
    task_ = nullptr;
    for (std::optional<Failure>& failure : failures_)
        if (failure.has_value()) return *failure;
    return {};
}

Status ReaderPool::read_alone(const std::function<Status(sqlite::Connection&)>& read) {
    std::lock_guard one_read(alone_mutex_);
    if (!alone_.has_value()) {
        TEROA_TRY(sqlite::Connection reader, open_reader(db_path_));
        alone_.emplace(std::move(reader));
    }
    return read(*alone_);
}

Result<std::int64_t> data_version(sqlite::Connection& db) {
    TEROA_TRY(sqlite::Statement query, db.prepare("PRAGMA data_version"));
    TEROA_TRY(const bool found, query.step());
    if (!found) return fail("PRAGMA data_version gave no row");
    return query.integer(0);
}

}  // namespace teroa::store
