#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/guarded.h"

namespace teroa::files {

inline constexpr const char* watcher_state_lock_failed = "folder watcher state lock failed";

// The running watcher of each managed folder, by folder id. A watcher is held as an owner whose
// release stops it, so dropping an entry stops that folder's watching.
struct ManagedFolderWatchers {
    std::map<std::string, std::shared_ptr<void>> running;
};

using SharedManagedFolderWatchers = Guarded<ManagedFolderWatchers>;

inline std::shared_ptr<SharedManagedFolderWatchers> make_managed_folder_watchers() {
    return std::make_shared<SharedManagedFolderWatchers>(watcher_state_lock_failed);
}

}  // namespace teroa::files
