#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "store/sqlite.h"

// Row readers shared with other subsystems.
namespace teroa::store {

// One staged row of local_activity_buffer; time texts pass through as stored.
struct LocalActivityBufferItem {
    std::string app_name;
    std::string captured_at;
    std::optional<std::int64_t> duration_seconds;
    std::string ended_at;
    std::string local_activity_id;
    std::optional<std::string> room_id;
    std::string started_at;
    std::optional<std::string> window_title;

    static constexpr std::string_view record_name = "LocalActivityBufferItem";
    static constexpr auto fields() {
        using R = LocalActivityBufferItem;
        return std::tuple{record::field("appName", &R::app_name),
                          record::field("capturedAt", &R::captured_at),
                          record::field("durationSeconds", &R::duration_seconds),
                          record::field("endedAt", &R::ended_at),
                          record::field("localActivityId", &R::local_activity_id),
                          record::field("roomId", &R::room_id),
                          record::field("startedAt", &R::started_at),
                          record::field("windowTitle", &R::window_title)};
    }
};

// Reads the current row of a query whose first eight columns are id, room_id, app_name,
// window_title, duration_seconds, started_at, ended_at, captured_at, in that order.
Result<LocalActivityBufferItem> map_activity_buffer_row(const sqlite::Statement& row);

// Steps through the query's rows; the first error drops everything read so far.
Result<std::vector<LocalActivityBufferItem>> collect_activity_buffer_rows(sqlite::Statement& query);

}  // namespace teroa::store
