#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/authenticated_surfaces.h"
#include "windows/monitor_preference.h"
#include "windows/widget_state.h"

// Opening widget windows from the pages, one or a batch, only once a user is signed in. A failed
// batch puts the store back as it was and re-applies or destroys the windows it touched.
namespace teroa::windows {

inline constexpr const char* authenticated_surfaces_disabled = "authenticated Tauri surfaces are not enabled";

struct WidgetWindowOpenInput {
    std::optional<std::string> bubble_type;
    std::optional<bool> clear_selected_room_id;
    std::optional<std::string> mode;
    std::optional<std::string> selected_room_id;
    std::optional<std::string> window_id;  // accepted, never used to choose the target

    static constexpr std::string_view record_name = "WidgetWindowOpenInput";
    static constexpr auto fields() {
        using I = WidgetWindowOpenInput;
        return std::tuple{
            record::field("bubbleType", &I::bubble_type),
            record::field("clearSelectedRoomId", &I::clear_selected_room_id), record::field("mode", &I::mode),
            record::field("selectedRoomId", &I::selected_room_id), record::field("windowId", &I::window_id)};
    }
};

struct WidgetWindowsOpenInput {
    std::vector<WidgetWindowOpenInput> windows;

    static constexpr std::string_view record_name = "WidgetWindowsOpenInput";
    static constexpr auto fields() {
        return std::tuple{record::field("windows", &WidgetWindowsOpenInput::windows)};
    }
};

// Fails with the flag's lock text, or "authenticated Tauri surfaces are not enabled" when off.
Status require_authenticated_surfaces(AuthenticatedSurfacesFlag& flag);

// Changes the widget's state for an open and destroys stale windows of the same bubble (labels
// that extend its label with "-"). Returns a copy of the changed state.
Result<WidgetWindowState> prepare_widget_window_open(platform::App& app, SharedWidgetWindowStore& store,
                                                     const WidgetWindowOpenInput& input);

Result<WidgetWindowStore> snapshot_widget_store(SharedWidgetWindowStore& store);

// Puts the snapshot back, saves it, re-applies the snapshot's state of each prepared window or
// destroys the window when the snapshot had none. Its own failures are standard-error lines;
// returns `error` unchanged.
Failure rollback_widget_batch_open(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                   SharedWidgetWindowStore& store, const WidgetWindowStore& snapshot,
                                   const std::vector<WidgetWindowState>& prepared, const std::string& error);

Result<WidgetWindowState> open_widget_window(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                             SharedWidgetWindowStore& store, AuthenticatedSurfacesFlag& flag,
                                             const std::optional<WidgetWindowOpenInput>& input);

Result<std::vector<WidgetWindowState>> open_widget_windows(platform::App& app,
                                                           SharedMonitorPreferenceStore& monitors,
                                                           SharedWidgetWindowStore& store,
                                                           AuthenticatedSurfacesFlag& flag,
                                                           const WidgetWindowsOpenInput& input);

}  // namespace teroa::windows
