#pragma once

#include <optional>
#include <string_view>

#include "core/result.h"
#include "platform/app.h"
#include "windows/bubble_sizes.h"
#include "windows/monitor_preference.h"
#include "windows/monitors.h"
#include "windows/widget_state.h"

// Where a widget window goes and how big it is, in logical pixels: sizes by bubble type and mode,
// the default place on a monitor, a stored offset turned into desktop coordinates on the monitor
// that holds the window's centre, and the clamp that keeps the bar reachable.
namespace teroa::windows {

// "bar" 640 x 640 and "menu" 248 x 540 in every mode; "MINIMIZED" 208 x 92; "GHOST" by type; in
// other modes the size the user gave the bubble, else its default.
BubbleSize resolve_widget_window_size(const WidgetWindowState& state,
                                      WidgetBubbleSizes& sizes = widget_bubble_sizes());

struct WidgetOffset {
    double x = 0;
    double y = 0;
    friend bool operator==(const WidgetOffset&, const WidgetOffset&) = default;
};

// The place of a window never placed, as an offset from its monitor's logical origin: the bar and
// the menu centred near the bottom, bubbles stacked from the top-right corner by their order.
WidgetOffset default_widget_offset(std::string_view bubble_type, BubbleSize window, double monitor_width,
                                   double monitor_height);

// For "bar" only: at least 320 pixels of its width and its grip stay on the monitor. Every other
// bubble type keeps its offset.
WidgetOffset clamp_bar_position(std::string_view bubble_type, BubbleSize window, double monitor_width,
                                double monitor_height, WidgetOffset offset);

struct ClampedWidgetOffset {
    WidgetOffset offset;
    std::optional<IdentifiedMonitor> monitor;  // the monitor that holds the window's centre
};

// The offset (relative to `monitor`) re-expressed relative to the monitor that holds the window's
// centre, bar-clamped there. Without a monitor: clamped against 1440 x 900, and no monitor.
ClampedWidgetOffset clamp_widget_position_to_monitor(platform::App& app, std::string_view bubble_type,
                                                     BubbleSize window,
                                                     const std::optional<IdentifiedMonitor>& monitor,
                                                     WidgetOffset offset);

// The window's top-left corner in logical desktop coordinates: on the state's monitor, else the
// preferred one; the default place when it was never placed.
Result<platform::LogicalPosition> resolve_widget_window_position(
    platform::App& app, SharedMonitorPreferenceStore& monitors, const WidgetWindowState& state,
    WidgetBubbleSizes& sizes = widget_bubble_sizes());

}  // namespace teroa::windows
