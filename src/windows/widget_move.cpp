/*
 * Carries out explicit moves of widget windows, either all of them to a chosen monitor or one to a
 * given offset. Both paths change the shared store under its lock, release the lock, save the
 * layout, and only then touch windows. The lock has to be free by then because saving takes it
 * again. Windows that do not exist are skipped, but their states are still updated, so the new
 * place is there when they open.
 */
#include "windows/widget_move.h"

#include <algorithm>

#include "core/unicode.h"
#include "windows/monitors.h"
#include "windows/pixel_math.h"
#include "windows/pointer_poller.h"
#include "windows/widget_geometry.h"
#include "windows/widget_layout.h"
#include "windows/widget_windows.h"

namespace teroa::windows {

Status move_widget_window_to(platform::App& app, std::string_view label, platform::LogicalPosition target) {
    std::shared_ptr<platform::Window> window = app.get_window(label);
    if (!window) return ok_status();
    // The poller must not turn the window click-through while it travels under the pointer.
    notify_widget_drag_started(label);
    // Remembered before the window is told, so the point is already on record when the move takes
    // effect.
    remember_applied_window_position(label, target.x, target.y);
    return window->set_position(target);
}

Result<std::vector<WidgetWindowState>> move_widget_windows_to_monitor(
    platform::App& app, SharedMonitorPreferenceStore& monitors, SharedWidgetWindowStore& store,
    const AppMonitorPreferenceInput& input) {
    const std::string id =
        unicode::is_blank(input.monitor_id) ? std::string(primary_monitor_id) : input.monitor_id;
    TEROA_TRY(MonitorList listed, gather_monitors(app));
    // An id is known if it equals the one computed from a listed monitor and its index. This check
    // comes before the preference and the store are changed, so an unknown id leaves both as they
    // were.
    if (id != primary_monitor_id) {
        bool known = false;
        for (std::size_t i = 0; i < listed.listed.size() && !known; ++i)
            known = monitor_id_for(listed.listed[i], i) == id;
        if (!known) return fail("unknown monitor id: " + id);
    }
    TEROA_TRY(std::optional<IdentifiedMonitor> monitor, resolve_monitor_by_id(app, id));
    if (!monitor) return fail("no monitor available to move widget windows");
    TEROA_CHECK(choose_preferred_monitor(app, monitors, id));

    // The primary choice is stored as no monitor at all. Such states are resolved through the
    // preferred monitor, which has just been set to the same id.
    const std::optional<std::string> stored_id =
        id == primary_monitor_id ? std::nullopt : std::optional<std::string>(monitor->id);
    const LogicalFrame frame = monitor_logical_frame(monitor->monitor);

    std::vector<WidgetWindowState> states;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        for (auto& [key, state] : held->states) {
            state.monitor_id = stored_id;
            // A window never placed takes over the monitor but stays unplaced, so its default
            // place is worked out afresh below.
            if (!state.position.placed()) continue;
            const BubbleSize size = resolve_widget_window_size(state);
            WidgetOffset offset{static_cast<double>(state.position.x), static_cast<double>(state.position.y)};
            if (state.active_bubble == "bar") {
                offset = clamp_bar_position("bar", size, frame.width, frame.height, offset);
            } else {
                // Other bubbles must fit completely: on a 1440 wide frame a 212 wide window at x
                // 1300 goes to 1228. If the window is wider than the frame, the upper limit
                // becomes 0 and it sits at the left edge.
                offset.x = std::min(std::max(frame.width - size.width, 0.0), std::max(offset.x, 0.0));
                offset.y = std::min(std::max(frame.height - size.height, 0.0), std::max(offset.y, 0.0));
            }
            state.position = {round_to_i32(offset.x), round_to_i32(offset.y)};
        }
        for (const auto& [key, state] : held->states)
            states.push_back(state);
    }
    TEROA_CHECK(persist_widget_store(app, store));

    for (const WidgetWindowState& state : states) {
        const std::string label = widget_window_label(state.active_bubble);
        if (!app.get_window(label)) continue;
        // A placed state was already fitted to this frame above, so adding the frame's origin is
        // enough.
        platform::LogicalPosition target{frame.x + state.position.x, frame.y + state.position.y};
        if (!state.position.placed()) {
            TEROA_TRY(platform::LogicalPosition placed, resolve_widget_window_position(app, monitors, state));
            target = placed;
        }
        TEROA_CHECK(move_widget_window_to(app, label, target));
    }
    return states;
}

Result<WidgetWindowState> set_widget_window_position(platform::App& app,
                                                     SharedMonitorPreferenceStore& monitors,
                                                     SharedWidgetWindowStore& store,
                                                     const WidgetWindowPositionInput& input) {
    WidgetWindowState target;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        // Only a copy leaves the lock. The monitor lookups and the clamp work on it while others
        // may use the store.
        target = activate_widget_target(*held, input.bubble_type, input.window_id);
    }
    TEROA_TRY(std::string preferred, read_preferred_monitor_id(monitors));

    // The monitor the offset refers to: the state's own, else the preferred one.
    std::optional<IdentifiedMonitor> monitor;
    if (target.monitor_id) {
        TEROA_TRY(std::optional<IdentifiedMonitor> named, resolve_monitor_by_id(app, *target.monitor_id));
        if (named) {
            monitor = std::move(named);
        } else if (Result<std::optional<IdentifiedMonitor>> fallback = resolve_monitor_by_id(app, preferred);
                   fallback.ok()) {
            // The state's monitor was not found, so the offset is read against the preferred one.
            // If that lookup fails too, the clamp runs without a monitor.
            monitor = *fallback;
        }
    } else {
        TEROA_TRY(monitor, resolve_monitor_by_id(app, preferred));
    }

    const BubbleSize size = resolve_widget_window_size(target);
    const ClampedWidgetOffset clamped =
        clamp_widget_position_to_monitor(app, target.active_bubble, size, monitor,
                                         {static_cast<double>(input.x), static_cast<double>(input.y)});

    WidgetWindowState placed;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        // The target is looked up again because the store may have changed since the first lock
        // was released, and a reference from then must not be used.
        WidgetWindowState& state = activate_widget_target(*held, input.bubble_type, input.window_id);
        state.position = {round_to_i32(clamped.offset.x), round_to_i32(clamped.offset.y)};
        // Position and monitor are written together under one lock, since the offset is relative
        // to exactly this monitor.
        state.monitor_id = clamped.monitor ? std::optional<std::string>(clamped.monitor->id) : std::nullopt;
        placed = state;
    }
    TEROA_CHECK(persist_widget_store(app, store));
    return apply_widget_state_to_window(app, monitors, placed);
}

}  // namespace teroa::windows
