/*
 * Keeps timer states in local_timer_state, one row per server time log id, and picks the latest
 * one that needs recovery. Recording passes the status through normalize_timer_status, so it
 * writes one of five words, and recovery searches for two of them. Both take the database lock
 * before touching the table.
 */
#include "store/timer_state.h"

#include "core/time.h"

namespace teroa::store {

std::string normalize_timer_status(std::string_view status) {
    if (status == "RUNNING" || status == "PAUSED" || status == "ENDED" || status == "RECOVERY_NEEDED")
        return std::string(status);
    // Both spellings end up as one stored word; an unknown, empty or lower-case status becomes
    // NONE instead of an error.
    if (status == "NEEDS_RECOVERY") return "RECOVERY_NEEDED";
    return "NONE";
}

Result<TimerStateRecordResult> record_timer_state(LocalDbState& db, const TimerStateRecordInput& input) {
    const std::int64_t now = now_unix_millis();
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    const std::string status = normalize_timer_status(input.status);
    // The id derives from the log id, so "42" gives "timer-42" and a second report updates that
    // row. A null start time then keeps the stored one.
    const std::string id = "timer-" + input.server_time_log_id;
    TEROA_CHECK(connection->execute(
        "INSERT INTO local_timer_state (id, room_id, server_time_log_id, status, started_at, updated_at) "
        "VALUES (?1, "
        "?2, ?3, ?4, ?5, ?6) ON CONFLICT(id) DO UPDATE SET room_id = excluded.room_id, server_time_log_id = "
        "excluded.server_time_log_id, status = excluded.status, started_at = COALESCE(excluded.started_at, "
        "local_timer_state.started_at), updated_at = excluded.updated_at",
        id, input.room_id, input.server_time_log_id, status, input.started_at, now));
    return TimerStateRecordResult{id, unix_millis_to_rfc3339(now), input.server_time_log_id, status};
}

Result<TimerStateRecoverResult> recover_timer_state(LocalDbState& db) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    TEROA_TRY(
        sqlite::Statement query,
        connection->prepare("SELECT id, server_time_log_id, status FROM local_timer_state WHERE status IN "
                            "('RUNNING', 'RECOVERY_NEEDED') ORDER BY updated_at DESC LIMIT 1"));
    TEROA_TRY(const bool row, query.step());
    if (!row) return TimerStateRecoverResult{std::nullopt, false, std::nullopt, "NONE"};
    TimerStateRecoverResult result;
    TEROA_TRY(result.local_time_log_id, query.text(0));
    TEROA_TRY(result.server_time_log_id, query.optional_text(1));
    TEROA_TRY(const std::string stored_status, query.text(2));
    result.recovery_required = true;
    // A row still marked RUNNING is reported as RECOVERY_NEEDED but not rewritten, so asking again
    // gives the same answer.
    result.status = stored_status == "RUNNING" ? "RECOVERY_NEEDED" : stored_status;
    return result;
}

}  // namespace teroa::store
