#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"
#include "store/row_readers.h"

// The buffer of activity entries that the pages record, stage in batches, send themselves and
// report back. A staged entry holds a lease: unreported after the lease, it is handed out again,
// so a page that stops halfway loses nothing.
namespace teroa::tracking {

inline constexpr std::int64_t activity_stage_lease_ms = 120000;
inline constexpr std::int64_t default_activity_stage_limit = 20;
inline constexpr std::int64_t max_activity_stage_limit = 100;

struct ActivityContextRecordInput {
    std::string app_name;
    std::string captured_at;
    std::optional<std::int64_t> duration_seconds;
    std::string ended_at;
    std::optional<std::string> room_id;
    std::string started_at;
    std::optional<std::string> window_title;

    static constexpr std::string_view record_name = "ActivityContextRecordInput";
    static constexpr auto fields() {
        using R = ActivityContextRecordInput;
        return std::tuple{record::field("appName", &R::app_name),
                          record::field("capturedAt", &R::captured_at),
                          record::field("durationSeconds", &R::duration_seconds),
                          record::field("endedAt", &R::ended_at),
                          record::field("roomId", &R::room_id),
                          record::field("startedAt", &R::started_at),
                          record::field("windowTitle", &R::window_title)};
    }
};

struct ActivityContextRecordResult {
    std::string local_activity_id;
    std::string recorded_at;
    std::string sync_status;

    static constexpr std::string_view record_name = "ActivityContextRecordResult";
    static constexpr auto fields() {
        using R = ActivityContextRecordResult;
        return std::tuple{record::field("localActivityId", &R::local_activity_id),
                          record::field("recordedAt", &R::recorded_at),
                          record::field("syncStatus", &R::sync_status)};
    }
};

struct ActivityContextSyncStageInput {
    std::optional<std::int64_t> limit;

    static constexpr std::string_view record_name = "ActivityContextSyncStageInput";
    static constexpr auto fields() {
        return std::tuple{record::field("limit", &ActivityContextSyncStageInput::limit)};
    }
};

struct ActivityContextStageResult {
    std::vector<store::LocalActivityBufferItem> activities;
    std::string staged_at;

    static constexpr std::string_view record_name = "ActivityContextStageResult";
    static constexpr auto fields() {
        using R = ActivityContextStageResult;
        return std::tuple{record::field("activities", &R::activities),
                          record::field("stagedAt", &R::staged_at)};
    }
};

struct ActivityContextSyncInput {
    std::string local_activity_id;
    std::optional<std::string> server_activity_log_id;
    std::string status;

    static constexpr std::string_view record_name = "ActivityContextSyncInput";
    static constexpr auto fields() {
        using R = ActivityContextSyncInput;
        return std::tuple{record::field("localActivityId", &R::local_activity_id),
                          record::field("serverActivityLogId", &R::server_activity_log_id),
                          record::field("status", &R::status)};
    }
};

struct ActivityContextMarkResult {
    std::string local_activity_id;
    std::string marked_at;
    std::string sync_status;

    static constexpr std::string_view record_name = "ActivityContextMarkResult";
    static constexpr auto fields() {
        using R = ActivityContextMarkResult;
        return std::tuple{record::field("localActivityId", &R::local_activity_id),
                          record::field("markedAt", &R::marked_at),
                          record::field("syncStatus", &R::sync_status)};
    }
};

// The batch size: 20 when none is given, otherwise the given value within 1..100.
std::int64_t activity_stage_limit(const std::optional<ActivityContextSyncStageInput>& input);

// "SYNCED", "FAILED" and "SYNC_PENDING" exactly as written; any other text means LOCAL_ONLY.
std::string map_activity_sync_status(std::string_view status);

// Stores the entry as given (nothing trimmed or checked) with status LOCAL_ONLY.
Result<ActivityContextRecordResult> record_activity_context(store::LocalDbState& db,
                                                            const ActivityContextRecordInput& input);

// Hands out the due entries, oldest first: never sent, failed, or staged at least a lease ago and
// not reported since; each gets a fresh lease.
Result<ActivityContextStageResult> stage_activity_contexts_for_sync(
    store::LocalDbState& db, const std::optional<ActivityContextSyncStageInput>& input);

// Records one entry's outcome, whatever its status was; a null server id keeps the stored one.
Result<ActivityContextMarkResult> mark_activity_context_synced(store::LocalDbState& db,
                                                               const ActivityContextSyncInput& input);

}  // namespace teroa::tracking
