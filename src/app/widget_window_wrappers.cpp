/*
 * Connects the widget window commands to the windows subsystem. Each wrapper resolves the shared
 * states its function takes, then decodes the input, and stops at the first failure, so no window
 * is changed by a call that is only partly valid. The widget store is common to all of them; the
 * monitor preference, the sign-in flag and the database are added where a function takes them.
 * Nothing is locked here: the functions receive the shared objects and do their own locking.
 */
#include "app/command_wrappers.h"
#include "store/local_db.h"
#include "windows/authenticated_surfaces.h"
#include "windows/bubble_resize.h"
#include "windows/monitor_preference.h"
#include "windows/widget_close.h"
#include "windows/widget_open.h"
#include "windows/widget_settings.h"
#include "windows/widget_state.h"
#include "windows/widget_windows.h"

// The windows subsystem's commands that open, close, toggle, set up and resize widget windows:
// "monitorState" is the preferred monitor, "state" the widget store.
namespace teroa::app::wrappers {

CommandReply open_widget_window(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // The flag object itself is passed, not a value read from it here, so the function sees its
    // state at the time it looks.
    TEROA_TRY(auto flag, call.state<windows::AuthenticatedSurfacesFlag>("authState"));
    // A call without input is valid and reaches the function as an empty optional, which must not
    // be read without a check.
    TEROA_TRY(std::optional<windows::WidgetWindowOpenInput> input,
              call.optional_input<windows::WidgetWindowOpenInput>());
    return reply_with(windows::open_widget_window(call.app(), *monitors, *widgets, *flag, input));
}

CommandReply open_widget_windows(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(auto flag, call.state<windows::AuthenticatedSurfacesFlag>("authState"));
    // Opening several windows requires an input, unlike opening one: there is no empty case for
    // the function to handle.
    TEROA_TRY(windows::WidgetWindowsOpenInput input, call.input<windows::WidgetWindowsOpenInput>());
    return reply_with(windows::open_widget_windows(call.app(), *monitors, *widgets, *flag, input));
}

CommandReply close_widget_window(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // Resolved like the other widget commands, though closing never asks for it.
    TEROA_TRY([[maybe_unused]] auto flag, call.state<windows::AuthenticatedSurfacesFlag>("authState"));
    // Uses the same target type as toggling and reading the state, so a change to its fields
    // affects all three commands.
    TEROA_TRY(std::optional<windows::WidgetWindowTargetInput> input,
              call.optional_input<windows::WidgetWindowTargetInput>());
    return reply_with(windows::close_widget_window(call.app(), *monitors, *widgets, input));
}

// Needs neither a target nor the monitor preference, so it still works when the monitor state
// cannot be resolved, where closing a single window fails.
CommandReply close_all_widget_windows(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    return reply_with(windows::close_all_widget_windows(call.app(), *widgets));
}

CommandReply toggle_widget_window(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // Toggling can open a window, so the flag is passed on here as it is by the two open commands.
    TEROA_TRY(auto flag, call.state<windows::AuthenticatedSurfacesFlag>("authState"));
    TEROA_TRY(std::optional<windows::WidgetWindowTargetInput> input,
              call.optional_input<windows::WidgetWindowTargetInput>());
    return reply_with(windows::toggle_widget_window(call.app(), *monitors, *widgets, *flag, input));
}

CommandReply set_widget_window_mode(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // The mode must be given: a call without a decodable input is refused before the function
    // runs, and the window keeps its mode.
    TEROA_TRY(windows::WidgetWindowModeInput input, call.input<windows::WidgetWindowModeInput>());
    return reply_with(windows::set_widget_window_mode(call.app(), *monitors, *widgets, input));
}

CommandReply toggle_widget_dock_orb(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // WidgetBooleanInput is optional only here. The function can tell a call that sends no input
    // from one that sends a value, which the setters below cannot.
    TEROA_TRY(std::optional<windows::WidgetBooleanInput> input,
              call.optional_input<windows::WidgetBooleanInput>());
    return reply_with(windows::toggle_widget_dock_orb(call.app(), *widgets, input));
}

CommandReply set_widget_always_on_top(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // From here on the boolean input is required, so a missing one is an error and is not taken as
    // false.
    TEROA_TRY(windows::WidgetBooleanInput input, call.input<windows::WidgetBooleanInput>());
    return reply_with(windows::set_widget_always_on_top(call.app(), *monitors, *widgets, input));
}

CommandReply set_widget_click_through(CommandCall& call) {
    TEROA_TRY(auto monitors, call.state<windows::SharedMonitorPreferenceStore>("monitorState"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // Shares its input type with the always-on-top command; only the function called tells the two
    // apart, so take care when copying one of these wrappers.
    TEROA_TRY(windows::WidgetBooleanInput input, call.input<windows::WidgetBooleanInput>());
    return reply_with(windows::set_widget_click_through(call.app(), *monitors, *widgets, input));
}

CommandReply update_widget_tray_state(CommandCall& call) {
    // The "state" resolved here is the widget store; the tray icon's own AppTrayState is not
    // passed.
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetBooleanInput input, call.input<windows::WidgetBooleanInput>());
    return reply_with(windows::update_widget_tray_state(call.app(), *widgets, input));
}

CommandReply set_widget_floats_over_fullscreen(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetBooleanInput input, call.input<windows::WidgetBooleanInput>());
    // Gets the store without the app, and the reply carries no value, so a caller that needs the
    // resulting state has to ask for it separately.
    return reply_null(windows::set_widget_floats_over_fullscreen(*widgets, input));
}

CommandReply get_widget_window_state(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(std::optional<windows::WidgetWindowTargetInput> input,
              call.optional_input<windows::WidgetWindowTargetInput>());
    // Answers from the widget store alone: without the app, the function is given no way to ask
    // the platform about the windows.
    return reply_with(windows::get_widget_window_state(*widgets, input));
}

CommandReply register_widget_shortcut(CommandCall& call) {
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    // The shortcut input is decoded before anything is registered, so a malformed one leaves the
    // existing registration alone.
    TEROA_TRY(windows::WidgetShortcutInput input, call.input<windows::WidgetShortcutInput>());
    return reply_with(windows::register_widget_shortcut(call.app(), *widgets, input));
}

CommandReply resize_widget_window(CommandCall& call) {
    // The database is asked for as "db" because "state" already names the widget store in this
    // command; the store's own commands call the same connection "state".
    TEROA_TRY(auto db, call.state<store::LocalDbState>("db"));
    TEROA_TRY(auto widgets, call.state<windows::SharedWidgetWindowStore>("state"));
    TEROA_TRY(windows::WidgetWindowResizeInput input, call.input<windows::WidgetWindowResizeInput>());
    // The only function here that gets both the database and the widget store. Neither is locked
    // by the wrapper, so the order of the two locks is up to the function.
    return reply_with(windows::resize_widget_window(call.app(), *db, *widgets, input));
}

}  // namespace teroa::app::wrappers
