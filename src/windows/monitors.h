#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_preference.h"

// Monitors as the platform lists them, their ids, the choice of one monitor by id, by point or
// by preference, their logical frames, and the preference file "monitor-preference.json".
namespace teroa::windows {

// The platform's monitors in its order, and its primary one (which may be missing from the list).
struct MonitorList {
    std::vector<platform::Monitor> listed;
    std::optional<platform::Monitor> primary;
};

// The platform asked afresh; its error text unchanged.
Result<MonitorList> gather_monitors(platform::App& app);

// The name when it holds more than white space (kept exactly, untrimmed), else "monitor-" and the
// 1-based list position.
std::string monitor_id_for(const platform::Monitor& monitor, std::size_t index);

struct IdentifiedMonitor {
    platform::Monitor monitor;
    std::string id;
};

// Same name (both absent, or equal), position and size; the scale is not compared.
bool same_monitor(const platform::Monitor& a, const platform::Monitor& b);

// The reported primary with the id of its list entry ("primary" when no entry matches), else the
// first listed monitor, else none.
std::optional<IdentifiedMonitor> pick_primary_monitor(const MonitorList& monitors);
Result<std::optional<IdentifiedMonitor>> pick_primary_monitor(platform::App& app);
// "primary", or an id that matches no monitor, gives the primary; never an error for an id.
Result<std::optional<IdentifiedMonitor>> resolve_monitor_by_id(platform::App& app, const std::string& id);
Result<std::optional<platform::Monitor>> pick_preferred_monitor(platform::App& app, const std::string& id);
// The monitor holding the physical point (edges count as inside), else the nearest; the first in
// list order wins a tie unless the other is the primary.
Result<std::optional<IdentifiedMonitor>> monitor_at_point(platform::App& app, double x, double y);
std::optional<IdentifiedMonitor> monitor_at_point(const MonitorList& monitors, double x, double y);

// max(scale, 0.5); 0.5 for a scale that is not a number.
double effective_scale(double scale_factor);

// A monitor in logical pixels: its physical values divided by the effective scale, unrounded.
struct LogicalFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalFrame&, const LogicalFrame&) = default;
};
// Without a monitor: origin (0, 0), 1440 x 900.
LogicalFrame monitor_logical_frame(const std::optional<platform::Monitor>& monitor);

struct MonitorPositionInfo {
    std::int32_t x = 0;
    std::int32_t y = 0;
    static constexpr std::string_view record_name = "MonitorPosition";
    static constexpr auto fields() {
        return std::tuple{record::field("x", &MonitorPositionInfo::x),
                          record::field("y", &MonitorPositionInfo::y)};
    }
};

struct MonitorSizeInfo {
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    static constexpr std::string_view record_name = "MonitorSize";
    static constexpr auto fields() {
        return std::tuple{record::field("height", &MonitorSizeInfo::height),
                          record::field("width", &MonitorSizeInfo::width)};
    }
};

// A monitor as the pages see it: physical pixels, the scale as reported.
struct MonitorInfo {
    std::string id;
    bool is_primary = false;
    std::optional<std::string> name;
    MonitorPositionInfo position;
    double scale_factor = 1.0;
    MonitorSizeInfo size;
    static constexpr std::string_view record_name = "MonitorInfo";
    static constexpr auto fields() {
        return std::tuple{record::field("id", &MonitorInfo::id),
                          record::field("isPrimary", &MonitorInfo::is_primary),
                          record::field("name", &MonitorInfo::name),
                          record::field("position", &MonitorInfo::position),
                          record::field("scaleFactor", &MonitorInfo::scale_factor),
                          record::field("size", &MonitorInfo::size)};
    }
};

struct AppMonitorList {
    std::vector<MonitorInfo> monitors;
    std::string preferred_monitor_id;
    static constexpr std::string_view record_name = "AppMonitorList";
    static constexpr auto fields() {
        return std::tuple{record::field("monitors", &AppMonitorList::monitors),
                          record::field("preferredMonitorId", &AppMonitorList::preferred_monitor_id)};
    }
};

MonitorInfo monitor_info_for(const platform::Monitor& monitor, std::size_t index,
                             const std::optional<platform::Monitor>& primary);
// Every listed monitor, and the preferred id as passed (it may name a monitor that is gone).
Result<AppMonitorList> collect_monitor_infos(platform::App& app, const std::string& preferred_id);

Result<std::string> read_preferred_monitor_id(SharedMonitorPreferenceStore& store);

inline constexpr const char* monitor_preference_file_name = "monitor-preference.json";

Result<std::filesystem::path> monitor_preference_path(platform::App& app);
// The stored preferred monitor id: "primary" when the file cannot be examined or the id is
// blank; otherwise as stored.
Result<std::string> load_monitor_preference(platform::App& app);
// The file's text for an id: indented, no final newline.
std::string monitor_preference_text(const std::string& id);
// Replaces the file through a temporary file and a rename.
Status save_monitor_preference(platform::App& app, const std::string& id);

}  // namespace teroa::windows
