#include "store/reader_pool.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "store/local_db.h"

namespace teroa::store {

ReaderPool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), connection_(std::move(other.connection_)) {}

ReaderPool::Lease::~Lease() {
    if (pool_ == nullptr || connection_.handle() == nullptr) return;
    // A connection whose use ended inside a transaction would read an old snapshot next time.
    if (connection_.in_transaction()) return;
    if (Result<Guarded<std::vector<sqlite::Connection>>::Lock> idle = pool_->idle_.lock(); idle.ok())
        (*idle)->push_back(std::move(connection_));
}

Result<ReaderPool::Lease> ReaderPool::borrow() {
    {
        TEROA_TRY(Guarded<std::vector<sqlite::Connection>>::Lock idle, idle_.lock());
        if (!idle->empty()) {
            sqlite::Connection connection = std::move(idle->back());
            idle->pop_back();
            return Lease(this, std::move(connection));
        }
    }
    struct stat info {};
    if (db_path_.empty() || ::stat(db_path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail("no database file to read beside the shared connection");
    TEROA_TRY(sqlite::Connection connection, open_connection(db_path_));
    TEROA_CHECK(connection.execute_batch("PRAGMA query_only = 1"));
    // The same mapping as the shared connection's: these readers read whole texts too.
    (void)connection.execute_batch("PRAGMA mmap_size = 68719476736");
    return Lease(this, std::move(connection));
}

Status for_each_on_readers(ReaderPool& pool, std::size_t count, std::size_t threads,
                           const std::function<Status(std::size_t, sqlite::Connection&)>& task) {
    threads = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(count, 1));
    // Thread t runs tasks t, t + threads, ... on the t-th reader borrowed. The readers go back in
    // the reverse order, so the next call hands each thread the same reader again: a reader maps
    // the file on its own, and the pages it has touched cost no fault the next time.
    std::vector<ReaderPool::Lease> readers;
    readers.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) {
        TEROA_TRY(ReaderPool::Lease reader, pool.borrow());
        readers.push_back(std::move(reader));
    }
    std::atomic<bool> stop{false};
    std::vector<std::optional<Failure>> failures(threads);
    const auto work = [&](std::size_t t) {
        for (std::size_t i = t; i < count && !stop.load(); i += threads) {
            if (Status done = task(i, *readers[t]); !done.ok()) {
                failures[t] = done.failure();
                stop = true;
                return;
            }
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    std::size_t started = 1;
    try {
        for (; started < threads; ++started)
            helpers.emplace_back(work, started);
    } catch (const std::system_error&) {
        // No thread to be had: the calling one does the shares of those that did not start.
    }
    work(0);
    for (std::size_t t = started; t < threads; ++t)
        work(t);
    for (std::thread& helper : helpers)
        helper.join();
    while (!readers.empty())
        readers.pop_back();
    for (std::optional<Failure>& failure : failures)
        if (failure.has_value()) return *failure;
    return {};
}

}  // namespace teroa::store
