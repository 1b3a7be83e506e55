/*
 * Builds the key of an event's outbox row and updates that row, matched by key and operation
 * together, once the event's outcome is known.
 */
#include "files/file_event_outbox.h"

namespace teroa::files {

std::string file_event_outbox_key(std::string_view event_id) {
    return "local-file-event:" + std::string(event_id);
}

Status mark_file_event_outbox_row(sqlite::Connection& db, std::string_view event_id, FileEventOutcome outcome,
                                  std::int64_t now) {
    const std::string key = file_event_outbox_key(event_id);
    if (outcome == FileEventOutcome::failed)
        return db.execute(
            "UPDATE local_sync_outbox SET status = 'FAILED', retry_count = retry_count + 1, updated_at = ?3 "
            "WHERE idempotency_key = ?1 AND operation = ?2",
            key, file_event_operation, now);
    // `retry_count` is left alone here, so a row sent after two failures still shows 2.
    return db.execute(
        "UPDATE local_sync_outbox SET status = 'SENT', updated_at = ?3 "
        "WHERE idempotency_key = ?1 AND operation = ?2",
        key, file_event_operation, now);
}

}  // namespace teroa::files
