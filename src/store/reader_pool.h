#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/guarded.h"
#include "core/result.h"
#include "store/sqlite.h"

// Connections to the database file beside the shared one, for a read that is split across
// threads. They only read (query_only), and they read what is committed: a caller that needs
// them to see exactly what the shared connection sees holds its lock, with no transaction open,
// for as long as they read, so that nothing commits meanwhile.
namespace teroa::store {

class ReaderPool {
public:
    explicit ReaderPool(std::filesystem::path db_path)
        : db_path_(std::move(db_path)), idle_("reader pool failed") {}
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    // A connection of the pool while the lease lives; an idle one, or a new one when none is.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        sqlite::Connection& operator*() { return connection_; }
        sqlite::Connection* operator->() { return &connection_; }

    private:
        friend class ReaderPool;
        Lease(ReaderPool* pool, sqlite::Connection connection)
            : pool_(pool), connection_(std::move(connection)) {}
        ReaderPool* pool_;
        sqlite::Connection connection_;
    };
    // Fails when the database file is not there (nothing is created) or cannot be opened.
    Result<Lease> borrow();

private:
    std::filesystem::path db_path_;
    Guarded<std::vector<sqlite::Connection>> idle_;
};

// Runs task(i, reader) for every i below `count` on up to `threads` threads (the calling one
// among them): thread t takes t, t + threads, t + 2 * threads, ... on a reader of its own.
// Once a task fails no further task starts; the failure returned is the first thread's that had
// one.
Status for_each_on_readers(ReaderPool& pool, std::size_t count, std::size_t threads,
                           const std::function<Status(std::size_t, sqlite::Connection&)>& task);

}  // namespace teroa::store
