#pragma once

#include <filesystem>
#include <string_view>

#include "core/guarded.h"
#include "core/result.h"
#include "platform/os/data_protection.h"
#include "store/log_copier.h"
#include "store/reader_pool.h"
#include "store/sqlite.h"

// The database file of the local store, how every connection to it is opened, and the one shared
// connection of the program.
namespace teroa::store {

inline constexpr std::string_view local_db_file_name = "teroa-local.sqlite3";
inline constexpr std::string_view db_lock_failed = "db lock failed";

// Creates the per-user data folder (with missing parents) and returns the database file's path in
// it. `app_data_dir` is the framework's answer for the data folder, or its failure.
Result<std::filesystem::path> resolve_local_db_path(const Result<std::filesystem::path>& app_data_dir);

// A connection with the program's settings (open flags, extended codes, busy timeout) and nothing
// more: used for files that are not the live database, such as a backup under test.
Result<sqlite::Connection> open_connection(const std::filesystem::path& path);

// A connection to the database file itself: the settings, then WAL journal mode and foreign keys,
// whose results are ignored.
Result<sqlite::Connection> open_local_db_connection(const std::filesystem::path& path);

// The shared connection behind its mutex, with what the store's commands need besides it: the
// database path (backups and restores work beside it) and the protection of the session mirror,
// which runs outside the lock.
class LocalDbState {
public:
    using Lock = Guarded<sqlite::Connection>::Lock;

    // `log_copy`, when given, stands for the log copier's copy (tests).
    LocalDbState(sqlite::Connection connection, std::filesystem::path db_path,
                 platform::DataProtection protection, LogCopier::Copy log_copy = {})
        : connection_(std::string(db_lock_failed), std::move(connection)),
          db_path_(std::move(db_path)),
          protection_(std::move(protection)),
          readers_(db_path_),
          log_copier_(db_path_, std::move(log_copy)) {}

    // Fails with "db lock failed" once a holder has ended abnormally.
    Result<Lock> lock() { return connection_.lock(); }

    const std::filesystem::path& db_path() const { return db_path_; }
    // Connections that read beside the shared one (see ReaderPool).
    ReaderPool& readers() { return readers_; }
    // Copies the log back for writers that leave it to another connection (see LogCopier).
    LogCopier& log_copier() { return log_copier_; }
    const platform::DataProtection& protection() const { return protection_; }

    void poison_for_test() { connection_.poison_for_test(); }

private:
    Guarded<sqlite::Connection> connection_;
    std::filesystem::path db_path_;
    platform::DataProtection protection_;
    ReaderPool readers_;
    LogCopier log_copier_;
};

}  // namespace teroa::store
