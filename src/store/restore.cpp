#include "store/restore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/io_error.h"
#include "core/private_files.h"
#include "core/time.h"
#include "core/unicode.h"
#include "store/backups.h"
#include "store/file_ops.h"

namespace teroa::store {
namespace {

bool metadata_readable(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    return path_text(path) + std::string(suffix);
}

std::string filter_backup_id(std::string_view backup_id) {
    std::string out;
    for (char c : backup_id) {
        if (c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            out.push_back(c);
    }
    return out;
}

// Moves everything committed in the log into the database file. The connection closes at the
// end, which removes the emptied log.
Status checkpoint_database(const std::filesystem::path& db_path) {
    TEROA_TRY(sqlite::Connection connection, open_connection(db_path));
    TEROA_TRY(sqlite::Statement query, connection.prepare("PRAGMA wal_checkpoint(TRUNCATE)"));
    TEROA_TRY(const bool row, query.step());
    if (!row) return fail("the checkpoint returned no row");
    TEROA_TRY(const std::int64_t busy, query.integer(0));
    if (busy != 0) return fail("the database is busy");
    return {};
}

}  // namespace

Status validate_sqlite_backup(const std::filesystem::path& path) {
    if (!metadata_readable(path)) return fail("backup file not found: " + path_text(path));
    Result<sqlite::Connection> connection = open_connection(path);
    if (!connection.ok()) return fail("backup open failed: " + connection.error());
    Result<sqlite::Statement> query = connection->prepare("PRAGMA quick_check");
    if (!query.ok()) return fail("backup quick_check failed: " + query.error());
    Result<bool> row = query->step();
    if (!row.ok()) return fail("backup quick_check failed: " + row.error());
    if (!*row) return fail("backup quick_check failed: Query returned no rows");
    Result<std::string> verdict = query->text(0);
    if (!verdict.ok()) return fail("backup quick_check failed: " + verdict.error());
    if (*verdict != "ok") return fail("backup quick_check failed: " + *verdict);
    return {};
}

Result<LocalSqliteRestoreResult> restore_local_sqlite_backup(
    const Result<std::filesystem::path>& app_data_dir, LocalDbState& db,
    const LocalBackupRestoreInput& input) {
    const std::string backup_id(unicode::trim(input.backup_id));
    if (backup_id.empty()) return fail("backupId is required");
    if (!app_data_dir.ok()) return fail("app_data_dir resolve failed: " + app_data_dir.error());

    std::string requested_at;
    std::string backup_path;
    {
        TEROA_TRY(LocalDbState::Lock connection, db.lock());
        requested_at = now_rfc3339();
        TEROA_TRY(sqlite::Statement query,
                  connection->prepare("SELECT path FROM local_backup_manifest WHERE id = ?1"));
        TEROA_CHECK(query.bind(1, backup_id));
        TEROA_TRY(const bool row, query.step());
        if (!row) return fail("backup not found: " + backup_id);
        TEROA_TRY(backup_path, query.text(0));
    }
    // The check reads the whole backup, seconds for a large one: not while holding the connection.
    TEROA_CHECK(validate_sqlite_backup(backup_path));
    const PendingSqliteRestore request{backup_id, backup_path, requested_at};

    // The connection's lock keeps two requests from writing the same temporary file at once.
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    TEROA_CHECK(create_private_dirs(*app_data_dir));
    const std::filesystem::path request_path = *app_data_dir / std::string(restore_request_file_name);
    const std::filesystem::path temp_path = with_suffix(request_path, ".tmp");
    TEROA_CHECK(files::write_durably(temp_path, write_pending_sqlite_restore(request)));
    // rename() replaces an earlier request in one step, so there is never a moment without one.
    if (::rename(temp_path.c_str(), request_path.c_str()) != 0) return fail(io_error_text(errno));
    files::sync_folder(*app_data_dir);
    return LocalSqliteRestoreResult{backup_id, true, requested_at};
}

Status copy_pre_restore_safety_backup(const std::filesystem::path& db_path,
                                      const std::filesystem::path& db_folder, std::string_view backup_id) {
    if (!metadata_readable(db_path)) return {};
    const std::filesystem::path backups = db_folder / std::string(backups_folder_name);
    TEROA_CHECK(create_private_dirs(backups));
    const std::filesystem::path safety_copy =
        backups / ("teroa-local-pre-restore-" + std::to_string(now_unix_millis()) + "-" +
                   filter_backup_id(backup_id) + ".sqlite3");
    // After the checkpoint the log is gone or empty. A database that cannot be opened (damaged,
    // perhaps the reason for the restore) keeps its log; it then travels beside the copy, so
    // nothing committed is lost either way.
    (void)checkpoint_database(db_path);
    TEROA_CHECK(files::copy_durably(db_path, safety_copy));
    const std::filesystem::path wal = with_suffix(db_path, "-wal");
    struct stat wal_info {};
    if (::stat(wal.c_str(), &wal_info) == 0 && (wal_info.st_size > 0 || !S_ISREG(wal_info.st_mode)))
        TEROA_CHECK(files::copy_durably(wal, with_suffix(safety_copy, "-wal")));
    files::sync_folder(backups);
    return {};
}

Status remove_wal_and_shm_files(const std::filesystem::path& db_path) {
    for (std::string_view suffix : {"-wal", "-shm"})
        TEROA_CHECK(files::remove_if_present(with_suffix(db_path, suffix)));
    return {};
}

Status apply_pending_sqlite_restore(const std::filesystem::path& db_path,
                                    const RestorePhaseObserver& observe) {
    auto step = [&](std::string_view name) {
        if (observe) observe(name);
    };
    const std::filesystem::path folder = db_path.parent_path();
    if (folder.empty()) return {};
    const std::filesystem::path request_path = folder / std::string(restore_request_file_name);
    if (!metadata_readable(request_path)) return {};

    step("read request");
    TEROA_TRY(const std::string bytes, files::read_all(request_path));
    TEROA_TRY(const PendingSqliteRestore request, read_pending_sqlite_restore(bytes));
    step("validate backup");
    TEROA_CHECK(validate_sqlite_backup(request.backup_path));

    step("copy backup");
    const std::filesystem::path restore_copy = with_suffix(db_path, ".restore-tmp");
    TEROA_CHECK(files::copy_durably(request.backup_path, restore_copy));
    step("safety copy");
    TEROA_CHECK(copy_pre_restore_safety_backup(db_path, folder, request.backup_id));
    step("remove wal and shm");
    TEROA_CHECK(remove_wal_and_shm_files(db_path));
    // rename() puts the restored file in place of the old one in one step: at no moment is there
    // no database, and a crash leaves either the old or the restored one.
    step("replace database");
    if (::rename(restore_copy.c_str(), db_path.c_str()) != 0) return fail(io_error_text(errno));
    files::sync_folder(folder);
    step("remove request");
    if (::unlink(request_path.c_str()) != 0) return fail(io_error_text(errno));
    files::sync_folder(folder);
    step("done");
    return {};
}

}  // namespace teroa::store
