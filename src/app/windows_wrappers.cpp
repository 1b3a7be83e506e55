#include "app/command_wrappers.h"
#include "store/local_db.h"
#include "windows/app_ready.h"
#include "windows/authenticated_surfaces.h"
#include "windows/bubble_resize.h"
#include "windows/main_window.h"
#include "windows/monitor_commands.h"
#include "windows/monitor_preference.h"
#include "windows/pointer_poller.h"
#include "windows/widget_close.h"
#include "windows/widget_events.h"
#include "windows/widget_open.h"
#include "windows/widget_settings.h"
#include "windows/widget_state.h"
#include "windows/widget_windows.h"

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
    return reply_with(windows::set_preferred_app_monitor(call.app(), *monitors, *widgets, input,
                                                         windows::apply_widget_state_to_window));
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

CommandReply app_ready(CommandCall& call) {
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
    TEROA_TRY(auto window, call.window());
    TEROA_TRY(windows::WidgetInteractiveRectsInput input, call.input<windows::WidgetInteractiveRectsInput>());
    return reply_null(windows::set_widget_interactive_rects(call.app(), *window, input));
}

// Only the calling window's label matters; these never fail.
CommandReply notify_widget_drag_started(CommandCall& call) {
    windows::notify_widget_drag_started(call.page_call().window_label);
    return std::string("null");
}

CommandReply notify_widget_pointer_seen(CommandCall& call) {
    windows::notify_widget_pointer_seen(call.page_call().window_label);
    return std::string("null");
}

CommandReply open_widget_window(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(auto flag, call.state<windows::AuthenticatedSurfacesFlag>("authState"));
    TEROA_TRY(std::optional<windows::WidgetWindowOpenInput> input,
              call.optional_input<windows::WidgetWindowOpenInput>());
    return reply_with(windows::open_widget_window(call.app(), *monitors, *widgets, *flag, input));
}

CommandReply open_widget_windows(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(auto flag, call.state<windows::AuthenticatedSurfacesFlag>("authState"));
    TEROA_TRY(windows::WidgetWindowsOpenInput input, call.input<windows::WidgetWindowsOpenInput>());
    return reply_with(windows::open_widget_windows(call.app(), *monitors, *widgets, *flag, input));
}

CommandReply close_widget_window(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // Resolved like the other widget commands, though closing never asks for it.
    TEROA_TRY([[maybe_unused]] auto flag, call.state<windows::AuthenticatedSurfacesFlag>("authState"));
    TEROA_TRY(std::optional<windows::WidgetWindowTargetInput> input,
              call.optional_input<windows::WidgetWindowTargetInput>());
    return reply_with(windows::close_widget_window(call.app(), *monitors, *widgets, input));
}

CommandReply close_all_widget_windows(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    return reply_with(windows::close_all_widget_windows(call.app(), *widgets));
}

CommandReply toggle_widget_window(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(auto flag, call.state<windows::AuthenticatedSurfacesFlag>("authState"));
    TEROA_TRY(std::optional<windows::WidgetWindowTargetInput> input,
              call.optional_input<windows::WidgetWindowTargetInput>());
    return reply_with(windows::toggle_widget_window(call.app(), *monitors, *widgets, *flag, input));
}

CommandReply set_widget_window_mode(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetWindowModeInput input, call.input<windows::WidgetWindowModeInput>());
    return reply_with(windows::set_widget_window_mode(call.app(), *monitors, *widgets, input));
}

CommandReply toggle_widget_dock_orb(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(std::optional<windows::WidgetBooleanInput> input,
              call.optional_input<windows::WidgetBooleanInput>());
    return reply_with(windows::toggle_widget_dock_orb(call.app(), *widgets, input));
}

CommandReply set_widget_always_on_top(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetBooleanInput input, call.input<windows::WidgetBooleanInput>());
    return reply_with(windows::set_widget_always_on_top(call.app(), *monitors, *widgets, input));
}

CommandReply set_widget_click_through(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetBooleanInput input, call.input<windows::WidgetBooleanInput>());
    return reply_with(windows::set_widget_click_through(call.app(), *monitors, *widgets, input));
}

CommandReply update_widget_tray_state(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetBooleanInput input, call.input<windows::WidgetBooleanInput>());
    return reply_with(windows::update_widget_tray_state(call.app(), *widgets, input));
}

CommandReply set_widget_floats_over_fullscreen(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetBooleanInput input, call.input<windows::WidgetBooleanInput>());
    return reply_null(windows::set_widget_floats_over_fullscreen(*widgets, input));
}

CommandReply get_widget_window_state(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(std::optional<windows::WidgetWindowTargetInput> input,
              call.optional_input<windows::WidgetWindowTargetInput>());
    return reply_with(windows::get_widget_window_state(*widgets, input));
}

CommandReply register_widget_shortcut(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetShortcutInput input, call.input<windows::WidgetShortcutInput>());
    return reply_with(windows::register_widget_shortcut(call.app(), *widgets, input));
}

CommandReply resize_widget_window(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("db"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetWindowResizeInput input, call.input<windows::WidgetWindowResizeInput>());
    return reply_with(windows::resize_widget_window(call.app(), *db, *widgets, input));
}

}  // namespace teroa::app::wrappers
