#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/guarded.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_preference.h"
#include "windows/widget_state.h"

// The native widget windows: creating one for a state, and keeping it in line with its state
// while sending each window only what changed since the last time.
namespace teroa::windows {

inline constexpr const char* ready_widget_windows_lock_failed = "ready widget windows lock failed";
inline constexpr const char* applied_window_flags_lock_failed = "applied window flags lock failed";

// Labels whose page has reported that it is ready; only those windows are ever shown.
using ReadyWidgetWindows = Guarded<std::set<std::string, std::less<>>>;
ReadyWidgetWindows& ready_widget_windows();

bool is_widget_window_ready(std::string_view label);
void mark_widget_window_ready(std::string_view label);
void forget_widget_window_ready(std::string_view label);

// What was last sent to one native window; none: not sent yet.
struct AppliedWindowFlags {
    std::optional<std::pair<std::int64_t, std::int64_t>> position;  // logical, rounded
    std::optional<std::pair<std::int64_t, std::int64_t>> size;      // logical, rounded
    bool background_applied = false;
    std::optional<bool> always_on_top;
    std::optional<bool> shadow;
    friend bool operator==(const AppliedWindowFlags&, const AppliedWindowFlags&) = default;
};

using AppliedWindowFlagTable = Guarded<std::map<std::string, AppliedWindowFlags, std::less<>>>;
AppliedWindowFlagTable& applied_window_flags();

// True when the background was not yet applied, and marks it applied; true on a poisoned lock.
bool mark_window_background_applied(std::string_view label);
void forget_applied_window_flags(std::string_view label);
// Records a size or a position that a command sent to the window itself.
void remember_applied_window_size(std::string_view label, double width, double height);
void remember_applied_window_position(std::string_view label, double x, double y);

// "&key=value", the value stripped of everything but ASCII letters, digits and "-._~".
void append_query_param(std::string& query, std::string_view key, std::string_view value);
// The page of a widget window: "/desktop-widget/?bubble=...&mode=..." with its window and room.
std::string widget_window_page(const WidgetWindowState& state);
std::string widget_window_title(std::string_view bubble_type);

// Creates the state's window hidden (it is shown once its page is ready), or re-applies the
// state to the window that exists. The caller holds no widget store lock.
Result<WidgetWindowState> open_widget_window_instance(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                      const WidgetWindowState& state);

// Brings the state's window in line with it: on-top, shadow, pass-through, size, position,
// background and visibility; a hidden bubble's window is destroyed. No window: nothing.
Result<WidgetWindowState> apply_widget_state_to_window(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                       const WidgetWindowState& state);

// Makes the bar's state visible in its default mode and opens the bar.
Result<WidgetWindowState> ensure_widget_bar_window(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                   SharedWidgetWindowStore& store);

}  // namespace teroa::windows
