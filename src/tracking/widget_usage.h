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
#include "store/sqlite.h"

// Widget usage events and their daily roll-ups per bubble type. The device identity that goes
// with them is the store's (store/device_identity.h).
namespace teroa::tracking {

struct WidgetUsageEventInput {
    std::string bubble_type;
    std::string event_type;
    std::optional<std::string> item_id;
    std::optional<std::string> item_type;
    std::string occurred_at;
    std::optional<std::string> summary_date;

    static constexpr std::string_view record_name = "WidgetUsageEventInput";
    static constexpr auto fields() {
        using R = WidgetUsageEventInput;
        return std::tuple{
            record::field("bubbleType", &R::bubble_type), record::field("eventType", &R::event_type),
            record::field("itemId", &R::item_id),         record::field("itemType", &R::item_type),
            record::field("occurredAt", &R::occurred_at), record::field("summaryDate", &R::summary_date)};
    }
};

struct WidgetUsageEventRecordResult {
    std::string recorded_at;

    static constexpr std::string_view record_name = "WidgetUsageEventRecordResult";
    static constexpr auto fields() {
        return std::tuple{record::field("recordedAt", &WidgetUsageEventRecordResult::recorded_at)};
    }
};

struct WidgetUsageRollupInput {
    std::optional<std::string> summary_date;

    static constexpr std::string_view record_name = "WidgetUsageRollupInput";
    static constexpr auto fields() {
        return std::tuple{record::field("summaryDate", &WidgetUsageRollupInput::summary_date)};
    }
};

struct WidgetUsageRollupRecord {
    std::string bubble_type;
    std::int64_t interaction_count = 0;
    std::int64_t open_count = 0;
    std::string rollup_key;
    std::int64_t source_event_count = 0;
    std::string summary_date;
    std::int64_t visible_seconds = 0;

    static constexpr std::string_view record_name = "WidgetUsageRollupRecord";
    static constexpr auto fields() {
        using R = WidgetUsageRollupRecord;
        return std::tuple{record::field("bubbleType", &R::bubble_type),
                          record::field("interactionCount", &R::interaction_count),
                          record::field("openCount", &R::open_count),
                          record::field("rollupKey", &R::rollup_key),
                          record::field("sourceEventCount", &R::source_event_count),
                          record::field("summaryDate", &R::summary_date),
                          record::field("visibleSeconds", &R::visible_seconds)};
    }
};

struct WidgetUsageCounts {
    std::int64_t source_event_count = 0;
    std::int64_t open_count = 0;
    std::int64_t interaction_count = 0;
    // No duration is measured: one event stands for one second.
    std::int64_t visible_seconds = 0;
};

// Stores one event under its normalised time (tracking/usage_days.h).
Result<WidgetUsageEventRecordResult> record_widget_usage_event(store::LocalDbState& db,
                                                               const WidgetUsageEventInput& input);

// Counts one day and bubble type on a connection the caller has locked.
Result<WidgetUsageCounts> count_widget_usage_for_day(sqlite::Connection& connection, std::string_view day,
                                                     std::string_view bubble_type);

// Builds or refreshes the roll-ups of one day, or of every day with events when no date is
// given; a roll-up whose count changed goes back to LOCAL_ONLY.
Result<std::vector<WidgetUsageRollupRecord>> rollup_widget_usage(
    store::LocalDbState& db, const std::optional<WidgetUsageRollupInput>& input);

}  // namespace teroa::tracking
