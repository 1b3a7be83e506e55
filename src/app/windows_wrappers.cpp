/*
 * Adapts command calls to the windows functions: a wrapper takes what its function needs out of
 * the CommandCall, calls the function and turns the outcome into a CommandReply. A step inside
 * TEROA_TRY that fails ends the command there, so the windows function runs only once its
 * arguments are complete. The calling window and the stores are fetched before the input is
 * parsed, so a missing store is reported ahead of a malformed input. The wrappers keep no state of
 * their own; whatever lasts between calls lives behind the functions and stores they pass on.
 */
#include "app/command_wrappers.h"
#include "windows/app_ready.h"
#include "windows/main_window.h"
#include "windows/monitor_commands.h"
#include "windows/monitor_preference.h"
#include "windows/pointer_poller.h"
#include "windows/widget_events.h"
#include "windows/widget_state.h"
#include "windows/widget_windows.h"

// The windows subsystem's commands on monitors, the main window, the widget's readiness, bar items
// and click-through ("monitorState" is the preferred monitor, "state" the widget store). The
// commands that open, close and set up widget windows are apart, so that both compile side by side.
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
    // The function that applies widget state to a window goes in as an argument, next to the
    // widget store, so the monitor code is given its way of updating widget windows by this call.
    return reply_with(windows::set_preferred_app_monitor(call.app(), *monitors, *widgets, input,
                                                         windows::apply_widget_state_to_window));
}

CommandReply show_main_window(CommandCall& call) {
    // The input may be left out; the function then receives an empty optional and has to cope with
    // it.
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
    // Reads one argument by its name instead of a whole input structure. The type is signed, so
    // zero and negative counts also reach the windows function.
    TEROA_TRY(std::int64_t count, call.input<std::int64_t>("count"));
    windows::set_app_badge_count(call.app(), count);
    // The call above yields no result to convert, so the reply text is written out directly.
    return std::string("null");
}

CommandReply app_ready(CommandCall& call) {
    // The window is the one that made the call, not one named in the input.
    TEROA_TRY(auto window, call.window());
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(std::optional<windows::AppReadyInput> input, call.optional_input<windows::AppReadyInput>());
    return reply_with(windows::app_ready(call.app(), *window, *monitors, *widgets, input));
}

CommandReply get_widget_bar_items(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    return reply_with(windows::get_widget_bar_items(*widgets));
}

CommandReply seed_widget_bar_items(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // Seeding works without a room context, whereas set_widget_room_context below insists on one.
    TEROA_TRY(std::optional<windows::WidgetRoomContextInput> input,
              call.optional_input<windows::WidgetRoomContextInput>());
    return reply_with(windows::seed_widget_bar_items(call.app(), *widgets, input));
}

CommandReply set_widget_room_context(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetRoomContextInput input, call.input<windows::WidgetRoomContextInput>());
    return reply_with(windows::set_widget_room_context(call.app(), *widgets, input));
}

CommandReply set_widget_interactive_rects(CommandCall& call) {
    // The rectangles are tied to the calling window, so the input has no say in which window they
    // apply to.
    TEROA_TRY(auto window, call.window());
    TEROA_TRY(windows::WidgetInteractiveRectsInput input, call.input<windows::WidgetInteractiveRectsInput>());
    return reply_null(windows::set_widget_interactive_rects(call.app(), *window, input));
}

// Only the calling window's label matters; these never fail.
CommandReply notify_widget_drag_started(CommandCall& call) {
    // Takes the label straight from the page call instead of through call.window(), which leaves
    // no lookup here that could fail.
    windows::notify_widget_drag_started(call.page_call().window_label);
    return std::string("null");
}

CommandReply notify_widget_pointer_seen(CommandCall& call) {
    windows::notify_widget_pointer_seen(call.page_call().window_label);
    return std::string("null");
}

}  // namespace teroa::app::wrappers
