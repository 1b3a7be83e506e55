#include "app/command_wrappers.h"
#include "windows/main_window.h"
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

CommandReply show_main_window(CommandCall& call) {
    TEROA_TRY(std::optional<windows::MainWindowShowInput> input,
              call.optional_input<windows::MainWindowShowInput>());
    return reply_null(windows::show_main_window(call.app(), input));
}

CommandReply open_main_window_route(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(windows::MainWindowRouteInput input, call.input<windows::MainWindowRouteInput>());
    return reply_with(windows::open_main_window_route(call.app(), *monitors, input));
}

CommandReply set_app_badge_count(CommandCall& call) {
    TEROA_TRY(std::int64_t count, call.input<std::int64_t>("count"));
    windows::set_app_badge_count(call.app(), count);
    return std::string("null");
}

}  // namespace teroa::app::wrappers
