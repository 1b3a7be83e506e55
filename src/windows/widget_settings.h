#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "core/guarded.h"
#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_preference.h"
#include "windows/widget_close.h"
#include "windows/widget_state.h"

// The settings of one widget window that the pages change: mode, dock orb, on-top, click-through,
// tray flag, and the global shortcut; and reading one widget's state.
namespace teroa::windows {

inline constexpr const char* widget_shortcut_lock_failed = "widget shortcut state lock failed";

struct WidgetBooleanInput {
    std::optional<std::string> bubble_type;
    bool enabled = false;
    std::optional<std::string> window_id;

    static constexpr std::string_view record_name = "WidgetBooleanInput";
    static constexpr auto fields() {
        return std::tuple{record::field("bubbleType", &WidgetBooleanInput::bubble_type),
                          record::field("enabled", &WidgetBooleanInput::enabled),
                          record::field("windowId", &WidgetBooleanInput::window_id)};
    }
};

struct WidgetWindowModeInput {
    std::optional<std::string> bubble_type;
    std::optional<bool> clear_selected_room_id;
    std::string mode;
    std::optional<std::string> selected_room_id;
    std::optional<std::string> window_id;

    static constexpr std::string_view record_name = "WidgetWindowModeInput";
    static constexpr auto fields() {
        using I = WidgetWindowModeInput;
        return std::tuple{
            record::field("bubbleType", &I::bubble_type),
            record::field("clearSelectedRoomId", &I::clear_selected_room_id), record::field("mode", &I::mode),
            record::field("selectedRoomId", &I::selected_room_id), record::field("windowId", &I::window_id)};
    }
};

struct WidgetShortcutInput {
    std::string shortcut;

    static constexpr std::string_view record_name = "WidgetShortcutInput";
    static constexpr auto fields() {
        return std::tuple{record::field("shortcut", &WidgetShortcutInput::shortcut)};
    }
};

// The accelerator (trimmed) that the running process last registered; empty at every start.
using RegisteredWidgetShortcut = Guarded<std::optional<std::string>>;
RegisteredWidgetShortcut& registered_widget_shortcut();

// Mode, room and visibility; a minimised bubble gets the bar opened first. Creates no bubble window.
Result<WidgetWindowState> set_widget_window_mode(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                 SharedWidgetWindowStore& store,
                                                 const WidgetWindowModeInput& input);

// Sets "dockOrbVisible" to "enabled", or flips it when there is no input. Only stored.
Result<WidgetWindowState> toggle_widget_dock_orb(platform::App& app, SharedWidgetWindowStore& store,
                                                 const std::optional<WidgetBooleanInput>& input);

Result<WidgetWindowState> set_widget_always_on_top(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                   SharedWidgetWindowStore& store,
                                                   const WidgetBooleanInput& input);
Result<WidgetWindowState> set_widget_click_through(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                   SharedWidgetWindowStore& store,
                                                   const WidgetBooleanInput& input);

// Sets "trayVisible"; the tray icon itself is not affected.
Result<WidgetWindowState> update_widget_tray_state(platform::App& app, SharedWidgetWindowStore& store,
                                                   const WidgetBooleanInput& input);

// Only targets the widget (it becomes the active bubble); "enabled" is not acted on.
Status set_widget_floats_over_fullscreen(SharedWidgetWindowStore& store, const WidgetBooleanInput& input);

// Targets the widget without saving: a state it creates reaches the file with the next save.
Result<WidgetWindowState> get_widget_window_state(SharedWidgetWindowStore& store,
                                                  const std::optional<WidgetWindowTargetInput>& input);

// Registers the trimmed accelerator in place of the previous one (kept when it is the same and
// still registered) and stores the text as given in the active bubble's state.
Result<WidgetWindowState> register_widget_shortcut(platform::App& app, SharedWidgetWindowStore& store,
                                                   const WidgetShortcutInput& input);

}  // namespace teroa::windows
