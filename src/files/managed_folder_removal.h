#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "files/index_common.h"
#include "files/managed_folder_watchers.h"
#include "store/local_db.h"

// Removing a managed folder: it is marked removed and its watcher stopped; its indexed files,
// full-text rows and events stay, for the day the folder is selected again.
namespace teroa::files {

struct ManagedFolderRemoveResult {
    std::string local_folder_id;
    std::string removed_at;
    std::string status = "REMOVED";

    static constexpr std::string_view record_name = "ManagedFolderRemoveResult";
    static constexpr auto fields() {
        using R = ManagedFolderRemoveResult;
        return std::tuple{record::field("localFolderId", &R::local_folder_id),
                          record::field("removedAt", &R::removed_at), record::field("status", &R::status)};
    }
};

// The connection's lock is released before the watcher map's is taken.
Result<ManagedFolderRemoveResult> remove_managed_folder(store::LocalDbState& state,
                                                        SharedManagedFolderWatchers& watchers,
                                                        const ManagedFolderCommandInput& input);

}  // namespace teroa::files
