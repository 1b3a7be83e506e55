#include "files/scan_write_settings.h"

#include <map>
#include <mutex>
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

namespace {

// The settings as they were before the first of the scans running on one database changed them;
// the last of those scans to end puts them back.
struct SavedSettings {
    int scans = 0;
    std::optional<std::int64_t> checkpoint_pages;
    std::optional<std::int64_t> synchronous;
    std::optional<std::int64_t> cache_size;
};

std::mutex saved_settings_mutex;
std::map<std::string, SavedSettings>& saved_settings() {
    static std::map<std::string, SavedSettings> saved;
    return saved;
}

}  // namespace

ScanWriteSettings::ScanWriteSettings(store::LocalDbState& state) : state_(state) {
    std::lock_guard registry(saved_settings_mutex);
    SavedSettings& saved = saved_settings()[state.db_path().string()];
    if (saved.scans == 0) {
        Result<store::LocalDbState::Lock> lock = state.lock();
        if (!lock.ok()) {
            saved_settings().erase(state.db_path().string());
            return;
        }
        sqlite::Connection& db = **lock;
        saved.synchronous = replace_pragma(db, "synchronous", synchronous_normal);
        saved.cache_size = replace_pragma(db, "cache_size", scan_cache_kib);
        const std::optional<std::int64_t> pages = pragma_value(db, "wal_autocheckpoint");
        if (pages.has_value() && *pages > 0)
            saved.checkpoint_pages = replace_pragma(db, "wal_autocheckpoint", 0);
    }
    ++saved.scans;
    joined_ = true;
    if (!saved.checkpoint_pages.has_value()) return;
    // Without a connection of its own nobody copies the log back until the scan ends.
    Result<sqlite::Connection> side = store::open_connection(state.db_path());
    if (!side.ok()) return;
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
    if (!joined_) return;
    std::lock_guard registry(saved_settings_mutex);
    const std::string key = state_.db_path().string();
    SavedSettings& saved = saved_settings()[key];
    if (--saved.scans > 0) return;
    Result<store::LocalDbState::Lock> lock = state_.lock();
    if (lock.ok()) {
        restore_pragma(**lock, "wal_autocheckpoint", saved.checkpoint_pages);
        restore_pragma(**lock, "synchronous", saved.synchronous);
        restore_pragma(**lock, "cache_size", saved.cache_size);
    }
    saved_settings().erase(key);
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
