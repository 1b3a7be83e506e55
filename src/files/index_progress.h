#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "files/index_common.h"
#include "platform/opener.h"
#include "store/local_db.h"

// Opening an indexed file with its default application, and how far a folder's indexing and
// sync have come.
namespace teroa::files {

struct LocalFileOpenInput {
    std::string local_file_id;

    static constexpr std::string_view record_name = "LocalFileOpenInput";
    static constexpr auto fields() {
        return std::tuple{record::field("localFileId", &LocalFileOpenInput::local_file_id)};
    }
};

struct LocalFileOpenResult {
    std::string local_file_id;
    std::string name;
    std::string opened_at;
    std::string path;

    static constexpr std::string_view record_name = "LocalFileOpenResult";
    static constexpr auto fields() {
        using R = LocalFileOpenResult;
        return std::tuple{record::field("localFileId", &R::local_file_id), record::field("name", &R::name),
                          record::field("openedAt", &R::opened_at), record::field("path", &R::path)};
    }
};

struct ManagedFolderIndexProgress {
    std::string calculated_at;
    std::int64_t indexed_files = 0;
    std::string local_folder_id;
    std::int64_t pending_event_count = 0;
    std::int64_t pending_files = 0;
    std::int64_t progress_percent = 0;
    bool sync_enabled = false;
    std::int64_t total_files = 0;

    static constexpr std::string_view record_name = "ManagedFolderIndexProgress";
    static constexpr auto fields() {
        using R = ManagedFolderIndexProgress;
        return std::tuple{record::field("calculatedAt", &R::calculated_at),
                          record::field("indexedFiles", &R::indexed_files),
                          record::field("localFolderId", &R::local_folder_id),
                          record::field("pendingEventCount", &R::pending_event_count),
                          record::field("pendingFiles", &R::pending_files),
                          record::field("progressPercent", &R::progress_percent),
                          record::field("syncEnabled", &R::sync_enabled),
                          record::field("totalFiles", &R::total_files)};
    }
};

// Open "CREATED", "UPDATED" and "DELETED" events of the folder (status "PENDING", "APPROVED" or
// "FAILED"). Callers hold the lock.
Result<std::int64_t> count_pending_folder_events(sqlite::Connection& db, std::string_view folder_id);

// Holds the connection's lock only to read the row, not across the opener call; changes nothing
// in the index.
Result<LocalFileOpenResult> open_local_file(store::LocalDbState& state, platform::Opener& opener,
                                            const LocalFileOpenInput& input);

Result<ManagedFolderIndexProgress> get_index_progress(store::LocalDbState& state,
                                                      const ManagedFolderCommandInput& input);

}  // namespace teroa::files
