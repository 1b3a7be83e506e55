/*
 * Turns the stored widget states into window positions on the preferred monitor and moves the
 * windows there. arrange_widget_windows drives the work: it copies the store under its lock,
 * filters and sorts the copy, has one of five layouts place it, then locks again to write the
 * offsets back, saves, and moves the windows. The layouts touch neither the store nor the
 * application. They work in logical pixels from the monitor's corner, and the monitor's own origin
 * is added only when the windows are moved.
 */
#include "windows/widget_arrange.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "windows/monitors.h"
#include "windows/pixel_math.h"
#include "windows/widget_geometry.h"
#include "windows/widget_layout.h"
#include "windows/widget_move.h"

namespace teroa::windows {

namespace {

// Kept between neighbouring windows and from the monitor's edges, in logical pixels. The final
// clamp ignores it, so a window that overruns the layout may touch an edge.
constexpr double gap = 24;

struct Sized {
    std::string label;
    double width = 0;
    double height = 0;
};

// One entry per state in the same order, which is what lets the layouts return their placements in
// the order of the states.
std::vector<Sized> sized(const std::vector<WidgetWindowState>& states) {
    std::vector<Sized> out;
    out.reserve(states.size());
    for (const WidgetWindowState& state : states) {
        const BubbleSize size = resolve_widget_window_size(state);
        out.push_back({widget_window_label(state.active_bubble), size.width, size.height});
    }
    return out;
}

// The lower bound first, so a window larger than the monitor gets 0 on that axis.
double keep_inside(double value, double window, double monitor) {
    // On a monitor of 1000 with a window of 300, a value of 900 becomes 700 and a value of -50
    // becomes 0.
    return std::min(std::max(monitor - window, 0.0), std::max(value, 0.0));
}

// Clamps each axis on its own before rounding. A layout may therefore run past an edge, and the
// windows that do so end up overlapping along that edge.
WidgetArrangePlacement finish(const Sized& window, double x, double y, double width, double height) {
    return {window.label, round_to_i32(keep_inside(x, window.width, width)),
            round_to_i32(keep_inside(y, window.height, height))};
}

// floor() as a count; a value that is not a number counts as 0.
std::int64_t whole_count(double value) {
    // Negative input gives a negative count, -0.5 becoming -1, so each caller has to treat
    // anything below 2 as a single column or stack.
    const double floored = std::floor(value);
    if (std::isnan(floored)) return 0;
    return round_to_i64(floored);
}

// Starts from 0, so an empty list yields 0 rather than failing.
double widest(const std::vector<Sized>& windows) {
    double widest = 0;
    for (const Sized& window : windows)
        widest = std::max(widest, window.width);
    return widest;
}

double tallest(const std::vector<Sized>& windows) {
    double tallest = 0;
    for (const Sized& window : windows)
        tallest = std::max(tallest, window.height);
    return tallest;
}

}  // namespace

// Two states equal in both index and key are less in neither direction, as std::stable_sort
// requires, and so keep the store's order.
bool compare_arrange_order(const WidgetWindowState& a, const WidgetWindowState& b) {
    const auto index_a = static_cast<std::int64_t>(bubble_order_index(a.active_bubble));
    const auto index_b = static_cast<std::int64_t>(bubble_order_index(b.active_bubble));
    if (index_a != index_b) return index_a < index_b;
    // std::string_view compares as unsigned bytes through char_traits<char>::compare.
    return window_key(a) < window_key(b);
}

std::vector<WidgetWindowState> collect_arrangeable_states(platform::App& app,
                                                          const WidgetWindowStore& store) {
    std::vector<WidgetWindowState> out;
    for (const auto& [key, state] : store.states) {
        if (state.active_bubble == "bar" || state.active_bubble == "menu" || !state.window_visible) continue;
        // A state can still be marked visible after its window has gone. Leaving it in would
        // reserve an empty place in the layout.
        if (!app.get_window(widget_window_label(state.active_bubble))) continue;
        out.push_back(state);
    }
    return out;
}

// Reads the store it is given, so a call after the positions are written returns the updated
// states. The result follows the store's order, and sorting is left to the caller.
std::vector<WidgetWindowState> collect_states_with_labels(const WidgetWindowStore& store,
                                                          const std::set<std::string, std::less<>>& labels) {
    std::vector<WidgetWindowState> out;
    for (const auto& [key, state] : store.states)
        if (labels.contains(widget_window_label(state.active_bubble))) out.push_back(state);
    return out;
}

// Fills rows from the left and starts a new one when a window would cross the right margin. With
// width 1000 and three windows of 400 x 300, the first two go to x 24 and 448; the third would end
// at 1272, beyond 976, so it goes to x 24, y 348.
std::vector<WidgetArrangePlacement> arrange_in_rows(const std::vector<WidgetWindowState>& states,
                                                    double width, double height) {
    std::vector<WidgetArrangePlacement> out;
    double x = gap;
    double y = gap;
    double row = 0;
    for (const Sized& window : sized(states)) {
        // The first window of a row never wraps, however wide it is.
        if (x > gap && x + window.width > width - gap) {
            // The finished row's height has to be added before row is reset, or the next row would
            // overlap this one.
            y = y + row + gap;
            x = gap;
            row = 0;
        }
        out.push_back(finish(window, x, y, width, height));
        row = std::max(row, window.height);
        x = x + window.width + gap;
    }
    return out;
}

// Fills columns downwards, starting at the right edge. With width 1000 and height 800, a 300 x 400
// window goes to x 676, y 24; a 400 x 300 one below it widens the column and goes to x 576, y 448.
std::vector<WidgetArrangePlacement> arrange_in_columns(const std::vector<WidgetWindowState>& states,
                                                       double width, double height) {
    std::vector<WidgetArrangePlacement> out;
    double y = gap;
    double right = width - gap;
    double column = 0;
    double left = width - gap;
    for (const Sized& window : sized(states)) {
        if (y > gap && y + window.height > height - gap) {
            // Within a column left only ever moves left, so here it marks the edge of the widest
            // window and the new column clears them all. Once left has reached the margin, later
            // columns pile up there.
            right = left - gap;
            column = 0;
            y = gap;
        }
        // Recomputed from the widest window so far, so an earlier narrower one keeps its x.
        column = std::max(column, window.width);
        left = std::max(right - column, gap);
        out.push_back(finish(window, left, y, width, height));
        y = y + window.height + gap;
    }
    return out;
}

// Puts each window into the shortest of up to three equally wide columns. With width 1400 and a
// widest window of 400 the step is 424, and 1376 / 424 gives three columns at x 976, 552 and 128
// if there are at least three windows.
std::vector<WidgetArrangePlacement> arrange_as_board(const std::vector<WidgetWindowState>& states,
                                                     double width, double height) {
    const std::vector<Sized> windows = sized(states);
    std::vector<WidgetArrangePlacement> out;
    if (windows.empty()) return out;
    const double most = std::max(1.0, widest(windows));
    const double step = most + gap;
    std::int64_t count = whole_count((width - gap) / step);
    // Also catches zero and negative counts from a narrow monitor. Since the list is not empty
    // here, at least one column remains after the limits below, and index 0 is valid.
    if (count < 2) count = 1;
    count = std::min<std::int64_t>(count, static_cast<std::int64_t>(windows.size()));
    count = std::min<std::int64_t>(count, 3);

    // Column 0 is the rightmost; column k lies k steps to its left.
    std::vector<double> next_top(static_cast<std::size_t>(count), gap);
    std::vector<double> left(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < left.size(); ++k)
        left[k] = std::max(0.0, width - gap - most - static_cast<double>(k) * step);

    for (const Sized& window : windows) {
        std::size_t chosen = 0;
        // The strict comparison leaves ties with the lower index, so columns of equal height are
        // filled from the right.
        for (std::size_t k = 1; k < next_top.size(); ++k)
            if (next_top[k] < next_top[chosen]) chosen = k;
        const double y = keep_inside(next_top[chosen], window.height, height);
        const double x = std::min(std::max(width - window.width, 0.0), left[chosen]);
        out.push_back({window.label, round_to_i32(x), round_to_i32(y)});
        // Continues from the clamped y, and stops at the bottom margin. Full columns thus tie, and
        // further windows go to the rightmost one, pushed up until they fit.
        next_top[chosen] = std::min(y + window.height + gap, height - gap);
    }
    return out;
}

// Deals the windows out to stacks from right to left, each starting lower than the one before.
// With 1400 x 900 and windows of 400 x 600 there are three stacks, stepping down 72: the first
// three windows go to (976, 24), (552, 96) and (128, 168).
std::vector<WidgetArrangePlacement> arrange_as_cascade(const std::vector<WidgetWindowState>& states,
                                                       double width, double height) {
    const std::vector<Sized> windows = sized(states);
    std::vector<WidgetArrangePlacement> out;
    if (windows.empty()) return out;
    const double most_wide = std::max(1.0, widest(windows));
    const double most_high = tallest(windows);
    std::int64_t stacks = whole_count((width - gap) / (most_wide + gap));
    double step_down = 0;
    // The spare height is shared among the steps, at most 72 each and never negative. A single
    // stack must skip this, because stacks - 1 would divide by zero.
    if (stacks >= 2)
        step_down =
            std::min(std::max(height - 2 * gap - most_high, 0.0) / static_cast<double>(stacks - 1), 72.0);
    else
        stacks = 1;
    // The distance between rows: the lowest stack's offset, the tallest window and a gap. In the
    // example that is 144 + 600 + 24 = 768, so the fourth window asks for y 792 and is clamped to
    // 300.
    const double band = static_cast<double>(stacks - 1) * step_down + most_high + gap;

    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto stack = static_cast<double>(static_cast<std::int64_t>(i) % stacks);
        const auto row = static_cast<double>(static_cast<std::int64_t>(i) / stacks);
        // Subtracts the window's own width, so the windows of one stack line up on their right
        // edges.
        const double x = width - gap - windows[i].width - stack * (most_wide + gap);
        const double y = gap + stack * step_down + row * band;
        out.push_back(finish(windows[i], x, y, width, height));
    }
    return out;
}

std::vector<WidgetArrangePlacement> arrange_as_grid(const std::vector<WidgetWindowState>& states,
                                                    double width, double height) {
    const std::vector<Sized> windows = sized(states);
    std::vector<WidgetArrangePlacement> out;
    std::size_t per_column = 1;
    const double most_high = tallest(windows);
    // Two windows share a column only if two of the tallest would fit. At height 800 a tallest
    // window of 360 gives 776 / 384, so two; 370 gives 776 / 394, so one.
    if (!windows.empty() && most_high > 0 && whole_count((height - gap) / (most_high + gap)) >= 2)
        per_column = 2;

    double right = width;
    for (std::size_t first = 0; first < windows.size(); first += per_column) {
        const std::size_t end = std::min(windows.size(), first + per_column);
        // Columns advance leftwards from the previous column's left edge. At width 1400, columns
        // 400 and 300 wide start at x 976 and 652.
        right -= gap;
        double group_width = 0;
        for (std::size_t i = first; i < end; ++i)
            group_width = std::max(group_width, windows[i].width);
        // Never left of the margin: windows that no longer fit pile up there.
        const double left = std::max(right - group_width, gap);
        double y = gap;
        for (std::size_t i = first; i < end; ++i) {
            out.push_back(finish(windows[i], left, y, width, height));
            y = y + windows[i].height + gap;
        }
        right = left;
    }
    return out;
}

std::vector<WidgetArrangePlacement> arrange_widget_states(const std::optional<std::string>& layout,
                                                          const std::vector<WidgetWindowState>& states,
                                                          double width, double height) {
    // An absent layout matches none of the names and ends in the grid. So does "Row", because the
    // comparison is exact.
    const std::string_view name = layout ? std::string_view(*layout) : std::string_view();
    if (name == "row") return arrange_in_rows(states, width, height);
    if (name == "board") return arrange_as_board(states, width, height);
    if (name == "column") return arrange_in_columns(states, width, height);
    if (name == "cascade") return arrange_as_cascade(states, width, height);
    return arrange_as_grid(states, width, height);
}

Result<std::vector<WidgetWindowState>> arrange_widget_windows(
    platform::App& app, SharedMonitorPreferenceStore& monitors, SharedWidgetWindowStore& store,
    const std::optional<ArrangeWidgetWindowsInput>& input) {
    TEROA_TRY(std::string preferred, read_preferred_monitor_id(monitors));
    TEROA_TRY(std::optional<IdentifiedMonitor> monitor, resolve_monitor_by_id(app, preferred));
    const LogicalFrame frame =
        monitor_logical_frame(monitor ? std::optional<platform::Monitor>(monitor->monitor) : std::nullopt);
    // Without a resolved monitor the arranged states lose their monitor id instead of keeping an
    // old one.
    const std::optional<std::string> monitor_id =
        monitor ? std::optional<std::string>(monitor->id) : std::nullopt;

    // The lock covers only the copying, so window lookups and layout run without blocking other
    // users of the store.
    WidgetWindowStore copied;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        copied = *held;
    }
    std::vector<WidgetWindowState> states = collect_arrangeable_states(app, copied);
    // The layouts place windows in the order given, so this sort decides who gets the first
    // position.
    std::stable_sort(states.begin(), states.end(), compare_arrange_order);
    const std::vector<WidgetArrangePlacement> placements =
        arrange_widget_states(input ? input->layout : std::nullopt, states, frame.width, frame.height);

    std::vector<WidgetWindowState> reply;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        std::set<std::string, std::less<>> labels;
        for (const WidgetArrangePlacement& placement : placements) {
            labels.insert(placement.label);
            // Matched by label: a state removed meanwhile is skipped, one added meanwhile is left.
            for (auto& [key, state] : held->states) {
                if (widget_window_label(state.active_bubble) != placement.label) continue;
                state.position = {placement.x, placement.y};
                state.monitor_id = monitor_id;
                break;
            }
        }
        // Collected under the same lock as the writes, so the reply shows the new positions.
        reply = collect_states_with_labels(*held, labels);
    }
    sort_by_window_key(reply);
    // Saving comes before moving: if it fails, no window has moved, though the store in memory
    // already holds the new positions.
    TEROA_CHECK(persist_widget_store(app, store));

    for (const WidgetArrangePlacement& placement : placements) {
        // The stored position stays relative to the monitor; only here does it become a desktop
        // position. With a frame starting at x 1920, an offset of 24 becomes 1944.
        const platform::LogicalPosition target{frame.x + placement.x, frame.y + placement.y};
        TEROA_CHECK(move_widget_window_to(app, placement.label, target));
    }
    return reply;
}

}  // namespace teroa::windows
