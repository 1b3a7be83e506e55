/*
 * Applies the service's verdicts on local file events to the database. For each result
 * `mark_file_events` loads the event, reads the verdict from its status word, and then updates the
 * outbox row, the event and the file in turn, counting as it goes. Events that are no longer open
 * take a separate path through `apply_to_closed_event`. The whole batch runs in one
 * `sqlite::atomically` call, and the first error ends it. `mark_local_file_events_synced` is the
 * entry that takes the database lock and supplies the current time.
 */
#include "files/file_event_results.h"

#include "core/time.h"
#include "core/unicode.h"
#include "files/file_event_outbox.h"
#include "files/file_index.h"

namespace teroa::files {
namespace {

// What the marking needs to know of an event row. `open` is worked out by the query from the
// status: PENDING, APPROVED and FAILED are open, so an event that failed before can still be
// settled by a later verdict.
struct MarkedEvent {
    std::optional<std::string> file_id;
    std::string event_type;
    std::optional<std::string> reason;
    bool open = false;
};

// An unknown id gives an empty optional, which the caller passes over; only a database failure
// gives an error.
Result<std::optional<MarkedEvent>> find_event(sqlite::Connection& db, const std::string& event_id) {
    TEROA_TRY(sqlite::Statement query,
              db.prepare("SELECT local_file_id, event_type, reason, "
                         "status IN ('PENDING', 'APPROVED', 'FAILED') FROM local_file_events WHERE id = ?1"));
    TEROA_CHECK(query.bind(1, event_id));
    TEROA_TRY(const bool found, query.step());
    if (!found) return std::optional<MarkedEvent>{};
    MarkedEvent event;
    TEROA_TRY(event.file_id, query.optional_text(0));
    TEROA_TRY(event.event_type, query.text(1));
    TEROA_TRY(event.reason, query.optional_text(2));
    TEROA_TRY(const std::int64_t open, query.integer(3));
    event.open = open != 0;
    return std::optional<MarkedEvent>{std::move(event)};
}

Status set_file_status(sqlite::Connection& db, const std::string& file_id, std::string_view status,
                       std::int64_t now) {
    return db.execute("UPDATE local_files SET sync_status = ?2, updated_at = ?3 WHERE id = ?1", file_id,
                      status, now);
}

// A skipped event leaves the file synced only when it already has a resource id worth the name.
Result<std::string_view> skipped_file_status(sqlite::Connection& db, const std::string& file_id) {
    TEROA_TRY(sqlite::Statement query, db.prepare("SELECT resource_id FROM local_files WHERE id = ?1"));
    TEROA_CHECK(query.bind(1, file_id));
    TEROA_TRY(const bool found, query.step());
    if (!found) return std::string_view("LOCAL_ONLY");
    TEROA_TRY(const std::optional<std::string> resource_id, query.optional_text(0));
    // An id made of blanks counts as none, so such a file goes back to LOCAL_ONLY.
    const bool has_resource = resource_id.has_value() && !unicode::is_blank(*resource_id);
    return std::string_view(has_resource ? "SYNCED" : "LOCAL_ONLY");
}

// A verdict for an event already closed (delivered, skipped, cancelled as a pair, or settled
// because its file came back) changes neither the event nor its outbox row, and is not counted:
// a failure there would leave a failed row that no staging retries. One thing is taken from it:
// when the service did delete the copy of a file that came back, the file loses the resource id,
// so that its next event brings it to the service anew.
Status apply_to_closed_event(sqlite::Connection& db, const MarkedEvent& event, EventVerdict verdict,
                             std::int64_t now) {
    // An event without a reason never matches here, because an empty optional is unequal to any
    // text.
    const bool settled_deletion = event.event_type == "DELETED" && event.reason == reappeared_reason;
    if (!settled_deletion || verdict != EventVerdict::delivered || !event.file_id.has_value()) return {};
    return db.execute(
        "UPDATE local_files SET resource_id = NULL, sync_status = 'LOCAL_ONLY', updated_at = ?2 WHERE id = "
        "?1",
        *event.file_id, now);
}

}  // namespace

// Compares without regard to ASCII case, so "skipped" and "SKIPPED" are the same. Any word other
// than these two, even an empty one, counts as delivered.
EventVerdict event_verdict(std::string_view status) {
    std::string upper(status);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "FAILED") return EventVerdict::failed;
    if (upper == "SKIPPED") return EventVerdict::skipped;
    return EventVerdict::delivered;
}

Result<store::SyncMarkResult> mark_file_events(sqlite::Connection& db,
                                               const LocalFileEventsMarkSyncedInput& input,
                                               std::int64_t now) {
    store::SyncMarkResult counts{unix_millis_to_rfc3339(now), 0, 0};
    const Status applied = sqlite::atomically(db, [&]() -> Status {
        for (const LocalFileEventSyncResultInput& result : input.results) {
            // Read afresh for each result, so a repeated event id sees what the earlier result
            // wrote. After a success the repeat finds the event closed; after a failure it is
            // still open, and a second failure adds another retry and is counted again.
            TEROA_TRY(const std::optional<MarkedEvent> found, find_event(db, result.local_event_id));
            if (!found.has_value()) continue;
            const MarkedEvent& event = *found;
            const EventVerdict verdict = event_verdict(result.status);
            const bool failed = verdict == EventVerdict::failed;
            const bool deletion = event.event_type == "DELETED";
            if (!event.open) {
                TEROA_CHECK(apply_to_closed_event(db, event, verdict, now));
                continue;
            }
            // The outbox knows only two outcomes: a skipped event is recorded as synced, since
            // there is nothing left to send.
            TEROA_CHECK(mark_file_event_outbox_row(
                db, result.local_event_id, failed ? FileEventOutcome::failed : FileEventOutcome::synced,
                now));
            TEROA_CHECK(db.execute("UPDATE local_file_events SET status = ?2 WHERE id = ?1",
                                   result.local_event_id, failed ? "FAILED" : "SYNCED"));
            // Comes before the deletion branch, so a deletion that failed keeps its file row,
            // marked FAILED.
            if (failed) {
                ++counts.failed_count;
                if (event.file_id.has_value())
                    TEROA_CHECK(set_file_status(db, *event.file_id, "FAILED", now));
                continue;
            }
            // Without a file there is nothing more to update. A delivered event is counted, a
            // skipped one is not.
            if (!event.file_id.has_value()) {
                if (verdict == EventVerdict::delivered) ++counts.synced_count;
                continue;
            }
            const std::string& file_id = *event.file_id;
            // Reached for delivered and skipped verdicts alike: either way the local rows go, and
            // the deletion counts as synced. The file's id is needed for both deletes, so the
            // search row and the file row are removed together.
            if (deletion) {
                TEROA_CHECK(delete_fts_row(db, file_id));
                TEROA_CHECK(db.execute("DELETE FROM local_files WHERE id = ?1", file_id));
                ++counts.synced_count;
                continue;
            }
            if (verdict == EventVerdict::skipped) {
                TEROA_TRY(const std::string_view status, skipped_file_status(db, file_id));
                TEROA_CHECK(set_file_status(db, file_id, status, now));
                continue;
            }
            // Without an id in the result only the status changes, and a resource id stored
            // earlier is kept.
            if (result.resource_id.has_value())
                TEROA_CHECK(
                    db.execute("UPDATE local_files SET resource_id = ?2, sync_status = 'SYNCED', updated_at "
                               "= ?3 WHERE id = ?1",
                               file_id, *result.resource_id, now));
            else
                TEROA_CHECK(set_file_status(db, file_id, "SYNCED", now));
            ++counts.synced_count;
        }
        return {};
    });
    // The lambda raises `counts` while it runs, so after an error the numbers may cover part of
    // the batch; returning the error here keeps them from the caller.
    TEROA_CHECK(applied);
    return counts;
}

Result<store::SyncMarkResult> mark_local_file_events_synced(store::LocalDbState& state,
                                                            const LocalFileEventsMarkSyncedInput& input) {
    // The lock is held until the function returns, so the whole batch is applied under it.
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    return mark_file_events(*lock, input, now_unix_millis());
}

}  // namespace teroa::files
