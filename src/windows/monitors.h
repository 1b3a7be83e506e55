#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_preference.h"

// Monitor ids and the choice of the preferred monitor.
namespace teroa::windows {

// The name when it holds more than white space, else "monitor-" and the 1-based list position.
std::string monitor_id_for(const platform::Monitor& monitor, std::size_t index);

struct IdentifiedMonitor {
    platform::Monitor monitor;
    std::string id;
};

// The reported primary with the id of its list entry ("primary" when no entry matches), else the
// first listed monitor, else none.
Result<std::optional<IdentifiedMonitor>> pick_primary_monitor(platform::App& app);
// "primary", or an id that matches no monitor, gives the primary; never an error for an id.
Result<std::optional<IdentifiedMonitor>> resolve_monitor_by_id(platform::App& app, const std::string& id);
Result<std::optional<platform::Monitor>> pick_preferred_monitor(platform::App& app, const std::string& id);

Result<std::string> read_preferred_monitor_id(SharedMonitorPreferenceStore& store);

inline constexpr const char* monitor_preference_file_name = "monitor-preference.json";

// The stored preferred monitor id of "monitor-preference.json": "primary" when the file cannot be
// examined or the id is blank; otherwise as stored.
Result<std::string> load_monitor_preference(platform::App& app);

}  // namespace teroa::windows
