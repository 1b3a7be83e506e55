#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_preference.h"
#include "windows/widget_state.h"

// Laying the visible bubble windows out on the preferred monitor: rows, a board, columns, a
// cascade or a grid. The bar and the menu never take part.
namespace teroa::windows {

struct ArrangeWidgetWindowsInput {
    std::optional<std::string> layout;  // "row", "board", "column", "cascade"; anything else: the grid
    static constexpr std::string_view record_name = "ArrangeWidgetWindowsInput";
    static constexpr auto fields() {
        return std::tuple{record::defaulted_field("layout", &ArrangeWidgetWindowsInput::layout)};
    }
};

// One window's new top-left corner, logical pixels from the monitor's logical origin.
struct WidgetArrangePlacement {
    std::string label;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const WidgetArrangePlacement&, const WidgetArrangePlacement&) = default;
};

// By bubble order index, then by window key (bytes); meant for a stable sort.
bool compare_arrange_order(const WidgetWindowState& a, const WidgetWindowState& b);

// Copies of the visible bubble states whose window exists, in the store's order. The caller
// holds no lock: window lookups happen after the store is copied.
std::vector<WidgetWindowState> collect_arrangeable_states(platform::App& app, const WidgetWindowStore& store);
std::vector<WidgetWindowState> collect_states_with_labels(const WidgetWindowStore& store,
                                                          const std::set<std::string, std::less<>>& labels);

// Pure layouts of the ordered states on a monitor of logical size width x height; one placement
// per state, in the same order.
std::vector<WidgetArrangePlacement> arrange_in_rows(const std::vector<WidgetWindowState>& states,
                                                    double width, double height);
std::vector<WidgetArrangePlacement> arrange_as_board(const std::vector<WidgetWindowState>& states,
                                                     double width, double height);
std::vector<WidgetArrangePlacement> arrange_in_columns(const std::vector<WidgetWindowState>& states,
                                                       double width, double height);
std::vector<WidgetArrangePlacement> arrange_as_cascade(const std::vector<WidgetWindowState>& states,
                                                       double width, double height);
std::vector<WidgetArrangePlacement> arrange_as_grid(const std::vector<WidgetWindowState>& states,
                                                    double width, double height);
// Chooses by the exact layout text.
std::vector<WidgetArrangePlacement> arrange_widget_states(const std::optional<std::string>& layout,
                                                          const std::vector<WidgetWindowState>& states,
                                                          double width, double height);

// Stores the new offsets and the monitor in the states, saves the layout, then moves the windows.
// Replies the arranged states in window-key order.
Result<std::vector<WidgetWindowState>> arrange_widget_windows(
    platform::App& app, SharedMonitorPreferenceStore& monitors, SharedWidgetWindowStore& store,
    const std::optional<ArrangeWidgetWindowsInput>& input);

}  // namespace teroa::windows
