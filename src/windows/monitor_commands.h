#pragma once

#include <functional>
#include <string>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_preference.h"
#include "windows/monitors.h"
#include "windows/widget_state.h"

// The pages' monitor commands: the monitor list with the preferred id, and choosing the
// preferred monitor for the main window and the widget.
namespace teroa::windows {

// The input of choosing a monitor (and of moving the widget to one): "primary", a monitor's name
// or monitor-N; blank means "primary".
struct AppMonitorPreferenceInput {
    std::string monitor_id;
    static constexpr std::string_view record_name = "AppMonitorPreferenceInput";
    static constexpr auto fields() {
        return std::tuple{record::field("monitorId", &AppMonitorPreferenceInput::monitor_id)};
    }
};

Result<AppMonitorList> list_app_monitors(platform::App& app, SharedMonitorPreferenceStore& monitors);
Result<AppMonitorList> get_preferred_app_monitor(platform::App& app, SharedMonitorPreferenceStore& monitors);

// Saves the id to the preference file and then holds it in the store. Choices are made one at a
// time, so the file and the store end with the same last choice when two overlap.
Status choose_preferred_monitor(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                const std::string& id);

// Brings an open widget window in line with its state and does nothing for a state whose window
// is not open; the widget window layer provides it.
using ApplyWidgetState = std::function<Result<WidgetWindowState>(
    platform::App&, SharedMonitorPreferenceStore&, const WidgetWindowState&)>;

// Checks the id against the connected monitors, saves and holds it, centres the main window on
// it, moves every widget state to it (positions stay relative to the monitor), saves the layout
// and applies each state to its window. Replies the monitor list for the new id.
Result<AppMonitorList> set_preferred_app_monitor(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                 SharedWidgetWindowStore& widgets,
                                                 const AppMonitorPreferenceInput& input,
                                                 const ApplyWidgetState& apply);

}  // namespace teroa::windows
