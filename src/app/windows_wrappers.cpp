#include "app/command_wrappers.h"
#include "windows/monitor_commands.h"
#include "windows/monitor_preference.h"
#include "windows/widget_state.h"

// The windows subsystem's commands: "monitorState" is the preferred monitor, "state" the widget
// store.
namespace teroa::app::wrappers {

CommandReply list_app_monitors(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    return reply_with(windows::list_app_monitors(call.app(), *monitors));
}

CommandReply get_preferred_app_monitor(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    return reply_with(windows::get_preferred_app_monitor(call.app(), *monitors));
}

CommandReply set_preferred_app_monitor(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::AppMonitorPreferenceInput input, call.input<windows::AppMonitorPreferenceInput>());
    // No widget window is built by this program yet, so there is none to bring in line.
    return reply_with(windows::set_preferred_app_monitor(call.app(), *monitors, *widgets, input, nullptr));
}

}  // namespace teroa::app::wrappers
