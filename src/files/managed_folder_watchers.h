#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/guarded.h"
#include "core/record.h"
#include "core/result.h"
#include "files/index_common.h"
#include "files/text_extractor.h"
#include "platform/app.h"
#include "platform/os/folder_watch.h"
#include "store/local_db.h"

// The running watcher of each managed folder and the commands that start and stop them. The map's
// lock is never held together with the shared connection's.
namespace teroa::files {

inline constexpr const char* watcher_state_lock_failed = "folder watcher state lock failed";

// At most one watcher per folder id; dropping an entry stops that folder's watching.
struct ManagedFolderWatchers {
    std::map<std::string, std::unique_ptr<platform::os::FolderWatch>, std::less<>> running;
};

using SharedManagedFolderWatchers = Guarded<ManagedFolderWatchers>;

inline std::shared_ptr<SharedManagedFolderWatchers> make_managed_folder_watchers() {
    return std::make_shared<SharedManagedFolderWatchers>(watcher_state_lock_failed);
}

struct ManagedFolderWatchResult {
    std::string local_folder_id;
    bool watching = true;

    static constexpr std::string_view record_name = "ManagedFolderWatchResult";
    static constexpr auto fields() {
        return std::tuple{record::field("localFolderId", &ManagedFolderWatchResult::local_folder_id),
                          record::field("watching", &ManagedFolderWatchResult::watching)};
    }
};

struct ManagedFolderWatchAllResult {
    std::int64_t active_folder_count = 0;
    std::int64_t skipped_count = 0;
    std::vector<std::string> skipped_folder_ids;
    std::int64_t watched_count = 0;
    std::vector<std::string> watched_folder_ids;

    static constexpr std::string_view record_name = "ManagedFolderWatchAllResult";
    static constexpr auto fields() {
        using R = ManagedFolderWatchAllResult;
        return std::tuple{record::field("activeFolderCount", &R::active_folder_count),
                          record::field("skippedCount", &R::skipped_count),
                          record::field("skippedFolderIds", &R::skipped_folder_ids),
                          record::field("watchedCount", &R::watched_count),
                          record::field("watchedFolderIds", &R::watched_folder_ids)};
    }
};

struct ManagedFolderUnwatchAllResult {
    std::int64_t stopped_count = 0;
    std::vector<std::string> stopped_folder_ids;

    static constexpr std::string_view record_name = "ManagedFolderUnwatchAllResult";
    static constexpr auto fields() {
        using R = ManagedFolderUnwatchAllResult;
        return std::tuple{record::field("stoppedCount", &R::stopped_count),
                          record::field("stoppedFolderIds", &R::stopped_folder_ids)};
    }
};

// What every watcher of the program shares: the application (its data directory and its event
// broadcast) and the extractor for full-text rows.
struct FolderWatcherEnvironment {
    platform::App& app;
    TextExtractor extract;
    platform::os::FolderWatchOptions options;
};

// Starts the folder's watcher unless one runs; the caller holds no lock.
Result<ManagedFolderWatchResult> start_folder_watcher(const FolderWatcherEnvironment& environment,
                                                      SharedManagedFolderWatchers& watchers,
                                                      const std::string& folder_id,
                                                      const std::string& folder_path);

Result<ManagedFolderWatchResult> watch_managed_folder(const FolderWatcherEnvironment& environment,
                                                      store::LocalDbState& state,
                                                      SharedManagedFolderWatchers& watchers,
                                                      const ManagedFolderCommandInput& input);

Result<ManagedFolderWatchAllResult> watch_all_managed_folders(const FolderWatcherEnvironment& environment,
                                                              store::LocalDbState& state,
                                                              SharedManagedFolderWatchers& watchers);

Result<ManagedFolderUnwatchAllResult> unwatch_all_managed_folders(SharedManagedFolderWatchers& watchers);

// Takes the folder's watcher out of the map, which stops it; false when it had none.
Result<bool> stop_folder_watcher(SharedManagedFolderWatchers& watchers, std::string_view folder_id);

}  // namespace teroa::files
