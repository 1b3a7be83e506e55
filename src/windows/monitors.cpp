/*
 * Asks the platform for its monitors on each lookup instead of caching them, so a screen plugged
 * in or out shows up in the next answer. monitor_id_for is the one rule for ids, both when they
 * are handed out and when they are matched, and it needs the monitor's index in the full platform
 * list. The preference file is read and written here without touching the shared store; callers
 * keep the two in step.
 */
#include "windows/monitors.h"

#include <cmath>

#include "core/json.h"
#include "core/record_text.h"
#include "core/unicode.h"
#include "windows/preference_files.h"

namespace teroa::windows {

namespace {

// Only the reading side uses this record. monitor_preference_text writes the same key by hand, so
// a renamed key has to change in both places.
struct StoredAppMonitorPreference {
    std::string preferred_monitor_id;
    static constexpr std::string_view record_name = "StoredAppMonitorPreference";
    static constexpr auto fields() {
        return std::tuple{
            record::field("preferredMonitorId", &StoredAppMonitorPreference::preferred_monitor_id)};
    }
};

// Differences of two distances below one unit in the last place of 1.0 count as a tie.
constexpr double distance_tie = 2.220446049250313e-16;

// How far the point lies outside low..high on one axis, with both ends inside: for 0..1920, 2000
// gives 80, -5 gives 5 and 1920 gives 0.
double axis_distance(double point, double low, double high) {
    if (point < low) return low - point;
    if (point > high) return point - high;
    return 0;
}

}  // namespace

// Fails as a whole when either question fails, so callers never see a list without knowing whether
// a primary was reported.
Result<MonitorList> gather_monitors(platform::App& app) {
    MonitorList monitors;
    TEROA_TRY(monitors.listed, app.monitors());
    TEROA_TRY(monitors.primary, app.primary_monitor());
    return monitors;
}

std::string monitor_id_for(const platform::Monitor& monitor, std::size_t index) {
    if (monitor.name && !unicode::is_blank(*monitor.name)) return *monitor.name;
    // Index 0 gives "monitor-1". Such an id follows the list order, so it can point to another
    // screen once the order changes.
    return "monitor-" + std::to_string(index + 1);
}

bool same_monitor(const platform::Monitor& a, const platform::Monitor& b) {
    return a.name == b.name && a.position == b.position && a.size == b.size;
}

std::optional<IdentifiedMonitor> pick_primary_monitor(const MonitorList& monitors) {
    const std::vector<platform::Monitor>& listed = monitors.listed;
    if (!monitors.primary) {
        if (listed.empty()) return std::nullopt;
        return IdentifiedMonitor{listed[0], monitor_id_for(listed[0], 0)};
    }
    // The primary is reported apart from the list, so its entry has to be found by comparison;
    // only the index there gives the id that the other lookups would give it.
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (same_monitor(listed[i], *monitors.primary))
            return IdentifiedMonitor{*monitors.primary, monitor_id_for(listed[i], i)};
    return IdentifiedMonitor{*monitors.primary, primary_monitor_id};
}

Result<std::optional<IdentifiedMonitor>> pick_primary_monitor(platform::App& app) {
    TEROA_TRY(MonitorList monitors, gather_monitors(app));
    return pick_primary_monitor(monitors);
}

Result<std::optional<IdentifiedMonitor>> resolve_monitor_by_id(platform::App& app, const std::string& id) {
    TEROA_TRY(MonitorList monitors, gather_monitors(app));
    // "primary" skips the search, so it means the primary even if a monitor bears that name. When
    // two monitors share a name, the first in the list is taken.
    if (id != primary_monitor_id)
        for (std::size_t i = 0; i < monitors.listed.size(); ++i)
            if (monitor_id_for(monitors.listed[i], i) == id)
                return std::optional<IdentifiedMonitor>{IdentifiedMonitor{monitors.listed[i], id}};
    return pick_primary_monitor(monitors);
}

Result<std::optional<platform::Monitor>> pick_preferred_monitor(platform::App& app, const std::string& id) {
    TEROA_TRY(std::optional<IdentifiedMonitor> found, resolve_monitor_by_id(app, id));
    if (!found) return std::optional<platform::Monitor>{};
    return std::optional<platform::Monitor>{found->monitor};
}

Result<std::optional<IdentifiedMonitor>> monitor_at_point(platform::App& app, double x, double y) {
    TEROA_TRY(MonitorList monitors, gather_monitors(app));
    return monitor_at_point(monitors, x, y);
}

std::optional<IdentifiedMonitor> monitor_at_point(const MonitorList& monitors, double x, double y) {
    // The primary's id is worked out once, before the search, and stays empty when no primary is
    // reported or it matches no entry; then ties go by list order alone.
    std::optional<std::string> primary_id;
    if (monitors.primary)
        for (std::size_t i = 0; i < monitors.listed.size() && !primary_id; ++i)
            if (same_monitor(monitors.listed[i], *monitors.primary))
                primary_id = monitor_id_for(monitors.listed[i], i);
    std::optional<IdentifiedMonitor> best;
    double best_distance = 0;
    bool best_is_primary = false;
    for (std::size_t i = 0; i < monitors.listed.size(); ++i) {
        const platform::Monitor& monitor = monitors.listed[i];
        const double left = monitor.position.x;
        const double top = monitor.position.y;
        const double dx = axis_distance(x, left, left + monitor.size.width);
        const double dy = axis_distance(y, top, top + monitor.size.height);
        // The squared distance orders monitors just as the true one does, so no root is needed; a
        // point inside gives 0. A point 30 to the right of and 40 below a monitor gives 900 + 1600
        // = 2500.
        const double distance = dx * dx + dy * dy;
        std::string id = monitor_id_for(monitor, i);
        const bool is_primary = primary_id && *primary_id == id;
        // Neighbours share an edge: with monitors at 0..1920 and 1920..3840, x = 1920 is at
        // distance 0 from both. The first one is kept unless the second is the primary, which then
        // replaces it.
        if (!best || distance < best_distance ||
            (is_primary && !best_is_primary && std::fabs(distance - best_distance) < distance_tie)) {
            best = IdentifiedMonitor{monitor, std::move(id)};
            best_distance = distance;
            best_is_primary = is_primary;
        }
    }
    return best;
}

double effective_scale(double scale_factor) {
    // std::max would hand back a NaN given as its first argument, since every comparison with NaN
    // is false. The floor of 0.5 also keeps the divisions by the scale away from zero.
    if (std::isnan(scale_factor)) return 0.5;
    return std::max(scale_factor, 0.5);
}

// At scale 2, a 3840 x 2160 monitor at (2560, 0) becomes 1920 x 1080 at (1280, 0). The origin is
// divided by the monitor's own scale too, so frames of monitors with different scales don't join
// edge to edge.
LogicalFrame monitor_logical_frame(const std::optional<platform::Monitor>& monitor) {
    if (!monitor) return LogicalFrame{0, 0, 1440, 900};
    const double s = effective_scale(monitor->scale_factor);
    return LogicalFrame{monitor->position.x / s, monitor->position.y / s, monitor->size.width / s,
                        monitor->size.height / s};
}

MonitorInfo monitor_info_for(const platform::Monitor& monitor, std::size_t index,
                             const std::optional<platform::Monitor>& primary) {
    MonitorInfo info;
    info.id = monitor_id_for(monitor, index);
    info.is_primary = primary && same_monitor(monitor, *primary);
    info.name = monitor.name;
    info.position = {monitor.position.x, monitor.position.y};
    info.scale_factor = monitor.scale_factor;
    // Height comes first, in the member order of MonitorSizeInfo; swapping the two would compile
    // without complaint.
    info.size = {monitor.size.height, monitor.size.width};
    return info;
}

Result<AppMonitorList> collect_monitor_infos(platform::App& app, const std::string& preferred_id) {
    TEROA_TRY(MonitorList monitors, gather_monitors(app));
    AppMonitorList list;
    for (std::size_t i = 0; i < monitors.listed.size(); ++i)
        list.monitors.push_back(monitor_info_for(monitors.listed[i], i, monitors.primary));
    list.preferred_monitor_id = preferred_id;
    return list;
}

// Copies the id while the lock is held, so the caller can use it after the lock is gone.
Result<std::string> read_preferred_monitor_id(SharedMonitorPreferenceStore& store) {
    TEROA_TRY(auto locked, store.lock());
    return locked->preferred_monitor_id;
}

Result<std::filesystem::path> monitor_preference_path(platform::App& app) {
    Result<std::filesystem::path> dir = app.config_dir();
    if (!dir.ok()) return fail("app_config_dir resolve failed: " + dir.error());
    return *dir / monitor_preference_file_name;
}

Result<std::string> load_monitor_preference(platform::App& app) {
    TEROA_TRY(std::filesystem::path path, monitor_preference_path(app));
    TEROA_TRY(std::optional<std::string> text, read_preference_file(path));
    // No text is the ordinary state before a first choice, not an error. Text that is there but
    // can't be decoded does fail.
    if (!text) return std::string(primary_monitor_id);
    if (!unicode::is_valid_utf8(*text)) return fail(invalid_utf8_text);
    // Byte order marks go before the trim, so that white space behind them is trimmed as well.
    TEROA_TRY(StoredAppMonitorPreference stored,
              record::decode_text<StoredAppMonitorPreference>(unicode::trim(skip_byte_order_marks(*text))));
    if (unicode::is_blank(stored.preferred_monitor_id)) return std::string(primary_monitor_id);
    return stored.preferred_monitor_id;
}

std::string monitor_preference_text(const std::string& id) {
    std::string text = "{\n  \"preferredMonitorId\": ";
    // The id can be any monitor name, so it goes through the JSON writer instead of being put
    // between quotes directly.
    json::write_string(text, id);
    text += "\n}";
    return text;
}

Status save_monitor_preference(platform::App& app, const std::string& id) {
    TEROA_TRY(std::filesystem::path path, monitor_preference_path(app));
    return write_preference_file(path, monitor_preference_text(id));
}

}  // namespace teroa::windows
