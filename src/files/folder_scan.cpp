#include "files/folder_scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "core/io_error.h"
#include "core/time.h"
#include "files/file_checksum.h"
#include "files/file_index.h"
#include "files/folder_walk.h"

namespace teroa::files {
namespace {

Result<std::string> folder_path(sqlite::Connection& db, const std::string& folder_id) {
    TEROA_TRY(sqlite::Statement query, db.prepare("SELECT path FROM managed_folders WHERE id = ?1"));
    TEROA_CHECK(query.bind(1, folder_id));
    TEROA_TRY(const bool found, query.step());
    if (!found) return fail(managed_folder_not_found(folder_id));
    return query.text(0);
}

Result<std::vector<VanishedRow>> folder_rows(sqlite::Connection& db, const std::string& folder_id) {
    TEROA_TRY(
        sqlite::Statement query,
        db.prepare("SELECT id, file_name, local_path, size_bytes, modified_at, checksum FROM local_files "
                   "WHERE local_folder_id = ?1"));
    TEROA_CHECK(query.bind(1, folder_id));
    std::vector<VanishedRow> rows;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return rows;
        VanishedRow row;
        TEROA_TRY(row.id, query.text(0));
        TEROA_TRY(row.file_name, query.text(1));
        TEROA_TRY(row.path_text, query.text(2));
        TEROA_TRY(const std::optional<std::int64_t> size, query.optional_integer(3));
        row.size = size.value_or(0);
        TEROA_TRY(row.modified_at, query.optional_integer(4));
        TEROA_TRY(row.checksum, query.optional_text(5));
        rows.push_back(std::move(row));
    }
}

}  // namespace

Result<ManagedFolderScanResult> scan_managed_folder(store::LocalDbState& state,
                                                    const ManagedFolderCommandInput& input) {
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    sqlite::Connection& db = *lock;
    const std::string& folder_id = input.local_folder_id;
    TEROA_TRY(const std::string folder, folder_path(db, folder_id));

    std::vector<std::filesystem::path> files;
    const Status walked = walk_managed_folder(folder, files);
    if (!walked.ok()) return fail("scan failed: " + walked.error());

    std::unordered_set<std::string> seen;
    seen.reserve(files.size());
    for (const std::filesystem::path& file : files)
        seen.insert(path_text(file));
    const std::int64_t now = now_unix_millis();

    std::int64_t changed = 0;
    for (const std::filesystem::path& file : files) {
        // A file that cannot be examined or read now keeps its row untouched, and stays seen.
        Result<FileMetadata> metadata = read_file_metadata(file);
        if (!metadata.ok() || !metadata->regular_file) continue;
        Result<std::string> checksum = file_checksum(file);
        if (!checksum.ok()) continue;
        const FileFacts facts{path_text(file), file_name_text(file), metadata->size, metadata->modified_at,
                              std::move(checksum).value()};
        TEROA_TRY(const IndexOutcome outcome, index_file_state(db, folder_id, facts, file, now));
        if (counts_as_change(outcome)) ++changed;
    }

    TEROA_TRY(const std::vector<VanishedRow> rows, folder_rows(db, folder_id));
    for (const VanishedRow& row : rows) {
        if (seen.contains(row.path_text)) continue;
        TEROA_TRY(const int recorded, record_vanished_row(db, folder_id, row, now));
        changed += recorded;
    }
    return ManagedFolderScanResult{changed, folder_id, unix_millis_to_rfc3339(now)};
}

namespace {

struct ReindexRow {
    std::string id;
    std::string folder_id;
    std::string file_name;
    std::string path_text;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> modified_at;
    std::optional<std::string> checksum;
    std::string sync_status;
};

Result<ReindexRow> reindex_row(sqlite::Connection& db, const std::string& file_id) {
    TEROA_TRY(
        sqlite::Statement query,
        db.prepare("SELECT id, local_folder_id, file_name, local_path, size_bytes, modified_at, checksum, "
                   "sync_status FROM local_files WHERE id = ?1"));
    TEROA_CHECK(query.bind(1, file_id));
    TEROA_TRY(const bool found, query.step());
    if (!found) return fail(local_file_not_found(file_id));
    ReindexRow row;
    TEROA_TRY(row.id, query.text(0));
    TEROA_TRY(row.folder_id, query.text(1));
    TEROA_TRY(row.file_name, query.text(2));
    TEROA_TRY(row.path_text, query.text(3));
    TEROA_TRY(row.size, query.optional_integer(4));
    TEROA_TRY(row.modified_at, query.optional_integer(5));
    TEROA_TRY(row.checksum, query.optional_text(6));
    TEROA_TRY(row.sync_status, query.text(7));
    return row;
}

}  // namespace

Result<LocalFileReindexResult> reindex_file(store::LocalDbState& state, const LocalFileReindexInput& input) {
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    sqlite::Connection& db = *lock;
    const std::int64_t now = now_unix_millis();
    TEROA_TRY(const ReindexRow row, reindex_row(db, input.local_file_id));
    const std::filesystem::path path(row.path_text);

    LocalFileReindexResult reply;
    reply.local_file_id = row.id;
    reply.local_folder_id = row.folder_id;
    reply.path = row.path_text;
    reply.reindexed_at = unix_millis_to_rfc3339(now);

    if (!read_file_metadata(path).ok()) {
        TEROA_TRY(const int recorded,
                  record_vanished_file(db, row.folder_id, row.file_name, row.path_text, now));
        reply.changed = recorded == 1;
        reply.checksum = row.checksum;
        reply.name = row.file_name;
        reply.status = "MISSING";
        return reply;
    }
    TEROA_TRY(const FileMetadata metadata, read_file_metadata(path));
    struct stat entry {};
    const bool is_link = ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
    // Anything but a regular file is refused: a FIFO would block the read while the lock is held.
    if (is_link || !metadata.regular_file) return fail("not a file: " + row.path_text);

    const std::string file_name = file_name_text(path);
    const std::string name = file_name.empty() ? row.file_name : file_name;
    TEROA_TRY(std::string checksum, file_checksum(path));
    const bool changed = decide_change(row.checksum, row.size, row.modified_at, checksum, metadata.size,
                                       metadata.modified_at) == ChangeDecision::changed;

    TEROA_CHECK(
        db.execute("UPDATE local_files SET file_name = ?2, size_bytes = ?3, modified_at = ?4, checksum = ?5, "
                   "sync_status = ?6, updated_at = ?7 WHERE id = ?1",
                   row.id, name, metadata.size, metadata.modified_at, checksum,
                   changed ? std::string("LOCAL_ONLY") : row.sync_status, now));
    TEROA_CHECK(write_fts_row(db, row.id, name, row.path_text, path));
    if (changed) {
        TEROA_CHECK(
            insert_local_file_event(db, FileEvent{row.folder_id, row.id, "UPDATED", name, row.path_text,
                                                  checksum, metadata.size, metadata.modified_at, now}));
    }
    reply.changed = changed;
    reply.checksum = std::move(checksum);
    reply.name = name;
    reply.status = "REINDEXED";
    return reply;
}

}  // namespace teroa::files
