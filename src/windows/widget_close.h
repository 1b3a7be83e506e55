#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/authenticated_surfaces.h"
#include "windows/monitor_preference.h"
#include "windows/widget_state.h"

// Hiding widgets and showing them again: close one, close all, toggle one, and the toggle of the
// active bubble that the global shortcut runs.
namespace teroa::windows {

// Names a widget; both absent means the store's active bubble.
struct WidgetWindowTargetInput {
    std::optional<std::string> bubble_type;
    std::optional<std::string> window_id;

    static constexpr std::string_view record_name = "WidgetWindowTargetInput";
    static constexpr auto fields() {
        return std::tuple{record::field("bubbleType", &WidgetWindowTargetInput::bubble_type),
                          record::field("windowId", &WidgetWindowTargetInput::window_id)};
    }
};

// A bubble's window is destroyed, the bar or the menu only hidden; mode "DEFAULT", so a closed
// widget is no bar item.
Result<WidgetWindowState> close_widget_window(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                              SharedWidgetWindowStore& store,
                                              const std::optional<WidgetWindowTargetInput>& input);

// Every state hidden and "MINIMIZED", then every widget window and the overlay destroyed.
// Returns how many windows went.
Result<std::size_t> close_all_widget_windows(platform::App& app, SharedWidgetWindowStore& store);

// Whether a toggle of the target would show it; a widget without a state would be shown.
// Changes nothing, not even the active bubble.
Result<bool> toggle_target_would_show(SharedWidgetWindowStore& store,
                                      const std::optional<std::string>& bubble_type,
                                      const std::optional<std::string>& window_id);

// Shows a hidden widget ("DEFAULT") or hides a shown one ("MINIMIZED", a bar item). Only showing
// needs authenticated surfaces.
Result<WidgetWindowState> toggle_widget_window(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                               SharedWidgetWindowStore& store,
                                               AuthenticatedSurfacesFlag& flag,
                                               const std::optional<WidgetWindowTargetInput>& input);

// The toggle of the store's active bubble with the stores registered with the application.
Status toggle_active_widget(platform::App& app);

}  // namespace teroa::windows
