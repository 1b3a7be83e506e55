#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// Backups of the database in the "backups" folder, each listed in local_backup_manifest.
namespace teroa::store {

inline constexpr std::string_view backups_folder_name = "backups";

struct LocalSqliteBackupRecord {
    std::string backup_id;
    std::string created_at;
    std::string file_name;
    std::int64_t size_bytes = 0;

    static constexpr std::string_view record_name = "LocalSqliteBackupRecord";
    static constexpr auto fields() {
        using R = LocalSqliteBackupRecord;
        return std::tuple{
            record::field("backupId", &R::backup_id), record::field("createdAt", &R::created_at),
            record::field("fileName", &R::file_name), record::field("sizeBytes", &R::size_bytes)};
    }
};

struct LocalSqliteBackupList {
    std::vector<LocalSqliteBackupRecord> backups;
    std::optional<std::string> latest_backup_id;
    std::string read_at;

    static constexpr std::string_view record_name = "LocalSqliteBackupList";
    static constexpr auto fields() {
        using R = LocalSqliteBackupList;
        return std::tuple{record::field("backups", &R::backups),
                          record::field("latestBackupId", &R::latest_backup_id),
                          record::field("readAt", &R::read_at)};
    }
};

// A path as the text that SQLite and the manifest see: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Copies the database with VACUUM INTO under the lock and lists the copy in the manifest.
// `app_data_dir` is the framework's answer for the data folder, or its failure.
Result<LocalSqliteBackupRecord> backup_local_sqlite(const Result<std::filesystem::path>& app_data_dir,
                                                    LocalDbState& db);
// The newest 20 backups, newest first.
Result<LocalSqliteBackupList> list_local_sqlite_backups(LocalDbState& db);

// Reads one row of (id, file_name, size_bytes, created_at); a negative size reads as 0.
Result<LocalSqliteBackupRecord> map_backup_manifest_row(const sqlite::Statement& row);
Result<std::vector<LocalSqliteBackupRecord>> collect_backup_manifest_rows(sqlite::Connection& connection);

}  // namespace teroa::store
