/*
 * Decodes the commands that place windows and passes them to the windows subsystem. The wrappers
 * differ in what they resolve: placing across monitors takes the monitor preference and the widget
 * store, the bar commands take the call's window and the widget store, and closing the overlay
 * needs only the app. The stores are passed on without being locked here, so the functions called
 * decide when to lock them and for how long.
 */
#include "app/command_wrappers.h"
#include "windows/bar_drag.h"
#include "windows/monitor_commands.h"
#include "windows/monitor_preference.h"
#include "windows/onboarding_overlay.h"
#include "windows/widget_arrange.h"
#include "windows/widget_move.h"
#include "windows/widget_state.h"

// The widget commands that place windows: arranging, moving to a monitor or a position, dragging
// the bar, and the onboarding overlay.
namespace teroa::app::wrappers {

CommandReply arrange_widget_windows(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // With no input the function gets an empty optional and still runs, so arranging needs no
    // arguments from the caller.
    TEROA_TRY(std::optional<windows::ArrangeWidgetWindowsInput> input,
              call.optional_input<windows::ArrangeWidgetWindowsInput>());
    return reply_with(windows::arrange_widget_windows(call.app(), *monitors, *widgets, input));
}

CommandReply move_widget_windows_to_monitor(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // The target monitor must come with the call; the stored preference is passed as well but does
    // not stand in for a missing input.
    TEROA_TRY(windows::AppMonitorPreferenceInput input, call.input<windows::AppMonitorPreferenceInput>());
    return reply_with(windows::move_widget_windows_to_monitor(call.app(), *monitors, *widgets, input));
}

CommandReply set_widget_window_position(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetWindowPositionInput input, call.input<windows::WidgetWindowPositionInput>());
    return reply_with(windows::set_widget_window_position(call.app(), *monitors, *widgets, input));
}

CommandReply drag_widget_bar_window(CommandCall& call) {
    // The window comes from the call and is resolved first, so a call without a usable one fails
    // before the widget store is looked up.
    TEROA_TRY(auto window, call.window());
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetBarDragInput input, call.input<windows::WidgetBarDragInput>());
    return reply_with(windows::drag_widget_bar_window(call.app(), *window, *widgets, input));
}

CommandReply set_widget_bar_preview_placement(CommandCall& call) {
    TEROA_TRY(auto window, call.window());
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // Has its own input type but resolves the same window and store as the drag command; neither
    // of the two gets the monitor preference.
    TEROA_TRY(windows::WidgetBarPreviewPlacementInput input,
              call.input<windows::WidgetBarPreviewPlacementInput>());
    return reply_with(windows::set_widget_bar_preview_placement(call.app(), *window, *widgets, input));
}

CommandReply open_onboarding_overlay(CommandCall& call) {
    // Opening needs the monitor preference, so it fails if that state cannot be resolved; closing
    // does not depend on it.
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    return reply_null(windows::open_onboarding_overlay(call.app(), *monitors));
}

CommandReply close_onboarding_overlay(CommandCall& call) {
    return reply_null(windows::close_onboarding_overlay(call.app()));
}

}  // namespace teroa::app::wrappers
