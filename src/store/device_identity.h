#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// The per-installation identity that the usage summaries carry.
namespace teroa::store {

struct WidgetUsageDeviceIdResult {
    std::string device_id;

    static constexpr std::string_view record_name = "WidgetUsageDeviceIdResult";
    static constexpr auto fields() {
        return std::tuple{record::field("deviceId", &WidgetUsageDeviceIdResult::device_id)};
    }
};

// The stored id, or a new "tauri-widget-" + UUID written once. The lock spans the read and the
// write, so concurrent first calls agree on one id.
Result<WidgetUsageDeviceIdResult> get_or_create_widget_usage_device_id(LocalDbState& db);

}  // namespace teroa::store
