#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_preference.h"
#include "windows/widget_state.h"

// What the widget's pages are told: a window's new state, that the bar's items may have changed,
// and the selected project room; and the bar items themselves, the minimised bubbles.
namespace teroa::windows {

inline constexpr const char* widget_window_state_changed_event = "teroa-widget-window-state-changed";
inline constexpr const char* widget_bar_items_changed_event = "teroa-widget-bar-items-changed";
inline constexpr const char* widget_room_context_changed_event = "teroa-widget-room-context-changed";

struct WidgetRoomContextInput {
    std::optional<std::string> selected_room_id;
    static constexpr std::string_view record_name = "WidgetRoomContextInput";
    static constexpr auto fields() {
        return std::tuple{record::field("selectedRoomId", &WidgetRoomContextInput::selected_room_id)};
    }
};

struct WidgetRoomContextPayload {
    std::optional<std::string> selected_room_id;
    static constexpr std::string_view record_name = "WidgetRoomContextPayload";
    static constexpr auto fields() {
        return std::tuple{record::field("selectedRoomId", &WidgetRoomContextPayload::selected_room_id)};
    }
};

// Sends the state to its own window; a failed send is dropped.
void emit_widget_window_state_changed(platform::App& app, const WidgetWindowState& state);

// Re-applies the bar's state to the bar window and tells the bar its items may have changed. The
// caller must not hold the store's lock.
Status refresh_widget_bar_items(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                SharedWidgetWindowStore& store);

// A hidden "MINIMIZED" state of anything but the bar.
bool is_widget_bar_item(const WidgetWindowState& state);
std::vector<WidgetWindowState> find_minimized_widget_state(const WidgetWindowStore& store);
// The bar items in window-key order, the first of each bubble type only.
std::vector<WidgetWindowState> collect_widget_bar_items(const WidgetWindowStore& store);

Result<std::vector<WidgetWindowState>> get_widget_bar_items(SharedWidgetWindowStore& store);
// Every bubble type without an open window becomes an item, all in the given room.
Result<std::vector<WidgetWindowState>> seed_widget_bar_items(platform::App& app, SharedWidgetWindowStore& store,
                                                             const std::optional<WidgetRoomContextInput>& input);
// Puts every state in the room and tells the main window and each open widget window.
Result<std::vector<WidgetWindowState>> set_widget_room_context(platform::App& app, SharedWidgetWindowStore& store,
                                                               const WidgetRoomContextInput& input);

}  // namespace teroa::windows
