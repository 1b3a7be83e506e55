/*
 * Works out how large a widget window is and where its top-left corner goes, in logical pixels.
 * The position resolver at the end ties the helpers together: it picks a monitor, asks for the
 * size, then either takes the default offset or re-bases the stored one on the monitor under the
 * window's centre. A stored offset is relative to a monitor, so it has a meaning only together
 * with the monitor it was given for. The code here computes results and leaves moving the window
 * and updating the state to its callers.
 */
#include "windows/widget_geometry.h"

#include <algorithm>

namespace teroa::windows {

namespace {

constexpr double margin = 24;
constexpr double fallback_width = 1440;
constexpr double fallback_height = 900;

// The lower bound first, then the upper one (which is never below the lower).
double clamp_axis(double value, double low, double high) {
    if (value < low) value = low;
    if (value > high) value = high;
    return value;
}

}  // namespace

BubbleSize resolve_widget_window_size(const WidgetWindowState& state, WidgetBubbleSizes& sizes) {
    const std::string& bubble = state.active_bubble;
    // The bar and the menu are settled before the mode is looked at, so a minimized bar still gets
    // 640 x 640.
    if (bubble == "bar") return {640, 640};
    if (bubble == "menu") return {248, 540};
    if (state.mode == mode_minimized) return {208, 92};
    if (state.mode == mode_ghost) {
        if (bubble == "todo") return {288, 300};
        if (bubble == "timer") return {300, 232};
        return {212, 212};
    }
    // Reached only when neither mode above applied, so a size the user chose does not affect a
    // minimized or ghost window.
    if (std::optional<BubbleSize> chosen = sizes.find(bubble)) return *chosen;
    return default_bubble_size(bubble);
}

WidgetOffset default_widget_offset(std::string_view bubble_type, BubbleSize window, double monitor_width,
                                   double monitor_height) {
    // On a 1440 x 900 monitor a 640 x 640 bar lands at (400, 236): (1440 - 640) / 2 and 900 - 640
    // - 24. The outer max keeps the top-left corner on a monitor smaller than the window.
    if (bubble_type == "bar")
        return {std::max((monitor_width - window.width) / 2, 0.0),
                std::max(monitor_height - window.height - margin, margin)};
    if (bubble_type == "menu")
        return {std::max((monitor_width - window.width) / 2, 0.0),
                std::max(monitor_height - window.height - 96, margin)};
    // Each place in the order moves the window 24 further left and down. With index 2 a 212 x 212
    // window on 1440 x 900 gets step 48 and lands at (1156, 72). The min stops the downward steps
    // at the bottom margin.
    const double step = margin * bubble_order_index(bubble_type);
    return {std::max(monitor_width - window.width - margin - step, margin),
            std::min(margin + step, std::max(monitor_height - window.height - margin, margin))};
}

WidgetOffset clamp_bar_position(std::string_view bubble_type, BubbleSize window, double monitor_width,
                                double monitor_height, WidgetOffset offset) {
    if (bubble_type != "bar") return offset;
    // For a 640 x 640 bar on 1440 x 900, x may run from -320 to 1120 and y from -558 to 240, so
    // negative offsets are valid results.
    const double low_x = -std::max(window.width - 320, 0.0);
    // On a very narrow monitor the upper bound could fall below the lower one; the max keeps the
    // order that clamp_axis relies on. The vertical bounds do the same.
    const double high_x = std::max(low_x, monitor_width - 320);
    const double low_y = margin - std::max(window.height - 58, 0.0);
    const double high_y = std::max(low_y, monitor_height - margin - std::max(window.height - 4, 58.0));
    return {clamp_axis(offset.x, low_x, high_x), clamp_axis(offset.y, low_y, high_y)};
}

ClampedWidgetOffset clamp_widget_position_to_monitor(platform::App& app, std::string_view bubble_type,
                                                     BubbleSize window,
                                                     const std::optional<IdentifiedMonitor>& monitor,
                                                     WidgetOffset offset) {
    if (!monitor)
        return {clamp_bar_position(bubble_type, window, fallback_width, fallback_height, offset),
                std::nullopt};
    const platform::Monitor& given = monitor->monitor;
    const double s = effective_scale(given.scale_factor);
    // The centre is taken in physical desktop pixels, because monitors with different scales share
    // no logical coordinates.
    const double centre_x = (offset.x + window.width * 0.5) * s + given.position.x;
    const double centre_y = (offset.y + window.height * 0.5) * s + given.position.y;
    Result<std::optional<IdentifiedMonitor>> holding = monitor_at_point(app, centre_x, centre_y);
    // A failed or empty answer keeps the monitor the offset was given for.
    IdentifiedMonitor target = holding.ok() && holding->has_value() ? **holding : *monitor;
    const double u = effective_scale(target.monitor.scale_factor);
    // Goes through physical pixels and back. With x 1400 on a scale 2 monitor at 0, and the target
    // at 2880 with scale 1, the new x is (2800 - 2880) / 1 = -80.
    const WidgetOffset moved{(offset.x * s + given.position.x - target.monitor.position.x) / u,
                             (offset.y * s + given.position.y - target.monitor.position.y) / u};
    const WidgetOffset clamped = clamp_bar_position(bubble_type, window, target.monitor.size.width / u,
                                                    target.monitor.size.height / u, moved);
    return {clamped, std::move(target)};
}

Result<platform::LogicalPosition> resolve_widget_window_position(platform::App& app,
                                                                 SharedMonitorPreferenceStore& monitors,
                                                                 const WidgetWindowState& state,
                                                                 WidgetBubbleSizes& sizes) {
    TEROA_TRY(std::string preferred, read_preferred_monitor_id(monitors));
    std::optional<IdentifiedMonitor> monitor;
    if (state.monitor_id) {
        TEROA_TRY(monitor, resolve_monitor_by_id(app, *state.monitor_id));
        if (!monitor) {
            // The state's monitor is gone, so the preferred one stands in. An error in this second
            // lookup is dropped and leaves no monitor, while errors in the other lookups end the
            // function.
            Result<std::optional<IdentifiedMonitor>> fallback = resolve_monitor_by_id(app, preferred);
            if (fallback.ok()) monitor = *fallback;
        }
    } else {
        TEROA_TRY(monitor, resolve_monitor_by_id(app, preferred));
    }
    const LogicalFrame frame =
        monitor_logical_frame(monitor ? std::optional<platform::Monitor>(monitor->monitor) : std::nullopt);
    const BubbleSize window = resolve_widget_window_size(state, sizes);
    if (!state.position.placed()) {
        const WidgetOffset offset =
            default_widget_offset(state.active_bubble, window, frame.width, frame.height);
        return platform::LogicalPosition{frame.x + offset.x, frame.y + offset.y};
    }
    const ClampedWidgetOffset clamped = clamp_widget_position_to_monitor(
        app, state.active_bubble, window, monitor,
        {static_cast<double>(state.position.x), static_cast<double>(state.position.y)});
    if (!clamped.monitor)
        return platform::LogicalPosition{clamped.offset.x + frame.x, clamped.offset.y + frame.y};
    // The offset may now belong to a different monitor than the one looked up first, so the origin
    // must come from the monitor returned with it.
    const LogicalFrame holder = monitor_logical_frame(clamped.monitor->monitor);
    return platform::LogicalPosition{clamped.offset.x + holder.x, clamped.offset.y + holder.y};
}

}  // namespace teroa::windows
