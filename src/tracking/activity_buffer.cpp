#include "tracking/activity_buffer.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/ids.h"
#include "core/time.h"

namespace teroa::tracking {

std::int64_t activity_stage_limit(const std::optional<ActivityContextSyncStageInput>& input) {
    if (!input.has_value() || !input->limit.has_value()) return default_activity_stage_limit;
    return std::clamp<std::int64_t>(*input->limit, 1, max_activity_stage_limit);
}

std::string map_activity_sync_status(std::string_view status) {
    if (status == "SYNCED" || status == "FAILED" || status == "SYNC_PENDING") return std::string(status);
    return "LOCAL_ONLY";
}

Result<ActivityContextRecordResult> record_activity_context(store::LocalDbState& db,
                                                            const ActivityContextRecordInput& input) {
    TEROA_TRY(store::LocalDbState::Lock connection, db.lock());
    const std::int64_t now = now_unix_millis();
    std::string id = new_uuid_v4();
    TEROA_CHECK(connection->execute(
        "INSERT INTO local_activity_buffer (id, server_activity_log_id, room_id, app_name, window_title, "
        "duration_seconds, started_at, ended_at, captured_at, sync_status, created_at, updated_at) "
        "VALUES (?1, NULL, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'LOCAL_ONLY', ?9, ?9)",
        id, input.room_id, input.app_name, input.window_title, input.duration_seconds, input.started_at,
        input.ended_at, input.captured_at, now));
    return ActivityContextRecordResult{std::move(id), unix_millis_to_rfc3339(now), "LOCAL_ONLY"};
}

Result<ActivityContextStageResult> stage_activity_contexts_for_sync(
    store::LocalDbState& db, const std::optional<ActivityContextSyncStageInput>& input) {
    const std::int64_t limit = activity_stage_limit(input);
    TEROA_TRY(store::LocalDbState::Lock connection, db.lock());
    const std::int64_t now = now_unix_millis();
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    const std::int64_t threshold =
        now < lowest + activity_stage_lease_ms ? lowest : now - activity_stage_lease_ms;
    ActivityContextStageResult result;
    {
        TEROA_TRY(
            sqlite::Statement query,
            connection->prepare(
                "SELECT id, room_id, app_name, window_title, duration_seconds, started_at, ended_at, "
                "captured_at FROM local_activity_buffer WHERE sync_status IN ('LOCAL_ONLY', 'FAILED') "
                "OR (sync_status = 'SYNC_PENDING' AND updated_at <= ?1) ORDER BY updated_at ASC LIMIT ?2"));
        TEROA_CHECK(query.bind_all(threshold, limit));
        TEROA_TRY(result.activities, store::collect_activity_buffer_rows(query));
    }
    for (const store::LocalActivityBufferItem& item : result.activities) {
        TEROA_CHECK(connection->execute(
            "UPDATE local_activity_buffer SET sync_status = 'SYNC_PENDING', updated_at = ?2 WHERE id = ?1",
            item.local_activity_id, now));
    }
    result.staged_at = unix_millis_to_rfc3339(now);
    return result;
}

Result<ActivityContextMarkResult> mark_activity_context_synced(store::LocalDbState& db,
                                                               const ActivityContextSyncInput& input) {
    TEROA_TRY(store::LocalDbState::Lock connection, db.lock());
    std::string status = map_activity_sync_status(input.status);
    const std::int64_t now = now_unix_millis();
    TEROA_CHECK(connection->execute(
        "UPDATE local_activity_buffer SET server_activity_log_id = COALESCE(?2, server_activity_log_id), "
        "sync_status = ?3, updated_at = ?4 WHERE id = ?1",
        input.local_activity_id, input.server_activity_log_id, status, now));
    if (connection->changes() == 0)
        return fail("local activity buffer row not found: " + input.local_activity_id);
    return ActivityContextMarkResult{input.local_activity_id, unix_millis_to_rfc3339(now), std::move(status)};
}

}  // namespace teroa::tracking
