/*
 * Retires one managed folder: the database row changes first, so an id with no live row fails
 * before its watcher is touched.
 */
#include "files/managed_folder_removal.h"

#include "core/time.h"

namespace teroa::files {

Result<ManagedFolderRemoveResult> remove_managed_folder(store::LocalDbState& state,
                                                        SharedManagedFolderWatchers& watchers,
                                                        const ManagedFolderCommandInput& input) {
    const std::int64_t now = now_unix_millis();
    {
        TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
        TEROA_CHECK(
            lock->execute("UPDATE managed_folders SET status = 'REMOVED', sync_enabled = 0, updated_at = ?2 "
                          "WHERE id = ?1 AND status <> 'REMOVED'",
                          input.local_folder_id, now));
        // No changed row means an unknown id or one already REMOVED, so removing twice fails.
        if (lock->changes() == 0) return fail(managed_folder_not_found(input.local_folder_id));
    }
    // A folder without a watcher gives false, which is no error.
    TEROA_CHECK(stop_folder_watcher(watchers, input.local_folder_id));
    return ManagedFolderRemoveResult{input.local_folder_id, unix_millis_to_rfc3339(now), "REMOVED"};
}

}  // namespace teroa::files
