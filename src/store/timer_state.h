/*
 * Declares the two ends of timer resumption: one call records the state of a server time log, the
 * other looks for one that still needs attention, and both work on the LocalDbState the caller
 * passes in. The structs are plain data; each lists its outward field names beside pointers to its
 * members, so generic record code can walk them without knowing the type. Failures come back
 * through Result.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// The last known state of each server time log, so that a timer left running can be resumed.
namespace teroa::store {

struct TimerStateRecordInput {
    std::optional<std::string> room_id;
    std::string server_time_log_id;
    std::optional<std::string> started_at;
    // Any text fits here. normalize_timer_status matches exactly, so a word that differs from a
    // known one only in letter case becomes "NONE".
    std::string status;

    static constexpr std::string_view record_name = "TimerStateRecordInput";
    static constexpr auto fields() {
        using R = TimerStateRecordInput;
        // A member missing from this tuple is invisible to code that walks fields(), so a new
        // member needs an entry here too.
        return std::tuple{record::field("roomId", &R::room_id),
                          record::field("serverTimeLogId", &R::server_time_log_id),
                          record::field("startedAt", &R::started_at), record::field("status", &R::status)};
    }
};

struct TimerStateRecordResult {
    std::string local_time_log_id;
    std::string recorded_at;
    std::string server_time_log_id;
    std::string status;

    static constexpr std::string_view record_name = "TimerStateRecordResult";
    static constexpr auto fields() {
        using R = TimerStateRecordResult;
        return std::tuple{record::field("localTimeLogId", &R::local_time_log_id),
                          record::field("recordedAt", &R::recorded_at),
                          record::field("serverTimeLogId", &R::server_time_log_id),
                          record::field("status", &R::status)};
    }
};

// Both ids are optional because there may be no time log to recover; recovery_required starts as
// false, which suits that case.
struct TimerStateRecoverResult {
    std::optional<std::string> local_time_log_id;
    bool recovery_required = false;
    std::optional<std::string> server_time_log_id;
    std::string status;

    static constexpr std::string_view record_name = "TimerStateRecoverResult";
    static constexpr auto fields() {
        using R = TimerStateRecoverResult;
        return std::tuple{record::field("localTimeLogId", &R::local_time_log_id),
                          record::field("recoveryRequired", &R::recovery_required),
                          record::field("serverTimeLogId", &R::server_time_log_id),
                          record::field("status", &R::status)};
    }
};

// The service's status word as stored: exact matches only, everything else is "NONE".
std::string normalize_timer_status(std::string_view status);

Result<TimerStateRecordResult> record_timer_state(LocalDbState& db, const TimerStateRecordInput& input);
// Only reads: the newest time log left RUNNING or RECOVERY_NEEDED, reported as RECOVERY_NEEDED.
Result<TimerStateRecoverResult> recover_timer_state(LocalDbState& db);

}  // namespace teroa::store
