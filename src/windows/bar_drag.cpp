/*
 * Moves the bar or menu window while keeping its nav inside the work area, then records and saves
 * where it went. Each entry point first checks the calling window's label, then finds a monitor
 * and its scale, pins the nav's top or corner in physical pixels, and derives the window corner
 * from the nav. After that the order is fixed: the drag notice, the move, the record in the shared
 * store, and the save. A failed move therefore leaves the stored position alone, while a failed
 * save leaves the window and the store in memory already changed.
 */
#include "windows/bar_drag.h"

#include <algorithm>

#include "windows/pixel_math.h"
#include "windows/pointer_poller.h"
#include "windows/widget_layout.h"

namespace teroa::windows {

namespace {

constexpr double edge_gap = 4;           // between the nav and every edge of the work area
constexpr double below_threshold = 188;  // from the work area's top: closer than this opens below
constexpr double minimum_usable = 58;    // the least height of a monitor's work area
constexpr double fallback_width = 1440;  // the area when no monitor is reported
constexpr double fallback_height = 900;

// The upper bound is raised to the lower one when smaller, so the lower one wins.
double pin(double value, double low, double high) {
    return std::min(std::max(value, low), std::max(high, low));
}

// Case-sensitive and exact, so "Above" or an empty text does not pass.
bool is_exact_placement(std::string_view placement) { return placement == "above" || placement == "below"; }

}  // namespace

Result<WidgetWindowState> record_bar_window_position(SharedWidgetWindowStore& store,
                                                     std::string_view bubble_type, double window_x,
                                                     double window_y,
                                                     const std::optional<IdentifiedMonitor>& monitor,
                                                     double scale) {
    TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
    const std::optional<std::string> type{std::string(bubble_type)};
    // The type serves as both the bubble and the target id. The reference points into the store
    // and is valid under the lock; the caller receives a copy, and the lock is released on return,
    // before the callers save.
    WidgetWindowState& state = activate_widget_target(*held, type, type);
    const double origin_x = monitor ? monitor->monitor.position.x : 0;
    const double origin_y = monitor ? monitor->monitor.position.y : 0;
    // With a window at x 2020 on a monitor that starts at 1920, scale 1.25 gives (2020 - 1920) /
    // 1.25 = 80. The same scale must be used to turn it back into pixels.
    state.position = {round_to_i32((window_x - origin_x) / scale),
                      round_to_i32((window_y - origin_y) / scale)};
    state.monitor_id = monitor ? std::optional<std::string>(monitor->id) : std::nullopt;
    return state;
}

Result<WidgetBarPlacementReply> drag_widget_bar_window(platform::App& app, platform::Window& window,
                                                       SharedWidgetWindowStore& store,
                                                       const WidgetBarDragInput& input) {
    const std::string label = window.label();
    const std::optional<std::string> widget_type = bubble_type_from_label(label);
    if (!widget_type) return fail("drag_widget_bar_window can only be called from a widget window");
    const std::string& type = *widget_type;
    if (type != "bar" && type != "menu")
        return fail("drag_widget_bar_window can only be called from the bar or menu widget");

    TEROA_TRY(double window_scale, window.scale_factor());
    TEROA_TRY(platform::PhysicalPosition cursor, app.cursor_position());
    // The monitor is the one under the pointer, so dragging across to another screen switches work
    // area and scale at once.
    TEROA_TRY(std::optional<IdentifiedMonitor> monitor, monitor_at_point(app, cursor.x, cursor.y));

    // Physical pixels throughout; the monitor's scale, not the window's, whenever there is one.
    double s = effective_scale(window_scale);
    double left = 0;
    double top = 0;
    double area_width = fallback_width * s;
    double area_height = fallback_height * s;
    if (monitor) {
        s = effective_scale(monitor->monitor.scale_factor);
        const platform::Rect& work = monitor->monitor.work_area;
        left = work.position.x;
        top = work.position.y;
        area_width = work.size.width;
        // Only the height has a floor; a very low work area counts as 58 logical pixels high.
        area_height = std::max(minimum_usable * s, static_cast<double>(work.size.height));
    }
    const double g = edge_gap * s;

    // The pointer minus the grab offset is where the nav's top would be. At scale 1, with a work
    // area from 0 to 1040 and a nav 48 high, the range is 4 to 988, so a pointer at 1035 grabbed
    // 10 down asks for 1025 and gets 988.
    const double nav_y =
        pin(cursor.y - input.grab_y * s, top + g, (area_height + top) - input.nav_height * s - g);
    // At scale 1 and top 0, a nav at 187 opens below and one at 188 opens above. It uses the
    // pinned position, not the raw pointer.
    const std::string automatic = top + below_threshold * s > nav_y ? "below" : "above";
    // A missing or unknown placement falls back to the automatic one instead of failing the drag
    // frame.
    const std::string placement =
        input.placement && is_exact_placement(*input.placement) ? *input.placement : automatic;
    const double nav_x =
        pin(cursor.x - input.grab_x * s, left + g, (area_width + left) - input.nav_width * s - g);

    // The nav centred across the window, 4 px from its top (preview below) or its bottom (above).
    const double x = (input.nav_width * s * 0.5 + nav_x) - input.root_width * s * 0.5;
    // Opening above, a nav at 500 and 48 high in a root 300 high puts the window at 500 - (252 -
    // 4) = 252. The window ends at 552 and the nav at 548, which leaves the 4 px gap.
    const double y = placement == "below"
                         ? nav_y - edge_gap * s
                         : nav_y - ((input.root_height * s - input.nav_height * s) - edge_gap * s);

    notify_widget_drag_started(label);
    TEROA_CHECK(window.set_position(platform::PhysicalPosition{round_to_i32(x), round_to_i32(y)}));
    TEROA_TRY(WidgetWindowState state, record_bar_window_position(store, type, x, y, monitor, s));
    TEROA_CHECK(persist_widget_store(app, store));
    return WidgetBarPlacementReply{placement, std::move(state)};
}

Result<WidgetBarPlacementReply> set_widget_bar_preview_placement(
    platform::App& app, platform::Window& window, SharedWidgetWindowStore& store,
    const WidgetBarPreviewPlacementInput& input) {
    const std::string label = window.label();
    // Unlike the drag, this tests the label's prefix and its "-bar" ending, so the menu window is
    // refused.
    const bool bar = label.starts_with(widget_label_prefix) && label.ends_with("-bar");
    if (!bar) return fail("set_widget_bar_preview_placement can only be called from the bar widget");
    if (!is_exact_placement(input.placement))
        return fail("widget bar preview placement must be above or below");

    TEROA_TRY(double window_scale, window.scale_factor());
    const double v = effective_scale(window_scale);
    TEROA_TRY(platform::PhysicalPosition corner, window.outer_position());
    TEROA_TRY(platform::PhysicalSize extent, window.outer_size());
    // The window's centre picks the monitor here, since no pointer takes part in a flip.
    TEROA_TRY(std::optional<IdentifiedMonitor> monitor,
              monitor_at_point(app, extent.width * 0.5 + corner.x, extent.height * 0.5 + corner.y));

    // The page's offsets and the gap scale with the window; the floor and the stored place with the
    // monitor.
    double f = v;
    double top = 0;
    double area_height = fallback_height * v;
    if (monitor) {
        f = effective_scale(monitor->monitor.scale_factor);
        top = monitor->monitor.work_area.position.y;
        area_height =
            std::max(minimum_usable * f, static_cast<double>(monitor->monitor.work_area.size.height));
    }
    // Where the nav is on screen now, pulled into the work area if it has left it. With scale 1, a
    // corner at 500 and a current offset of 4, that is 504.
    const double nav_top = pin(input.current_offset_top * v + corner.y, top + edge_gap * v,
                               (area_height + top) - input.nav_height * v - edge_gap * v);
    // Taking off the next offset keeps the nav still: for a nav at 504 and a next offset of 248
    // the window goes to 256, and 256 + 248 is 504 again.
    const double new_y = nav_top - v * input.next_offset_top;

    notify_widget_drag_started(label);
    TEROA_CHECK(window.set_position(platform::PhysicalPosition{corner.x, round_to_i32(new_y)}));
    // The x is passed on unchanged, but its logical value is worked out anew from the monitor
    // found above, so the stored position and monitor id belong together.
    TEROA_TRY(WidgetWindowState state,
              record_bar_window_position(store, "bar", static_cast<double>(corner.x), new_y, monitor, f));
    TEROA_CHECK(persist_widget_store(app, store));
    return WidgetBarPlacementReply{input.placement, std::move(state)};
}

}  // namespace teroa::windows
