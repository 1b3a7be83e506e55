#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"

struct sqlite3;
struct sqlite3_stmt;

// A thin wrapper over SQLite's C interface. Values reach statements only as bound parameters;
// every failure carries SQLite's own error text unchanged. Column getters are strict: a value of
// another storage class is an error, never a silent conversion.
namespace teroa::sqlite {

class Connection;

class Statement {
public:
    Statement(Statement&& other) noexcept
        : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1, as "?1", "?2", ... in the SQL text.
    Status bind(int index, std::int64_t value);
    Status bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Status bind(int index, double value);
    Status bind(int index, std::string_view text);
    Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Status bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Status bind(int index, std::nullptr_t);
    template <class T>
    Status bind(int index, const std::optional<T>& value) {
        if (!value.has_value()) return bind(index, nullptr);
        return bind(index, *value);
    }

    template <class... P>
    Status bind_all(const P&... params) {
        int index = 0;
        Status status;
        ((status.ok() ? (status = bind(++index, params), 0) : 0), ...);
        return status;
    }

    // True when a row is ready, false when the statement has finished.
    Result<bool> step();
    // Steps to the end, ignoring any rows.
    Status run();
    Status reset();

    int column_count() const;
    std::string column_name(int index) const;
    // "Null", "Integer", "Real", "Text" or "Blob".
    std::string column_type_name(int index) const;
    bool column_is_null(int index) const;

    Result<std::string> text(int index) const;
    Result<std::optional<std::string>> optional_text(int index) const;
    Result<std::int64_t> integer(int index) const;
    Result<std::optional<std::int64_t>> optional_integer(int index) const;
    Result<double> real(int index) const;

    // For binds the wrapper does not offer (pointers passed to our own SQL functions).
    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Failure error() const;
    Failure invalid_column_type(int index) const;
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// The open flags every connection of the program uses: read-write, create, URI names, no
// per-connection mutex (the caller's lock serialises use).
inline constexpr int open_flags = 0x8046;
inline constexpr int busy_timeout_ms = 5000;

// How many times so far a connection of this process found the database locked by another and
// waited (in steps of a millisecond, up to `busy_timeout_ms`). A long write transaction reads it
// as the cue to commit: the count moves while somebody waits for it.
std::uint64_t lock_waits();

class Connection {
public:
    // Opens with `open_flags`, extended result codes on and the busy wait set (see lock_waits).
    static Result<Connection> open(const std::string& path);

    Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    ~Connection();

    Result<Statement> prepare(std::string_view sql);
    // Runs a script of statements one after the other; the first failure stops it.
    Status execute_batch(const std::string& sql);

    // Prepares, binds and runs a statement that returns no rows of interest.
    template <class... P>
    Status execute(std::string_view sql, const P&... params) {
        TEROA_TRY(Statement statement, prepare(sql));
        TEROA_CHECK(statement.bind_all(params...));
        return statement.run();
    }

    std::int64_t changes() const;
    // Whether a transaction is open (the connection is out of autocommit mode).
    bool in_transaction() const;
    std::int64_t last_insert_rowid() const;
    // The longest LIKE or GLOB pattern, in bytes, that this connection evaluates.
    int like_pattern_limit() const;
    std::string error_text() const;
    // After each of this connection's commits to a write-ahead log, stores the frames then in the
    // log into `frames`; this replaces the connection's automatic copy of the log at commits. A null
    // pointer stops it. `frames` must outlive the reports.
    void report_log_frames(std::atomic<std::int64_t>* frames);
    sqlite3* handle() const { return db_; }
    void close();

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

// Runs `work` (returning a Status or a Result) inside one transaction: committed when it succeeds,
// rolled back when it fails, so a failure leaves none of its writes behind.
template <class Work>
auto in_transaction(Connection& db, Work&& work) -> decltype(work()) {
    TEROA_CHECK(db.execute("BEGIN IMMEDIATE"));
    auto result = work();
    if (!result.ok()) {
        (void)db.execute("ROLLBACK");
        return result;
    }
    const Status committed = db.execute("COMMIT");
    if (!committed.ok()) {
        (void)db.execute("ROLLBACK");
        return committed.failure();
    }
    return result;
}

// Runs `work` so that its writes land together: in a transaction of its own when none is open, or
// else in the caller's, which rolls back when a part of it fails. No savepoint is opened: the
// full-text table writes out a new segment at every savepoint, which would multiply a bulk
// index's writes.
template <class Work>
auto atomically(Connection& db, Work&& work) -> decltype(work()) {
    if (db.in_transaction()) return work();
    return in_transaction(db, std::forward<Work>(work));
}

}  // namespace teroa::sqlite
