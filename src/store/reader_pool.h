#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/result.h"
#include "store/sqlite.h"

// Connections to the database file beside the shared one, for a read that is split across
// threads. They only read (query_only), and they read what is committed. A caller that needs them
// to see exactly what the shared connection sees holds its lock, with no transaction open, for as
// long as they read, so that the program's commands commit nothing meanwhile; and since a folder
// watcher writes on a connection of its own, it compares the shared connection's data_version
// before and after. Or it lets the lock go once it has seen no transaction open and compares a
// reader's data_version instead, which every commit moves.
namespace teroa::store {

class ReaderPool {
public:
    using Task = std::function<Status(std::size_t, sqlite::Connection&)>;

    explicit ReaderPool(std::filesystem::path db_path) : db_path_(std::move(db_path)) {}
    // Ends the pool's threads.
    ~ReaderPool();
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    // Runs task(i, reader) for every i below `count` on up to `threads` threads: the calling one
    // and threads of the pool's own, started when first needed and kept (waking one costs less
    // than starting one). Thread t takes t, t + threads, t + 2 * threads, ..., on the t-th reader:
    // a reader maps the file on its own, and the pages it touched before cost no fault. A thread
    // that has run out takes the tasks of another not yet taken, on its own reader, and the run
    // ends once every task is done, without waiting for threads that have not come to it.
    // Once a task fails no further task starts; the failure returned is the lowest thread's.
    // Fails before any task when a reader cannot be opened or the database file is not there
    // (nothing is created). One run at a time; a second caller waits.
    Status run(std::size_t count, std::size_t threads, const Task& task);

    // Runs read(reader) on a reader of its own, apart from those of run(), so that `read` may
    // split its work with run() meanwhile. It sees what is committed, as they do. One such read at
    // a time; a second caller waits. Fails before `read` as run() does when it cannot be opened.
    Status read_alone(const std::function<Status(sqlite::Connection&)>& read);

private:
    void work(std::size_t slot);
    void run_share(std::size_t slot);

    std::filesystem::path db_path_;
    std::mutex run_mutex_;  // held for a whole run
    std::vector<sqlite::Connection> readers_;
    std::mutex alone_mutex_;  // held for a whole read_alone
    std::optional<sqlite::Connection> alone_;

    std::mutex mutex_;  // what follows, between the caller and the threads
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;  // thread k serves slot k + 1
    bool stopping_ = false;
    std::uint64_t round_ = 0;
    bool round_open_ = false;                        // the caller has not yet taken the round's last task
    std::size_t joined_ = 0;                         // pool threads running the current round's tasks
    std::vector<std::atomic<std::size_t>> cursors_;  // per thread: its own tasks taken so far
    const Task* task_ = nullptr;
    std::size_t count_ = 0;
    std::size_t stride_ = 1;
    bool stop_ = false;
    std::vector<std::optional<Failure>> failures_;
};

// PRAGMA data_version of `db`: it changes when another connection commits.
Result<std::int64_t> data_version(sqlite::Connection& db);

}  // namespace teroa::store
