/*
 * Picks the file events that still need syncing and records them as handed over, on a connection
 * passed in and within one transaction. Created-then-deleted files that never synced are cleared
 * out first, then failed outbox rows of closed events are closed, and only then is the batch read,
 * oldest event first. Each chosen event gets an outbox row and status APPROVED, and its file
 * becomes SYNC_PENDING. APPROVED still counts as open, so later stagings offer the event again
 * until something closes it, and its outbox key keeps those repeats in one row.
 */
#include "files/file_event_staging.h"

#include <algorithm>

#include "core/ids.h"
#include "core/time.h"
#include "files/file_event_outbox.h"
#include "files/file_index.h"
#include "text/file_types.h"

namespace teroa::files {
namespace {

// Never-synced files with an open creation and an open deletion in a syncing folder. Open
// deletions are few next to open creations, so the search starts from them.
Result<std::vector<std::string>> cancellable_files(sqlite::Connection& db,
                                                   const std::optional<std::string>& folder_id) {
    // CROSS JOIN makes SQLite keep the deletions as the outer loop, where a plain JOIN would leave
    // the order to the planner. DISTINCT matters when a file has several open pairs: two creations
    // and one deletion would otherwise return its id twice. A null folder id satisfies the last
    // condition for every row, so all syncing folders are searched.
    TEROA_TRY(sqlite::Statement query,
              db.prepare("SELECT DISTINCT c.local_file_id FROM local_file_events d "
                         "CROSS JOIN local_file_events c ON c.local_file_id = d.local_file_id "
                         "JOIN local_files f ON f.id = c.local_file_id "
                         "JOIN managed_folders m ON m.id = c.local_folder_id "
                         "WHERE d.event_type = 'DELETED' AND d.status IN ('PENDING', 'APPROVED', 'FAILED') "
                         "AND c.event_type = 'CREATED' AND c.status IN ('PENDING', 'APPROVED', 'FAILED') "
                         "AND f.resource_id IS NULL AND m.status = 'ACTIVE' AND m.sync_enabled = 1 "
                         "AND (?1 IS NULL OR c.local_folder_id = ?1)"));
    TEROA_CHECK(query.bind(1, folder_id));
    std::vector<std::string> ids;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return ids;
        TEROA_TRY(std::string id, query.text(0));
        ids.push_back(std::move(id));
    }
}

// The ids are gathered into a list before the caller updates those same events, so no query is
// still stepping through rows that are being changed.
Result<std::vector<std::string>> open_pair_events(sqlite::Connection& db, const std::string& file_id) {
    TEROA_TRY(
        sqlite::Statement query,
        db.prepare(
            "SELECT id FROM local_file_events WHERE local_file_id = ?1 "
            "AND event_type IN ('CREATED', 'DELETED') AND status IN ('PENDING', 'APPROVED', 'FAILED')"));
    TEROA_CHECK(query.bind(1, file_id));
    std::vector<std::string> ids;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return ids;
        TEROA_TRY(std::string id, query.text(0));
        ids.push_back(std::move(id));
    }
}

// Closes the open creation and deletion as SYNCED although this step sends nothing: the file has
// no resource id, so there is no synced resource for a deletion to act on. Must run inside the
// caller's transaction.
Status cancel_never_synced_pairs(sqlite::Connection& db, const std::optional<std::string>& folder_id,
                                 std::int64_t now) {
    TEROA_TRY(const std::vector<std::string> files, cancellable_files(db, folder_id));
    for (const std::string& file_id : files) {
        TEROA_TRY(const std::vector<std::string> events, open_pair_events(db, file_id));
        for (const std::string& event_id : events) {
            TEROA_CHECK(mark_file_event_outbox_row(db, event_id, FileEventOutcome::synced, now));
            TEROA_CHECK(db.execute("UPDATE local_file_events SET status = 'SYNCED' WHERE id = ?1", event_id));
        }
        // Once its events are closed, cancellable_files no longer finds this file, so its search
        // row and index row have to go in the same transaction or they would stay behind.
        TEROA_CHECK(delete_fts_row(db, file_id));
        TEROA_CHECK(db.execute("DELETE FROM local_files WHERE id = ?1", file_id));
    }
    return {};
}

// A failed outbox row whose event is closed is retried by no staging; such rows (left by a
// verdict that arrived after the event was closed) are closed with their events.
Status close_failed_rows_of_closed_events(sqlite::Connection& db, std::int64_t now) {
    // The event id is cut out of the outbox key. The prefix is 17 characters and substr counts
    // from 1, so reading starts at 18: 'local-file-event:ab12' gives 'ab12'. A row whose event
    // does not exist fails the EXISTS test and keeps its status. The folder filter of the staging
    // does not apply here.
    return db.execute(
        "UPDATE local_sync_outbox SET status = 'SENT', updated_at = ?2 WHERE status = 'FAILED' "
        "AND operation = ?1 AND EXISTS (SELECT 1 FROM local_file_events e "
        "WHERE e.id = substr(local_sync_outbox.idempotency_key, length('local-file-event:') + 1) "
        "AND e.status NOT IN ('PENDING', 'APPROVED', 'FAILED'))",
        file_event_operation, now);
}

// The inner ORDER BY decides which events make the batch; the outer one is still needed because a
// join promises no row order. Events of a folder that is inactive or has sync turned off are
// passed over but stay open.
Result<std::vector<StagedLocalFileEvent>> select_open_events(sqlite::Connection& db,
                                                             const std::optional<std::string>& folder_id,
                                                             std::int64_t limit) {
    // The batch is chosen first and only its rows are joined to their files.
    TEROA_TRY(
        sqlite::Statement query,
        db.prepare("SELECT e.event_type, e.file_name, e.size_bytes, e.id, e.local_file_id, f.resource_id "
                   "FROM (SELECT * FROM local_file_events "
                   "WHERE status IN ('PENDING', 'APPROVED', 'FAILED') "
                   "AND event_type IN ('CREATED', 'UPDATED', 'DELETED') "
                   "AND local_folder_id IN (SELECT id FROM managed_folders "
                   "WHERE status = 'ACTIVE' AND sync_enabled = 1) "
                   "AND (?1 IS NULL OR local_folder_id = ?1) "
                   "ORDER BY created_at ASC LIMIT ?2) e "
                   "LEFT JOIN local_files f ON f.id = e.local_file_id ORDER BY e.created_at ASC"));
    TEROA_CHECK(query.bind_all(folder_id, limit));
    std::vector<StagedLocalFileEvent> events;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return events;
        StagedLocalFileEvent event;
        TEROA_TRY(event.event_type, query.text(0));
        TEROA_TRY(event.file_name, query.text(1));
        TEROA_TRY(event.file_size_bytes, query.optional_integer(2));
        TEROA_TRY(event.local_event_id, query.text(3));
        TEROA_TRY(event.local_file_id, query.optional_text(4));
        // Empty both for a file that never synced and for an event whose file row is gone, because
        // the LEFT JOIN keeps such an event in the batch.
        TEROA_TRY(event.resource_id, query.optional_text(5));
        // Derived from the file name alone, without opening the file; a name with no known type
        // leaves the field unset.
        if (const auto mime = text::mime_type_for_path(event.file_name)) event.mime_type = std::string(*mime);
        events.push_back(std::move(event));
    }
}

// Can be repeated for the same event: the key is built from the event id, so a second staging
// lands on the existing row, refreshes its payload and turns a FAILED status back to PENDING. The
// fresh UUID is used only when no row exists yet.
Status write_staged_event(sqlite::Connection& db, const StagedLocalFileEvent& event, std::int64_t now) {
    // A row from an earlier staging keeps its id, retry count and creation time.
    TEROA_CHECK(db.execute(
        "INSERT INTO local_sync_outbox (id, idempotency_key, operation, payload_json, status, retry_count, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'PENDING', 0, ?5, ?5) "
        "ON CONFLICT(idempotency_key) DO UPDATE SET payload_json = excluded.payload_json, status = "
        "'PENDING', "
        "updated_at = excluded.updated_at",
        new_uuid_v4(), file_event_outbox_key(event.local_event_id), file_event_operation,
        record::encode(event), now));
    TEROA_CHECK(
        db.execute("UPDATE local_file_events SET status = 'APPROVED' WHERE id = ?1", event.local_event_id));
    // An event may carry no file id, and then there is no file row to mark.
    if (!event.local_file_id.has_value()) return {};
    return db.execute("UPDATE local_files SET sync_status = 'SYNC_PENDING', updated_at = ?2 WHERE id = ?1",
                      *event.local_file_id, now);
}

}  // namespace

Result<LocalFileEventsSyncStageResult> stage_file_events(
    sqlite::Connection& db, const std::optional<LocalFileEventsSyncStageInput>& input, std::int64_t now) {
    const std::optional<std::int64_t> asked = input.has_value() ? input->limit : std::nullopt;
    // An out-of-range limit is pulled into range rather than refused: 0 or -5 becomes 1, 9000
    // becomes 500, and no limit at all means 100.
    const std::int64_t limit =
        asked.has_value() ? std::clamp<std::int64_t>(*asked, 1, max_stage_limit) : default_stage_limit;
    const std::optional<std::string> folder_id = input.has_value() ? input->local_folder_id : std::nullopt;
    return sqlite::atomically(db, [&]() -> Result<LocalFileEventsSyncStageResult> {
        // Has to come before the selection, or the cancelled pairs would take up places in the
        // batch and be handed to the pages.
        TEROA_CHECK(cancel_never_synced_pairs(db, folder_id, now));
        TEROA_CHECK(close_failed_rows_of_closed_events(db, now));
        TEROA_TRY(std::vector<StagedLocalFileEvent> events, select_open_events(db, folder_id, limit));
        for (const StagedLocalFileEvent& event : events)
            TEROA_CHECK(write_staged_event(db, event, now));
        // The reply carries the same instant that was stored as updated_at on the rows written
        // above.
        return LocalFileEventsSyncStageResult{std::move(events), unix_millis_to_rfc3339(now)};
    });
}

Result<LocalFileEventsSyncStageResult> stage_local_file_events_for_sync(
    store::LocalDbState& state, const std::optional<LocalFileEventsSyncStageInput>& input) {
    // The lock is held until the return, so the whole staging runs under it. The clock is read
    // after the lock is obtained, so time spent waiting does not age the timestamps.
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    return stage_file_events(*lock, input, now_unix_millis());
}

}  // namespace teroa::files
