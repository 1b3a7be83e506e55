/*
 * Makes compact copies of the live database and keeps a manifest of them in that same database. A
 * backup runs under one lock hold: folder, copy, file permissions, size, then the manifest row.
 * Listing reads the manifest alone and does not look at the files on disk. The row helpers take a
 * connection or a statement instead of the LocalDbState, so their caller must already hold the
 * lock.
 */
#include "store/backups.h"

#include <system_error>

#include "core/ids.h"
#include "core/io_error.h"
#include "core/private_files.h"
#include "core/time.h"
#include "core/unicode.h"

namespace teroa::store {

std::string path_text(const std::filesystem::path& path) { return unicode::decode_utf8_lossy(path.string()); }

Result<LocalSqliteBackupRecord> backup_local_sqlite(const Result<std::filesystem::path>& app_data_dir,
                                                    LocalDbState& db) {
    // The folder lookup's own failure is reported here, before the lock is taken or anything is
    // written.
    if (!app_data_dir.ok()) return fail("app_data_dir resolve failed: " + app_data_dir.error());
    const std::filesystem::path folder = *app_data_dir / std::string(backups_folder_name);

    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    LocalSqliteBackupRecord record;
    record.backup_id = new_uuid_v4();
    record.created_at = now_rfc3339();

    TEROA_CHECK(create_private_dirs(folder));
    // VACUUM INTO refuses a target that already exists with content; the UUID in the name gives
    // each backup a new file.
    record.file_name = "teroa-local-" + record.backup_id + ".sqlite3";
    // Permissions, size and manifest below all use this same text, so they refer to the file that
    // SQLite wrote even if the conversion changed some bytes.
    const std::string target = path_text(folder / record.file_name);

    // The target travels as a bound value, so no character of the path can change the statement.
    TEROA_CHECK(connection->execute("VACUUM main INTO ?1", target));
    TEROA_CHECK(make_file_private(target));

    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(target, ec);
    if (ec) return fail(io_error_text(ec));
    record.size_bytes = static_cast<std::int64_t>(size);
    // The row is added after the copy, so a failed copy is never listed, and a backup does not
    // contain its own manifest row.
    TEROA_CHECK(connection->execute(
        "INSERT INTO local_backup_manifest (id, file_name, path, size_bytes, created_at) VALUES (?1, ?2, ?3, "
        "?4, ?5)",
        record.backup_id, record.file_name, target, record.size_bytes, record.created_at));
    return record;
}

// Columns are read by position, so the order here must match the SELECT in
// collect_backup_manifest_rows.
Result<LocalSqliteBackupRecord> map_backup_manifest_row(const sqlite::Statement& row) {
    LocalSqliteBackupRecord record;
    TEROA_TRY(record.backup_id, row.text(0));
    TEROA_TRY(record.file_name, row.text(1));
    TEROA_TRY(const std::int64_t size, row.integer(2));
    record.size_bytes = size < 0 ? 0 : size;
    TEROA_TRY(record.created_at, row.text(3));
    return record;
}

Result<std::vector<LocalSqliteBackupRecord>> collect_backup_manifest_rows(sqlite::Connection& connection) {
    // The id breaks ties between equal created_at values, which keeps the order stable from call
    // to call.
    TEROA_TRY(
        sqlite::Statement query,
        connection.prepare("SELECT id, file_name, size_bytes, created_at FROM local_backup_manifest ORDER BY "
                           "created_at DESC, id DESC LIMIT 20"));
    std::vector<LocalSqliteBackupRecord> records;
    for (;;) {
        TEROA_TRY(const bool row, query.step());
        if (!row) return records;
        TEROA_TRY(LocalSqliteBackupRecord record, map_backup_manifest_row(query));
        records.push_back(std::move(record));
    }
}

Result<LocalSqliteBackupList> list_local_sqlite_backups(LocalDbState& db) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    LocalSqliteBackupList list;
    TEROA_TRY(list.backups, collect_backup_manifest_rows(*connection));
    // Relies on the newest-first order of the query; with no backups the latest id stays empty.
    if (!list.backups.empty()) list.latest_backup_id = list.backups.front().backup_id;
    list.read_at = now_rfc3339();
    return list;
}

}  // namespace teroa::store
