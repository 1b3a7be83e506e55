/*
 * Declares the exchange between stored usage roll-ups and the code that sends them. A caller first
 * stages roll-ups with sync_widget_usage_summary, sends the returned records, then passes their
 * keys to the synced or the failed mark. Each input and result type lists its fields under
 * external names through fields(), next to a record name.
 */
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
#include "tracking/widget_usage.h"

// Hand-over of usage roll-ups to the pages, which send them: staging into the outbox and the two
// marks that report how sending ended.
namespace teroa::tracking {

// Written to the outbox when staging and matched again by both marks. Changing it would leave rows
// already stored under the old value unmatched.
inline constexpr std::string_view usage_summary_operation = "widget_usage_summary";
inline constexpr std::string_view default_sync_error_message = "server sync failed";

struct WidgetUsageSummarySyncInput {
    // No value selects all waiting roll-ups; an empty list selects none. Keys of roll-ups that are
    // not waiting have no effect.
    std::optional<std::vector<std::string>> rollup_keys;

    static constexpr std::string_view record_name = "WidgetUsageSummarySyncInput";
    // The external name is given separately from the member, so renaming the member leaves it
    // unchanged.
    static constexpr auto fields() {
        return std::tuple{record::field("rollupKeys", &WidgetUsageSummarySyncInput::rollup_keys)};
    }
};

struct WidgetUsageSummaryMarkSyncedInput {
    // Unlike the sync input, the list is not optional: marking needs explicit keys, and an empty
    // list changes no rows.
    std::vector<std::string> rollup_keys;

    static constexpr std::string_view record_name = "WidgetUsageSummaryMarkSyncedInput";
    static constexpr auto fields() {
        return std::tuple{record::field("rollupKeys", &WidgetUsageSummaryMarkSyncedInput::rollup_keys)};
    }
};

struct WidgetUsageSummaryMarkFailedInput {
    // One message applies to all the listed keys; default_sync_error_message stands in when it is
    // absent.
    std::optional<std::string> error_message;
    std::vector<std::string> rollup_keys;

    static constexpr std::string_view record_name = "WidgetUsageSummaryMarkFailedInput";
    static constexpr auto fields() {
        using R = WidgetUsageSummaryMarkFailedInput;
        return std::tuple{record::field("errorMessage", &R::error_message),
                          record::field("rollupKeys", &R::rollup_keys)};
    }
};

struct WidgetUsageSummarySyncResult {
    // Staging leaves this at zero. Failures to send are reported later through the failed mark.
    std::int64_t failed_count = 0;
    std::vector<WidgetUsageRollupRecord> rollups;
    // Equals the size of rollups, so it is the number staged after filtering.
    std::int64_t sent_count = 0;
    std::string synced_at;

    static constexpr std::string_view record_name = "WidgetUsageSummarySyncResult";
    static constexpr auto fields() {
        using R = WidgetUsageSummarySyncResult;
        return std::tuple{record::field("failedCount", &R::failed_count),
                          record::field("rollups", &R::rollups), record::field("sentCount", &R::sent_count),
                          record::field("syncedAt", &R::synced_at)};
    }
};

struct WidgetUsageSummaryMarkSyncedResult {
    std::string completed_at;
    // Counts updates that matched a roll-up row, so it can be lower than the number of keys given.
    std::int64_t synced_count = 0;

    static constexpr std::string_view record_name = "WidgetUsageSummaryMarkSyncedResult";
    static constexpr auto fields() {
        using R = WidgetUsageSummaryMarkSyncedResult;
        return std::tuple{record::field("completedAt", &R::completed_at),
                          record::field("syncedCount", &R::synced_count)};
    }
};

struct WidgetUsageSummaryMarkFailedResult {
    std::string completed_at;
    // Counted from roll-up rows, not outbox rows, so an unknown key is left out.
    std::int64_t failed_count = 0;

    static constexpr std::string_view record_name = "WidgetUsageSummaryMarkFailedResult";
    static constexpr auto fields() {
        using R = WidgetUsageSummaryMarkFailedResult;
        return std::tuple{record::field("completedAt", &R::completed_at),
                          record::field("failedCount", &R::failed_count)};
    }
};

// Stages every roll-up that waits for sending (LOCAL_ONLY, FAILED, or SYNC_PENDING without an
// outcome), recounted, into the outbox under its roll-up key, and moves it to SYNC_PENDING. A
// staged-again roll-up's outbox row keeps its status; only its payload and time change.
Result<WidgetUsageSummarySyncResult> sync_widget_usage_summary(
    store::LocalDbState& db, const std::optional<WidgetUsageSummarySyncInput>& input);

// Sets the roll-ups to SYNCED and their outbox rows to SENT, which takes them out of later staging
// until a changed count returns them to LOCAL_ONLY.
Result<WidgetUsageSummaryMarkSyncedResult> mark_widget_usage_summary_synced(
    store::LocalDbState& db, const WidgetUsageSummaryMarkSyncedInput& input);

// Sets both rows to FAILED and raises the outbox retry count. The roll-ups stay eligible for the
// next staging.
Result<WidgetUsageSummaryMarkFailedResult> mark_widget_usage_summary_failed(
    store::LocalDbState& db, const WidgetUsageSummaryMarkFailedInput& input);

}  // namespace teroa::tracking
