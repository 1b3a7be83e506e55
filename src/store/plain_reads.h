#pragma once

#include <cstdint>

#include "store/sqlite.h"

namespace teroa::store {

// Turns a connection's mapping of the database file off for the object's life and back on after.
//
// While another connection writes (a scan, a folder watcher), each of its commits makes SQLite
// drop this connection's mapping at its next read, and every page a statement then touches
// faults in again, behind the mapping changes of the writers' own connections in this process:
// late in a first scan of 2,000 files a count of a few hundred pages took 20-100 ms that way.
// With plain reads those pages come in about a millisecond. The mapping is made again by the
// next statement that reads through it. Created and ended with no statement of the connection
// running.
class PlainReads {
public:
    explicit PlainReads(sqlite::Connection& db);
    ~PlainReads();
    PlainReads(const PlainReads&) = delete;
    PlainReads& operator=(const PlainReads&) = delete;

private:
    sqlite::Connection& db_;
    std::int64_t mapped_bytes_ = 0;  // the size put back; 0 when nothing was turned off
};

}  // namespace teroa::store
