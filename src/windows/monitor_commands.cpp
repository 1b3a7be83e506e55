/*
 * Pairs the preferred id held in the shared store with a monitor list the platform gives afresh.
 * Choosing a monitor passes through the file, the store, the main window, the widget states, the
 * layout file and the open widget windows in that order. The first step to fail ends the call with
 * its error, and the steps before it stay in effect.
 */
#include "windows/monitor_commands.h"

#include <mutex>
#include <vector>

#include "core/unicode.h"
#include "windows/main_window.h"
#include "windows/widget_layout.h"

namespace teroa::windows {

Result<AppMonitorList> list_app_monitors(platform::App& app, SharedMonitorPreferenceStore& monitors) {
    TEROA_TRY(std::string preferred, read_preferred_monitor_id(monitors));
    return collect_monitor_infos(app, preferred);
}

// Gives the same reply as list_app_monitors: the preferred id travels inside the full list.
Result<AppMonitorList> get_preferred_app_monitor(platform::App& app, SharedMonitorPreferenceStore& monitors) {
    return list_app_monitors(app, monitors);
}

Status choose_preferred_monitor(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                const std::string& id) {
    // Not a lock of shared state: it only keeps two choices from crossing between file and store.
    static std::mutex one_choice;
    // Held across both the file write and the store update. The store's own lock comes second and
    // only after the write, so readers of the preferred id never wait for the disk. When the write
    // fails, the store keeps the old id.
    std::lock_guard<std::mutex> choosing(one_choice);
    TEROA_CHECK(save_monitor_preference(app, id));
    TEROA_TRY(auto locked, monitors.lock());
    locked->preferred_monitor_id = id;
    return ok_status();
}

Result<AppMonitorList> set_preferred_app_monitor(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                 SharedWidgetWindowStore& widgets,
                                                 const AppMonitorPreferenceInput& input,
                                                 const ApplyWidgetState& apply) {
    // A non-blank id stays untrimmed, because monitor_id_for also keeps names exactly and the two
    // are compared below.
    const std::string id =
        unicode::is_blank(input.monitor_id) ? std::string(primary_monitor_id) : input.monitor_id;
    TEROA_TRY(MonitorList listed, gather_monitors(app));
    if (id != primary_monitor_id) {
        bool known = false;
        for (std::size_t i = 0; i < listed.listed.size() && !known; ++i)
            known = monitor_id_for(listed.listed[i], i) == id;
        if (!known) return fail("unknown monitor id: " + id);
    }
    // Must come before the main window is placed: that call gets the store, not the id.
    TEROA_CHECK(choose_preferred_monitor(app, monitors, id));
    TEROA_CHECK(place_main_window_on_preferred_monitor(app, monitors));
    std::vector<WidgetWindowState> states;
    {
        TEROA_TRY(auto locked, widgets.lock());
        for (auto& [key, state] : locked->states) {
            // A widget state has no "primary" id; an empty monitor_id stands for it.
            state.monitor_id = id == primary_monitor_id ? std::nullopt : std::optional<std::string>(id);
            states.push_back(state);
        }
    }
    TEROA_CHECK(persist_widget_store(app, widgets));
    if (apply)
        for (const WidgetWindowState& state : states) {
            // Works on the copies, so the widget store is unlocked while windows change.
            Result<WidgetWindowState> applied = apply(app, monitors, state);
            if (!applied.ok()) return applied.failure();
        }
    return collect_monitor_infos(app, id);
}

}  // namespace teroa::windows
