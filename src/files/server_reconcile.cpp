/*
 * Collects the indexed files whose resource id is absent from the input, then clears those ids one
 * by one, all under a single hold of the state's lock.
 */
#include "files/server_reconcile.h"

#include <unordered_set>

#include "core/time.h"

namespace teroa::files {

Result<LocalFilesServerReconcileResult> reconcile_local_files_with_server(
    store::LocalDbState& state, const LocalFilesServerReconcileInput& input) {
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    sqlite::Connection& db = *lock;
    const std::int64_t now = now_unix_millis();
    // The views point into `input.resource_ids`, which must stay unchanged while the set is in
    // use; repeated ids fold into one entry.
    const std::unordered_set<std::string_view> known(input.resource_ids.begin(), input.resource_ids.end());

    // Gathered first, so that the query is over and its statement closed before the UPDATEs change
    // the column it filters on.
    std::vector<std::string> stale;
    {
        TEROA_TRY(sqlite::Statement query,
                  db.prepare("SELECT id, resource_id FROM local_files WHERE resource_id IS NOT NULL"));
        for (;;) {
            TEROA_TRY(const bool found, query.step());
            if (!found) break;
            TEROA_TRY(const std::string resource_id, query.text(1));
            if (known.contains(resource_id)) continue;
            TEROA_TRY(std::string id, query.text(0));
            stale.push_back(std::move(id));
        }
    }
    std::int64_t reset = 0;
    for (const std::string& id : stale) {
        TEROA_CHECK(
            db.execute("UPDATE local_files SET resource_id = NULL, sync_status = 'LOCAL_ONLY', updated_at = "
                       "?2 WHERE id = ?1",
                       id, now));
        // The count covers the latest statement alone, so it is added up after each UPDATE.
        reset += db.changes();
    }
    return LocalFilesServerReconcileResult{unix_millis_to_rfc3339(now), reset};
}

}  // namespace teroa::files
