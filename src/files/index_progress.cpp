#include "files/index_progress.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/time.h"
#include "store/plain_reads.h"

namespace teroa::files {
namespace {

Result<std::int64_t> count(sqlite::Connection& db, std::string_view sql, std::string_view folder_id) {
    TEROA_TRY(sqlite::Statement query, db.prepare(sql));
    TEROA_CHECK(query.bind(1, folder_id));
    TEROA_TRY(const bool found, query.step());
    if (!found) return std::int64_t{0};
    return query.integer(0);
}

// The folder's files that have a full-text row. The search side index names every full-text row's
// file, a row of a few bytes each, and is read through its file index; without it the full-text
// table's own row store is read (its first column is `local_file_id`), which reads a page of
// every text: 20 ms at 10,000 files, under the lock, for a page that polls it during a scan.
Result<std::int64_t> count_indexed_files(sqlite::Connection& db, std::string_view folder_id) {
    Result<std::int64_t> through_keys =
        count(db,
              "SELECT COUNT(*) FROM local_files f WHERE f.local_folder_id = ?1 AND EXISTS "
              "(SELECT 1 FROM local_file_search_keys k WHERE k.local_file_id = f.id)",
              folder_id);
    if (through_keys.ok()) return through_keys;
    return count(db,
                 "SELECT COUNT(DISTINCT f.id) FROM local_file_fts_content t CROSS JOIN local_files f "
                 "ON f.id = t.c0 WHERE f.local_folder_id = ?1",
                 folder_id);
}


}  // namespace

Result<std::int64_t> count_pending_folder_events(sqlite::Connection& db, std::string_view folder_id) {
    return count(
        db,
        "SELECT COUNT(*) FROM local_file_events WHERE local_folder_id = ?1 "
        "AND status IN ('PENDING', 'APPROVED', 'FAILED') AND event_type IN ('CREATED', 'UPDATED', 'DELETED')",
        folder_id);
}

Result<LocalFileOpenResult> open_local_file(store::LocalDbState& state, platform::Opener& opener,
                                            const LocalFileOpenInput& input) {
    IndexedFileName file;
    {
        // Only the row needs the connection: starting the handler can take a while.
        TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
        TEROA_TRY(file, find_indexed_file_name(*lock, input.local_file_id));
    }
    std::string name = std::move(file.name);
    std::string path = std::move(file.path);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail("local file is no longer available: " + path);
    TEROA_CHECK(opener.open_path(path));
    return LocalFileOpenResult{input.local_file_id, std::move(name), now_rfc3339(), std::move(path)};
}

Result<ManagedFolderIndexProgress> get_index_progress(store::LocalDbState& state,
                                                      const ManagedFolderCommandInput& input) {
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    sqlite::Connection& db = *lock;
    const std::string& folder_id = input.local_folder_id;
    // The counts read a page of index for every few dozen of the folder's files.
    const store::PlainReads plain_reads(db);
    TEROA_TRY(sqlite::Statement folder,
              db.prepare("SELECT sync_enabled FROM managed_folders WHERE id = ?1 AND status <> 'REMOVED'"));
    TEROA_CHECK(folder.bind(1, folder_id));
    TEROA_TRY(const bool found, folder.step());
    if (!found) return fail(managed_folder_not_found(folder_id));
    TEROA_TRY(const std::int64_t sync_enabled, folder.integer(0));

    ManagedFolderIndexProgress progress;
    progress.local_folder_id = folder_id;
    progress.sync_enabled = sync_enabled == 1;
    TEROA_TRY(progress.total_files,
              count(db, "SELECT COUNT(*) FROM local_files WHERE local_folder_id = ?1", folder_id));
    TEROA_TRY(progress.indexed_files, count_indexed_files(db, folder_id));
    TEROA_TRY(progress.pending_event_count, count_pending_folder_events(db, folder_id));
    progress.progress_percent =
        progress.total_files == 0
            ? 100
            : std::clamp<std::int64_t>(progress.indexed_files * 100 / progress.total_files, 0, 100);
    progress.pending_files = std::max<std::int64_t>(progress.total_files - progress.indexed_files, 0);
    progress.calculated_at = unix_millis_to_rfc3339(now_unix_millis());
    return progress;
}

}  // namespace teroa::files
