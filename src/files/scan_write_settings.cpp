#include "files/scan_write_settings.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

// A full-text table's write settings: the stored value, or the module's default when none is.
struct FullTextWriteSettings {
    std::int64_t automerge = 4;
    std::int64_t crisismerge = 16;
    std::int64_t hashsize = 1 << 20;  // bytes of pending terms written out as one segment
};

std::optional<FullTextWriteSettings> full_text_write_settings(sqlite::Connection& db,
                                                              const std::string& table) {
    Result<sqlite::Statement> query = db.prepare("SELECT k, v FROM " + table + "_config");
    if (!query.ok()) return std::nullopt;
    FullTextWriteSettings settings;
    for (;;) {
        const Result<bool> found = query->step();
        if (!found.ok()) return std::nullopt;
        if (!*found) return settings;
        const Result<std::string> key = query->text(0);
        const Result<std::int64_t> value = query->integer(1);
        if (!key.ok() || !value.ok()) continue;
        if (*key == "automerge") settings.automerge = *value;
        if (*key == "crisismerge") settings.crisismerge = *value;
        if (*key == "hashsize") settings.hashsize = *value;
    }
}

Status set_full_text_write_settings(sqlite::Connection& db, const std::string& table,
                                    const FullTextWriteSettings& settings) {
    const std::string insert = "INSERT INTO " + table + "(" + table + ", rank) VALUES(?1, ?2)";
    return sqlite::in_transaction(db, [&]() -> Status {
        TEROA_CHECK(db.execute(insert, std::string("automerge"), settings.automerge));
        TEROA_CHECK(db.execute(insert, std::string("crisismerge"), settings.crisismerge));
        return db.execute(insert, std::string("hashsize"), settings.hashsize);
    });
}

// The full-text tables a scan fills. Their pending terms are written out as a new segment when
// they pass the hash size and at each commit; segments are then merged, which writes their terms
// again. During a scan each table's pending terms may grow to 32 MiB (instead of 1), so that a
// transaction of the scan makes a few large segments, and segments merge 64 at a time (instead
// of 4 or 16): a first scan of 2,000 documents then made 12 segments, merged none, and wrote 2.0
// times the database's size (2.6 with 4 MiB, 2.8 with 1). 8 MiB scanned as fast, but with four
// times the segments merges start sooner in a larger folder. The usual settings come back at the
// scan's end.
const std::vector<std::string>& scanned_tables() {
    static const std::vector<std::string> tables = {"local_file_fts", "local_file_search_grams"};
    return tables;
}
constexpr FullTextWriteSettings scan_full_text_settings{64, 128, 32 << 20};

constexpr std::int64_t synchronous_normal = 1;
constexpr std::int64_t scan_cache_kib = -65536;  // negative: KiB, here 64 MiB

}  // namespace

Result<sqlite::Connection> open_scan_connection(const std::filesystem::path& db_path) {
    TEROA_TRY(sqlite::Connection db, store::open_local_db_connection(db_path));
    TEROA_CHECK(db.execute_batch("PRAGMA synchronous = " + std::to_string(synchronous_normal) +
                                 "; PRAGMA cache_size = " + std::to_string(scan_cache_kib) +
                                 "; PRAGMA wal_autocheckpoint = 0"));
    return db;
}

namespace {

// The settings as they were before the first of the scans running on one database changed them;
// the last of those scans to end puts them back.
struct SavedSettings {
    int scans = 0;
    std::optional<std::int64_t> checkpoint_pages;
    std::map<std::string, FullTextWriteSettings> full_text;
};

std::mutex saved_settings_mutex;
std::map<std::string, SavedSettings>& saved_settings() {
    static std::map<std::string, SavedSettings> saved;
    return saved;
}

}  // namespace

ScanWriteSettings::ScanWriteSettings(store::LocalDbState& state, std::int64_t log_frames_before_wait)
    : state_(state), log_frames_before_wait_(log_frames_before_wait) {
    std::lock_guard registry(saved_settings_mutex);
    SavedSettings& saved = saved_settings()[state.db_path().string()];
    if (saved.scans == 0) {
        Result<store::LocalDbState::Lock> lock = state.lock();
        if (!lock.ok()) {
            saved_settings().erase(state.db_path().string());
            return;
        }
        sqlite::Connection& db = **lock;
        const std::optional<std::int64_t> pages = pragma_value(db, "wal_autocheckpoint");
        if (pages.has_value() && *pages > 0)
            saved.checkpoint_pages = replace_pragma(db, "wal_autocheckpoint", 0);
        for (const std::string& table : scanned_tables()) {
            const std::optional<FullTextWriteSettings> old = full_text_write_settings(db, table);
            if (old.has_value() && set_full_text_write_settings(db, table, scan_full_text_settings).ok())
                saved.full_text.emplace(table, *old);
        }
    }
    ++saved.scans;
    joined_ = true;
    // Without a copier nobody copies the log back until the scan ends.
    copied_aside_ = saved.checkpoint_pages.has_value() && state.log_copier().start();
}

ScanWriteSettings::~ScanWriteSettings() {
    if (writer_ != nullptr) writer_->report_log_frames(nullptr);
    if (!joined_) return;
    std::lock_guard registry(saved_settings_mutex);
    const std::string key = state_.db_path().string();
    SavedSettings& saved = saved_settings()[key];
    if (--saved.scans > 0) return;
    Result<store::LocalDbState::Lock> lock = state_.lock();
    if (lock.ok()) {
        restore_pragma(**lock, "wal_autocheckpoint", saved.checkpoint_pages);
        for (const auto& [table, settings] : saved.full_text)
            (void)set_full_text_write_settings(**lock, table, settings);
    }
    saved_settings().erase(key);
}

void ScanWriteSettings::watch_commits_of(sqlite::Connection& writer) {
    if (!copied_aside_) return;  // the log is copied at the commits' end, as usual
    writer_ = &writer;
    writer.report_log_frames(&committed_frames_);
}

void ScanWriteSettings::committed(bool more_follow) {
    if (!copied_aside_) return;
    const std::optional<std::uint64_t> round = state_.log_copier().ask();
    if (!round.has_value() || !more_follow) return;
    // The last copy's count is stale once the log has started over, or when the copy fell behind.
    const std::int64_t frames = writer_ != nullptr ? committed_frames_.load(std::memory_order_relaxed)
                                                   : state_.log_copier().frames_after_last_copy();
    if (frames < log_frames_before_wait_) return;
    state_.log_copier().wait_for(*round);
}

}  // namespace teroa::files
