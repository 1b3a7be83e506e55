#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/monitors.h"
#include "windows/widget_state.h"

// Dragging the bar (and the menu) by its nav, kept inside the work area under the pointer, and
// shifting the bar when its preview flips above or below the nav so that the nav stays put.
namespace teroa::windows {

// Lengths are logical pixels of the page. The cursor fields are accepted and never used: the
// pointer is read from the desktop.
struct WidgetBarDragInput {
    std::optional<double> cursor_x;
    std::optional<double> cursor_y;
    double grab_x = 0;
    double grab_y = 0;
    double nav_height = 0;
    double nav_width = 0;
    std::optional<std::string> placement;
    double root_height = 0;
    double root_width = 0;
    static constexpr std::string_view record_name = "WidgetBarDragInput";
    static constexpr auto fields() {
        using I = WidgetBarDragInput;
        return std::tuple{
            record::field("cursorX", &I::cursor_x),     record::field("cursorY", &I::cursor_y),
            record::field("grabX", &I::grab_x),         record::field("grabY", &I::grab_y),
            record::field("navHeight", &I::nav_height), record::field("navWidth", &I::nav_width),
            record::field("placement", &I::placement),  record::field("rootHeight", &I::root_height),
            record::field("rootWidth", &I::root_width)};
    }
};

struct WidgetBarPreviewPlacementInput {
    double current_offset_top = 0;
    double nav_height = 0;
    double next_offset_top = 0;
    std::string placement;
    static constexpr std::string_view record_name = "WidgetBarPreviewPlacementInput";
    static constexpr auto fields() {
        using I = WidgetBarPreviewPlacementInput;
        return std::tuple{record::field("currentOffsetTop", &I::current_offset_top),
                          record::field("navHeight", &I::nav_height),
                          record::field("nextOffsetTop", &I::next_offset_top),
                          record::field("placement", &I::placement)};
    }
};

struct WidgetBarPlacementReply {
    std::string placement;  // "above" or "below"
    WidgetWindowState state;
    static constexpr std::string_view record_name = "WidgetBarPlacementReply";
    static constexpr auto fields() {
        return std::tuple{record::field("placement", &WidgetBarPlacementReply::placement),
                          record::field("state", &WidgetBarPlacementReply::state)};
    }
};

// Makes the type the active bubble (creating its state) and stores the physical window corner as
// logical pixels from the monitor's origin (the desktop origin without one).
Result<WidgetWindowState> record_bar_window_position(SharedWidgetWindowStore& store,
                                                     std::string_view bubble_type, double window_x,
                                                     double window_y,
                                                     const std::optional<IdentifiedMonitor>& monitor,
                                                     double scale);

// One frame of a drag, from the bar or the menu window.
Result<WidgetBarPlacementReply> drag_widget_bar_window(platform::App& app, platform::Window& window,
                                                       SharedWidgetWindowStore& store,
                                                       const WidgetBarDragInput& input);

// From the bar window only: moves it vertically by the nav's move inside the page.
Result<WidgetBarPlacementReply> set_widget_bar_preview_placement(platform::App& app, platform::Window& window,
                                                                 SharedWidgetWindowStore& store,
                                                                 const WidgetBarPreviewPlacementInput& input);

}  // namespace teroa::windows
