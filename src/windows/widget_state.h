#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/guarded.h"
#include "core/record.h"

// The state of every widget window, the one store that holds them, and the small rules each
// widget command applies before it touches a state. Pure data: no window, no file.
namespace teroa::windows {

// The eight bubble types and the two frame windows; "todo" is the default and the fallback.
inline constexpr std::array<std::string_view, 10> widget_ids = {
    "todo", "agent", "chat", "timer", "memo", "schedule", "resource", "alert", "bar", "menu"};
inline constexpr std::array<std::string_view, 8> bubble_types = {"todo", "agent",    "chat",     "timer",
                                                                 "memo", "schedule", "resource", "alert"};

inline constexpr std::string_view mode_default = "DEFAULT";
inline constexpr std::string_view mode_minimized = "MINIMIZED";
inline constexpr std::string_view mode_ghost = "GHOST";
inline constexpr std::string_view mode_translucent = "TRANSLUCENT";

inline constexpr std::string_view widget_label_prefix = "teroa-widget-";
inline constexpr std::string_view default_widget_shortcut = "CommandOrControl+Shift+B";
inline constexpr const char* widget_state_lock_failed = "widget state lock failed";

// Logical pixels from the top-left corner of the window's monitor; the smallest 32-bit integer
// in both means "never placed".
struct WidgetWindowPosition {
    std::int32_t x = std::numeric_limits<std::int32_t>::min();
    std::int32_t y = std::numeric_limits<std::int32_t>::min();

    bool placed() const {
        return x != std::numeric_limits<std::int32_t>::min() && y != std::numeric_limits<std::int32_t>::min();
    }
    friend bool operator==(const WidgetWindowPosition&, const WidgetWindowPosition&) = default;

    static constexpr std::string_view record_name = "WidgetWindowPosition";
    static constexpr auto fields() {
        return std::tuple{record::field("x", &WidgetWindowPosition::x),
                          record::field("y", &WidgetWindowPosition::y)};
    }
};

// One widget window. The field order is the order of the JSON keys.
struct WidgetWindowState {
    std::string active_bubble;  // the window's own bubble type, not the store's active bubble
    bool always_on_top = false;
    bool click_through = false;
    bool dock_orb_visible = false;
    std::string mode{mode_default};
    std::optional<std::string> monitor_id;  // none: the preferred monitor
    WidgetWindowPosition position;
    std::optional<std::string> selected_room_id;
    std::optional<std::string> shortcut;
    bool tray_visible = true;
    std::optional<std::string> window_id;
    bool window_visible = false;

    friend bool operator==(const WidgetWindowState&, const WidgetWindowState&) = default;

    static constexpr std::string_view record_name = "WidgetWindowState";
    static constexpr auto fields() {
        using S = WidgetWindowState;
        return std::tuple{record::field("activeBubble", &S::active_bubble),
                          record::field("alwaysOnTop", &S::always_on_top),
                          record::field("clickThrough", &S::click_through),
                          record::field("dockOrbVisible", &S::dock_orb_visible),
                          record::field("mode", &S::mode),
                          record::field("monitorId", &S::monitor_id),
                          record::field("position", &S::position),
                          record::field("selectedRoomId", &S::selected_room_id),
                          record::field("shortcut", &S::shortcut),
                          record::field("trayVisible", &S::tray_visible),
                          record::field("windowId", &S::window_id),
                          record::field("windowVisible", &S::window_visible)};
    }
};

// The shared widget state: the bubble the last widget command targeted, and one state per key.
struct WidgetWindowStore {
    std::string active_bubble;
    std::map<std::string, WidgetWindowState, std::less<>> states;
    friend bool operator==(const WidgetWindowStore&, const WidgetWindowStore&) = default;
};

// The one store of the process, behind its own lock.
using SharedWidgetWindowStore = Guarded<WidgetWindowStore>;
std::shared_ptr<SharedWidgetWindowStore> make_shared_widget_store(WidgetWindowStore initial);

// A new state; the bubble type is stored as given. "agent", "menu" and "bar" start on top.
WidgetWindowState new_widget_window_state(std::string_view bubble_type,
                                          std::optional<std::string> window_id = std::nullopt);

// Active bubble "todo" and one "todo" state without a window id.
WidgetWindowStore create_default_widget_store();

// Exact, case-sensitive, untrimmed: one of the ten ids, else "todo".
std::string normalize_bubble_type(const std::optional<std::string>& bubble_type);
std::string normalize_bubble_type(std::string_view bubble_type);
// "MINIMIZED", "GHOST" and "TRANSLUCENT" stay; anything else is "DEFAULT".
std::string normalize_widget_mode(std::string_view mode);

// The raw target key of a command: a given bubbleType as it is (even empty), else a windowId
// that is not blank (trimmed), else the store's active bubble.
std::string resolve_widget_target(std::string_view active_bubble,
                                  const std::optional<std::string>& bubble_type,
                                  const std::optional<std::string>& window_id);

// The target's state, created when missing (its window id is its key, whatever the input said);
// the target becomes the active bubble. The caller holds the store's lock.
WidgetWindowState& activate_widget_target(WidgetWindowStore& store,
                                          const std::optional<std::string>& bubble_type,
                                          const std::optional<std::string>& window_id);

// Trimmed, and absent when nothing is left.
std::optional<std::string> normalize_optional_id(const std::optional<std::string>& id);

// "teroa-widget-" followed by anything gives that rest normalised; any other label gives none.
std::optional<std::string> bubble_type_from_label(std::string_view label);
std::string widget_window_label(std::string_view bubble_type);

// "agent" 1 to "alert" 7; everything else 0.
double bubble_order_index(std::string_view bubble_type);

// The window id when present, else the bubble type.
std::string_view window_key(const WidgetWindowState& state);
// Stable sort by window key, comparing UTF-8 bytes.
void sort_by_window_key(std::vector<WidgetWindowState>& states);

// The compact JSON of replies and events, and the indented form of the layout file.
std::string widget_state_json(const WidgetWindowState& state);
std::string widget_state_json_indented(const WidgetWindowState& state);

}  // namespace teroa::windows
