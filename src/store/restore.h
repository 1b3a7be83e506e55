#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"
#include "store/restore_request.h"

// Restoring a backup in two halves: the command writes a request, the next start carries it out
// before the database is opened.
namespace teroa::store {

struct LocalBackupRestoreInput {
    std::string backup_id;

    static constexpr std::string_view record_name = "LocalBackupRestoreInput";
    static constexpr auto fields() {
        return std::tuple{record::field("backupId", &LocalBackupRestoreInput::backup_id)};
    }
};

struct LocalSqliteRestoreResult {
    std::string backup_id;
    bool requires_restart = true;
    std::string restored_at;

    static constexpr std::string_view record_name = "LocalSqliteRestoreResult";
    static constexpr auto fields() {
        using R = LocalSqliteRestoreResult;
        return std::tuple{record::field("backupId", &R::backup_id),
                          record::field("requiresRestart", &R::requires_restart),
                          record::field("restoredAt", &R::restored_at)};
    }
};

// The file exists and SQLite's quick check of it answers "ok".
Status validate_sqlite_backup(const std::filesystem::path& path);

// Looks the backup up, checks it and writes the request file beside the database (through a
// temporary file and a rename, so a request is whole or absent). The open database is untouched.
// The shared connection is held to read the manifest and to write the request, not while the
// backup is checked.
Result<LocalSqliteRestoreResult> restore_local_sqlite_backup(
    const Result<std::filesystem::path>& app_data_dir, LocalDbState& db,
    const LocalBackupRestoreInput& input);

// Keeps the database as it is now as "backups/teroa-local-pre-restore-{ms}-{filtered id}.sqlite3".
// The write-ahead log is checkpointed into the file first, so the copy holds every committed
// write; a log that the checkpoint could not empty is copied beside the safety copy instead.
Status copy_pre_restore_safety_backup(const std::filesystem::path& db_path,
                                      const std::filesystem::path& db_folder, std::string_view backup_id);

// Deletes the "-wal" and "-shm" files. Only "not found" is ignored: a surviving log would be
// replayed onto the restored file.
Status remove_wal_and_shm_files(const std::filesystem::path& db_path);

// Names the steps of the start-up phase for a test observer, before each runs.
using RestorePhaseObserver = std::function<void(std::string_view step)>;

// The start-up phase: carries out a pending request, if any. Any failure ends the phase before
// the database is replaced, or after it is already in place, and leaves the request for the next
// start. At every moment the database path holds either the old or the restored database.
Status apply_pending_sqlite_restore(const std::filesystem::path& db_path,
                                    const RestorePhaseObserver& observe = {});

}  // namespace teroa::store
