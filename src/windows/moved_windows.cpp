/*
 * Turns a move event of a widget window into a saved position. The physical corner is matched to a
 * monitor, made relative to that monitor's origin, divided by its scale and clamped; the result
 * goes into the widget's state and then the layout file. The store is locked twice for short
 * spans, and the platform questions and the file write happen outside both. Windows without a
 * widget label or a state are passed over with success.
 */
#include "windows/moved_windows.h"

#include <cstdio>

#include "windows/monitors.h"
#include "windows/pixel_math.h"
#include "windows/pointer_poller.h"
#include "windows/widget_geometry.h"
#include "windows/widget_layout.h"
#include "windows/widget_state.h"

namespace teroa::windows {

namespace {

// The monitor the window system says holds the window, with its id from the monitor list.
std::optional<IdentifiedMonitor> current_monitor_of(platform::App& app, platform::Window* window) {
    // Callers may pass null, as the window can be gone by the time its event is handled.
    if (window == nullptr) return std::nullopt;
    Result<std::optional<platform::Monitor>> current = window->current_monitor();
    if (!current.ok() || !*current) return std::nullopt;
    Result<std::vector<platform::Monitor>> listed = app.monitors();
    if (!listed.ok()) return std::nullopt;
    for (std::size_t i = 0; i < listed->size(); ++i)
        if (same_monitor((*listed)[i], **current)) return IdentifiedMonitor{**current, monitor_id_for((*listed)[i], i)};
    // The window system's monitor is still used for origin and scale when the list lacks it; only
    // its id falls back to "primary".
    return IdentifiedMonitor{**current, primary_monitor_id};
}

// Goes by the label made from active_bubble, not by the map key. It returns a copy, so the result
// stays valid after the caller lets go of the lock.
std::optional<WidgetWindowState> find_by_label(const WidgetWindowStore& store, std::string_view label) {
    for (const auto& [key, state] : store.states)
        if (widget_window_label(state.active_bubble) == label) return state;
    return std::nullopt;
}

}  // namespace

void handle_window_event(platform::App& app, const std::string& label, const platform::WindowEvent& event) {
    if (event.kind != platform::WindowEvent::Kind::moved) return;
    // Comes before saving, so the drag is noted even when the position can't be stored.
    notify_widget_drag_started(label);
    Status persisted = persist_moved_widget_position(app, label, event.position);
    if (!persisted.ok())
        std::fprintf(stderr, "failed to persist widget window position: %s\n", persisted.error().c_str());
}

Status persist_moved_widget_position(platform::App& app, std::string_view label, platform::PhysicalPosition at) {
    if (!is_widget_label(label)) return ok_status();
    std::shared_ptr<SharedWidgetWindowStore> store = app.states().get<SharedWidgetWindowStore>();
    if (!store) return ok_status();

    std::shared_ptr<platform::Window> window = app.get_window(label);
    // The event gives the top-left corner, but the centre decides the monitor. A window 400 wide
    // at x = 1800 has its centre at 2000, so it belongs to a monitor starting at 1920. Without a
    // window or its size, the corner itself is used.
    double centre_x = at.x;
    double centre_y = at.y;
    if (window) {
        if (Result<platform::PhysicalSize> size = window->outer_size(); size.ok()) {
            centre_x += size->width / 2.0;
            centre_y += size->height / 2.0;
        }
    }
    std::optional<IdentifiedMonitor> monitor;
    if (Result<std::optional<IdentifiedMonitor>> under = monitor_at_point(app, centre_x, centre_y);
        under.ok() && *under)
        monitor = **under;
    else
        monitor = current_monitor_of(app, window.get());

    // These defaults hold when no monitor was found: the physical position then serves as the
    // offset unchanged. The origins are 64-bit so that the subtraction below can't overflow.
    std::int64_t origin_x = 0;
    std::int64_t origin_y = 0;
    double scale = 1.0;
    if (monitor) {
        origin_x = monitor->monitor.position.x;
        origin_y = monitor->monitor.position.y;
        scale = effective_scale(monitor->monitor.scale_factor);
    }
    // With the corner at x = 3000, an origin of 2560 and a scale of 2, the offset is 440 / 2 = 220
    // logical pixels.
    const double offset_x = round_to_i32(static_cast<double>(saturate_to_i32(at.x - origin_x)) / scale);
    const double offset_y = round_to_i32(static_cast<double>(saturate_to_i32(at.y - origin_y)) / scale);

    std::optional<WidgetWindowState> copy;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store->lock());
        copy = find_by_label(*held, label);
    }
    if (!copy) return ok_status();

    const BubbleSize size = resolve_widget_window_size(*copy);
    // Runs on the copy, with the store unlocked, because it is given the app and may ask the
    // platform.
    const ClampedWidgetOffset clamped =
        clamp_widget_position_to_monitor(app, copy->active_bubble, size, monitor, {offset_x, offset_y});

    WidgetLayoutSnapshot snapshot;
    {
        // The state is looked up again because the store was open to others since the copy was
        // taken; if it has gone, nothing is saved.
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store->lock());
        WidgetWindowState* state = nullptr;
        for (auto& [key, candidate] : held->states)
            if (widget_window_label(candidate.active_bubble) == label) {
                state = &candidate;
                break;
            }
        if (state == nullptr) return ok_status();
        state->position = {round_to_i32(clamped.offset.x), round_to_i32(clamped.offset.y)};
        // Takes the monitor that the clamping returned, so that offset and monitor belong
        // together.
        state->monitor_id = clamped.monitor ? std::optional<std::string>(clamped.monitor->id) : std::nullopt;
        // Taken under the same lock as the change, so the file gets one consistent layout while
        // the write itself happens unlocked.
        snapshot = snapshot_widget_layout(*held);
    }
    return save_widget_window_layout(app, snapshot);
}

}  // namespace teroa::windows
