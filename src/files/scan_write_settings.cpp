#include "files/scan_write_settings.h"

#include <string>
#include <utility>

namespace teroa::files {

namespace {

std::optional<std::int64_t> pragma_value(sqlite::Connection& db, const std::string& name) {
    Result<sqlite::Statement> query = db.prepare("PRAGMA " + name);
    if (!query.ok()) return std::nullopt;
    Result<bool> found = query->step();
    if (!found.ok() || !*found) return std::nullopt;
    Result<std::int64_t> value = query->integer(0);
    if (!value.ok()) return std::nullopt;
    return *value;
}

// Sets a pragma and returns its old value, or nothing when it could not be read or set.
std::optional<std::int64_t> replace_pragma(sqlite::Connection& db, const std::string& name,
                                           std::int64_t value) {
    const std::optional<std::int64_t> old = pragma_value(db, name);
    if (!old.has_value()) return std::nullopt;
    if (!db.execute_batch("PRAGMA " + name + " = " + std::to_string(value)).ok()) return std::nullopt;
    return old;
}

void restore_pragma(sqlite::Connection& db, const std::string& name,
                    const std::optional<std::int64_t>& value) {
    if (value.has_value()) (void)db.execute_batch("PRAGMA " + name + " = " + std::to_string(*value));
}

constexpr std::int64_t synchronous_normal = 1;
constexpr std::int64_t scan_cache_kib = -65536;  // negative: KiB, here 64 MiB

}  // namespace

ScanWriteSettings::ScanWriteSettings(store::LocalDbState& state) : state_(state) {
    Result<sqlite::Connection> side = store::open_connection(state.db_path());
    Result<store::LocalDbState::Lock> lock = state.lock();
    if (!lock.ok()) return;
    sqlite::Connection& db = **lock;
    restore_synchronous_ = replace_pragma(db, "synchronous", synchronous_normal);
    restore_cache_size_ = replace_pragma(db, "cache_size", scan_cache_kib);
    if (!side.ok()) return;
    const std::optional<std::int64_t> pages = pragma_value(db, "wal_autocheckpoint");
    if (!pages.has_value() || *pages <= 0) return;
    restore_pages_ = replace_pragma(db, "wal_autocheckpoint", 0);
    if (!restore_pages_.has_value()) return;
    thread_ =
        std::thread([this, connection = std::move(side).value()]() mutable { run(std::move(connection)); });
}

ScanWriteSettings::~ScanWriteSettings() {
    if (thread_.joinable()) {
        {
            std::lock_guard held(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Result<store::LocalDbState::Lock> lock = state_.lock();
    if (!lock.ok()) return;
    restore_pragma(**lock, "wal_autocheckpoint", restore_pages_);
    restore_pragma(**lock, "synchronous", restore_synchronous_);
    restore_pragma(**lock, "cache_size", restore_cache_size_);
}

void ScanWriteSettings::committed() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard held(mutex_);
        pending_ = true;
    }
    wake_.notify_all();
}

void ScanWriteSettings::run(sqlite::Connection connection) {
    for (;;) {
        {
            std::unique_lock held(mutex_);
            wake_.wait(held, [this] { return pending_ || stopping_; });
            if (stopping_) return;
            pending_ = false;
        }
        // Copies what it can without waiting for readers or the writer; a later round does the rest.
        (void)connection.execute_batch("PRAGMA wal_checkpoint(PASSIVE)");
    }
}

}  // namespace teroa::files
