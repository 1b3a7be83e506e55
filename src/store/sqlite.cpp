/*
 * Carries SQL to SQLite's C interface and turns its result codes into Status and Result values. A
 * Connection prepares Statements; each is bound, stepped and read, and its destructor finalizes
 * it. A Statement keeps the database pointer beside its own because SQLite stores error texts on
 * the connection. Such a text describes the latest call there, so a failing method fetches it
 * before calling anything else. The connections share one count of lock waits, which the busy
 * handler raises.
 */
#include "store/sqlite.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/unicode.h"

namespace teroa::sqlite {

namespace {

// Relaxed order is enough: readers only compare the count, and no other data is published through
// it.
std::atomic<std::uint64_t> lock_wait_count{0};

// SQLite's own wait sleeps up to 100 ms at a time; steps of a millisecond take the lock as soon as
// a long writer lets it go, before that writer can begin again.
int wait_for_lock(void*, int attempts) {
    // SQLite runs the handler on the thread that made the blocked call and counts `attempts` from
    // 0 for each new wait, so one start time per thread serves every connection.
    thread_local std::chrono::steady_clock::time_point first_attempt;
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0) first_attempt = now;
    lock_wait_count.fetch_add(1, std::memory_order_relaxed);
    // Returning 0 makes SQLite give up with a busy error. The clock decides, not the number of
    // attempts, since a sleep may overrun: at 2 ms each, about 2500 attempts still end near 5000
    // ms.
    if (now - first_attempt >= std::chrono::milliseconds(busy_timeout_ms)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

}  // namespace

std::uint64_t lock_waits() { return lock_wait_count.load(std::memory_order_relaxed); }

Statement::~Statement() {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

Failure Statement::error() const { return fail(sqlite3_errmsg(db_)); }

Status Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return error();
    return {};
}

Status Statement::bind(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) return error();
    return {};
}

Status Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so `text` may view a
    // temporary.
    if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK)
        return error();
    return {};
}

Status Statement::bind(int index, std::nullptr_t) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return error();
    return {};
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return error();
}

// Stepping on to SQLITE_DONE matters even when rows come back, because a statement left on a row
// is still active.
Status Statement::run() {
    for (;;) {
        TEROA_TRY(const bool row, step());
        if (!row) return {};
    }
}

// After a failed step sqlite3_reset returns that step's error again, so a failure here may be the
// earlier one. Bound values survive a reset.
Status Statement::reset() {
    if (sqlite3_reset(stmt_) != SQLITE_OK) return error();
    return {};
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    return name != nullptr ? name : "";
}

std::string Statement::column_type_name(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_TEXT:
            return "Text";
        case SQLITE_BLOB:
            return "Blob";
        default:
            return "Null";
    }
}

bool Statement::column_is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

Failure Statement::invalid_column_type(int index) const {
    return fail("Invalid column type " + column_type_name(index) + " at index: " + std::to_string(index) +
                ", name: " + column_name(index));
}

Result<std::string> Statement::text(int index) const {
    if (index < 0 || index >= column_count()) return fail("Invalid column index: " + std::to_string(index));
    // The type must be read before sqlite3_column_text, which would convert a number to text and
    // leave the type undefined.
    if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) return invalid_column_type(index);
    // The pointer lasts only until the next step, reset or conversion, hence the copy. The byte
    // count is asked for after the text, the order SQLite prescribes, and it keeps embedded NULs.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    std::string value(bytes != nullptr ? bytes : "",
                      static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
    // SQLite does not check that stored text is valid UTF-8, so a bad value is caught here.
    if (auto bad = unicode::utf8_error(value))
        return fail("Conversion error from type Text at index: " + std::to_string(index) + ", " + *bad);
    return value;
}

Result<std::optional<std::string>> Statement::optional_text(int index) const {
    // An index out of range skips this test and gets its error from text().
    if (index >= 0 && index < column_count() && column_is_null(index)) return std::optional<std::string>{};
    TEROA_TRY(std::string value, text(index));
    return std::optional<std::string>{std::move(value)};
}

Result<std::int64_t> Statement::integer(int index) const {
    if (index < 0 || index >= column_count()) return fail("Invalid column index: " + std::to_string(index));
    if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) return invalid_column_type(index);
    return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::optional<std::int64_t>> Statement::optional_integer(int index) const {
    if (index >= 0 && index < column_count() && column_is_null(index)) return std::optional<std::int64_t>{};
    TEROA_TRY(std::int64_t value, integer(index));
    return std::optional<std::int64_t>{value};
}

Result<double> Statement::real(int index) const {
    if (index < 0 || index >= column_count()) return fail("Invalid column index: " + std::to_string(index));
    const int type = sqlite3_column_type(stmt_, index);
    // An integer widens to a real without loss of meaning; the other way round is refused.
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return invalid_column_type(index);
    return sqlite3_column_double(stmt_, index);
}

Result<Connection> Connection::open(const std::string& path) {
    // c_str() would end at the NUL, so a path of "a", NUL, "b" would open the file "a".
    if (path.find('\0') != std::string::npos)
        return fail("unable to open database file: path holds a NUL character");
    if (!unicode::is_valid_utf8(path)) return fail("unable to open database file: path is not valid UTF-8");
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, open_flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it holds the message and
        // must still be closed, after the text is copied. The handle is null only when it could
        // not be allocated, and closing null does nothing.
        std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return fail(std::move(text));
    }
    // From here the object owns the handle, so the early return below closes it.
    Connection connection(db);
    sqlite3_extended_result_codes(db, 1);
    if (sqlite3_busy_handler(db, wait_for_lock, nullptr) != SQLITE_OK) return fail(connection.error_text());
    return connection;
}

Connection& Connection::operator=(Connection&& other) noexcept {
    // Without this test a self-assignment would close the handle it is meant to keep.
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
    if (db_ != nullptr) {
        // Statements never outlive their use, so nothing holds the connection open.
        sqlite3_close_v2(db_);
        // Clearing the pointer lets the destructor run after an explicit close().
        db_ = nullptr;
    }
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    // The length is passed, so `sql` needs no ending NUL. Only the first statement is compiled;
    // scripts belong in execute_batch.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return fail(error_text());
    }
    // Empty text or a lone comment compiles without error to a null statement.
    if (stmt == nullptr) return fail("not an SQL statement");
    return Statement(db_, stmt);
}

Status Connection::execute_batch(const std::string& sql) {
    char* message = nullptr;
    // Statements that ran before the failing one keep their effect unless the caller has a
    // transaction open and rolls it back.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : error_text();
        sqlite3_free(message);
        return fail(std::move(text));
    }
    return {};
}

// Asking SQLite beats keeping a flag, as some errors make it roll back by itself.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

void Connection::report_log_frames(std::atomic<std::int64_t>* frames) {
    if (frames == nullptr) {
        // A connection has one such hook, and SQLite's automatic checkpoint uses it too, so
        // clearing it does not bring that checkpoint back.
        sqlite3_wal_hook(db_, nullptr, nullptr);
        return;
    }
    sqlite3_wal_hook(
        db_,
        [](void* into, sqlite3*, const char*, int in_log) {
            static_cast<std::atomic<std::int64_t>*>(into)->store(in_log, std::memory_order_relaxed);
            // Any other code would surface as an error from the statement whose commit had already
            // succeeded.
            return SQLITE_OK;
        },
        frames);
}

int Connection::like_pattern_limit() const {
    // A limit of -1 reads the current value without changing it.
    return sqlite3_limit(db_, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
}

std::string Connection::error_text() const {
    return db_ != nullptr ? sqlite3_errmsg(db_) : "connection is closed";
}

}  // namespace teroa::sqlite
