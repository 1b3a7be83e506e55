/*
 * Opens one widget window or a batch of them, provided that authenticated surfaces are enabled.
 * Each open first prepares the state in the store, then saves the layout, creates the window,
 * announces the state and refreshes the bar items. The single open returns at the first failure
 * and leaves the earlier steps in place. The batch takes a copy of the store beforehand and, on a
 * failure, restores that copy, saves it and puts the affected windows back.
 */
#include "windows/widget_open.h"

#include <cstdio>
#include <set>

#include "windows/widget_events.h"
#include "windows/widget_layout.h"
#include "windows/widget_surfaces.h"
#include "windows/widget_windows.h"

namespace teroa::windows {

namespace {

bool starts_on_top(std::string_view bubble) {
    return bubble == "agent" || bubble == "menu" || bubble == "bar";
}

// Windows left behind under labels that extend the widget's own, such as "teroa-widget-todo-2".
void sweep_stale_widget_windows(platform::App& app, const std::string& label) {
    // The added dash keeps the widget's own label out of the match, as well as longer names that
    // merely begin the same way.
    const std::string prefix = label + "-";
    for (const std::string& other : app.window_labels()) {
        if (!other.starts_with(prefix)) continue;
        // The window may have gone since the labels were listed. Sweeping is best effort, so a
        // failed destroy does not stop the open.
        if (std::shared_ptr<platform::Window> window = app.get_window(other))
            (void)destroy_widget_window(*window, other);
    }
}

}  // namespace

Status require_authenticated_surfaces(AuthenticatedSurfacesFlag& flag) {
    // A flag that cannot be read refuses the open with its own error, just as a disabled one does.
    TEROA_TRY(bool enabled, get_authenticated_surfaces_enabled(flag));
    if (!enabled) return fail(authenticated_surfaces_disabled);
    return {};
}

Result<WidgetWindowState> prepare_widget_window_open(platform::App& app, SharedWidgetWindowStore& store,
                                                     const WidgetWindowOpenInput& input) {
    const std::string bubble = normalize_bubble_type(input.bubble_type);
    // An open without a mode resets the window to the default mode; the mode it had before is not
    // kept.
    const std::string mode = input.mode ? normalize_widget_mode(*input.mode) : std::string(mode_default);
    const std::optional<std::string> room = normalize_optional_id(input.selected_room_id);
    const bool clear_room = input.clear_selected_room_id.value_or(false);

    WidgetWindowState copy;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        WidgetWindowState& state = activate_widget_target(*held, bubble, input.window_id);
        state.mode = mode;
        state.click_through = false;
        if (starts_on_top(state.active_bubble)) state.always_on_top = true;
        state.dock_orb_visible = false;
        // A given room wins over a request to clear. With neither, the room selected earlier
        // stays, so reopening a window does not lose it.
        if (room)
            state.selected_room_id = room;
        else if (clear_room)
            state.selected_room_id.reset();
        // Opening in minimized mode leaves other bubbles hidden, while the bar stays visible in
        // every mode. Loading a layout applies the same rule.
        state.window_visible = state.active_bubble == "bar" || mode != mode_minimized;
        copy = state;
    }
    // Done on the copy after the lock is released, so destroying windows does not happen while the
    // store is held.
    sweep_stale_widget_windows(app, widget_window_label(copy.active_bubble));
    return copy;
}

Result<WidgetWindowStore> snapshot_widget_store(SharedWidgetWindowStore& store) {
    TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
    // Copies the whole store, so later changes to the shared one do not reach the snapshot.
    return WidgetWindowStore(*held);
}

// Restores the store first, then the file, then the windows, and returns the error that caused the
// rollback. Failures on the way are written to stderr and do not replace that error or stop the
// remaining steps.
Failure rollback_widget_batch_open(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                   SharedWidgetWindowStore& store, const WidgetWindowStore& snapshot,
                                   const std::vector<WidgetWindowState>& prepared, const std::string& error) {
    bool restored = false;
    if (Result<SharedWidgetWindowStore::Lock> held = store.lock(); held.ok()) {
        **held = snapshot;
        restored = true;
    } else {
        std::fprintf(stderr, "failed to restore widget store after batch open failure: %s\n",
                     held.error().c_str());
    }
    // Without the restore, the store still holds the batch's changes, and saving would write those
    // to the file.
    if (restored) {
        Status saved = persist_widget_store(app, store);
        if (!saved.ok())
            std::fprintf(stderr, "failed to restore widget store after batch open failure: %s\n",
                         saved.error().c_str());
    }

    std::set<std::string, std::less<>> handled;
    for (const WidgetWindowState& state : prepared) {
        const std::string label = widget_window_label(state.active_bubble);
        // A batch may name the same bubble twice; its window is put back once.
        if (!handled.insert(label).second) continue;
        const WidgetWindowState* before = nullptr;
        for (const auto& entry : snapshot.states)
            if (widget_window_label(entry.second.active_bubble) == label) {
                before = &entry.second;
                break;
            }
        // A window whose bubble had a state before the batch gets that state applied again. One
        // without an earlier state has nothing to return to and is destroyed.
        if (before) {
            Result<WidgetWindowState> applied = apply_widget_state_to_window(app, monitors, *before);
            if (!applied.ok())
                std::fprintf(stderr, "failed to restore widget window %s after batch open failure: %s\n",
                             label.c_str(), applied.error().c_str());
            continue;
        }
        std::shared_ptr<platform::Window> window = app.get_window(label);
        if (!window) continue;
        Status destroyed = destroy_widget_window(*window, label);
        if (!destroyed.ok())
            std::fprintf(stderr, "failed to destroy widget window %s after batch open failure: %s\n",
                         label.c_str(), destroyed.error().c_str());
    }
    return fail(error);
}

Result<WidgetWindowState> open_widget_window(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                             SharedWidgetWindowStore& store, AuthenticatedSurfacesFlag& flag,
                                             const std::optional<WidgetWindowOpenInput>& input) {
    TEROA_CHECK(require_authenticated_surfaces(flag));
    // A call without input opens with default-constructed values, which go through the same
    // normalising as given ones.
    TEROA_TRY(WidgetWindowState prepared,
              prepare_widget_window_open(app, store, input.value_or(WidgetWindowOpenInput{})));
    TEROA_CHECK(persist_widget_store(app, store));
    TEROA_TRY(WidgetWindowState opened, open_widget_window_instance(app, monitors, prepared));
    // The event carries the prepared state from the store, while the caller receives the state
    // returned by the window step.
    emit_widget_window_state_changed(app, prepared);
    TEROA_CHECK(refresh_widget_bar_items(app, monitors, store));
    return opened;
}

Result<std::vector<WidgetWindowState>> open_widget_windows(platform::App& app,
                                                           SharedMonitorPreferenceStore& monitors,
                                                           SharedWidgetWindowStore& store,
                                                           AuthenticatedSurfacesFlag& flag,
                                                           const WidgetWindowsOpenInput& input) {
    TEROA_CHECK(require_authenticated_surfaces(flag));
    // Taken before the first prepare, because preparing already changes the store.
    TEROA_TRY(WidgetWindowStore snapshot, snapshot_widget_store(store));
    std::vector<WidgetWindowState> prepared;
    prepared.reserve(input.windows.size());
    // The lambda captures by reference, so a rollback sees the states prepared up to that moment.
    // If the third of five entries fails, two are passed on.
    const auto undo = [&](const std::string& error) {
        return rollback_widget_batch_open(app, monitors, store, snapshot, prepared, error);
    };

    // All entries are prepared before any window opens, so one save covers the whole batch. An
    // empty batch still saves and refreshes, then returns an empty list.
    for (const WidgetWindowOpenInput& one : input.windows) {
        Result<WidgetWindowState> state = prepare_widget_window_open(app, store, one);
        if (!state.ok()) return undo(state.error());
        prepared.push_back(std::move(state).value());
    }
    if (Status saved = persist_widget_store(app, store); !saved.ok()) return undo(saved.error());

    std::vector<WidgetWindowState> opened;
    opened.reserve(prepared.size());
    for (const WidgetWindowState& state : prepared) {
        Result<WidgetWindowState> window = open_widget_window_instance(app, monitors, state);
        // One window that fails undoes the whole batch, including the windows already opened in
        // this loop.
        if (!window.ok()) return undo(window.error());
        emit_widget_window_state_changed(app, state);
        opened.push_back(std::move(window).value());
    }
    // The refresh belongs to the batch as well: if it fails, the opened windows are rolled back
    // and the caller gets the error.
    if (Status refreshed = refresh_widget_bar_items(app, monitors, store); !refreshed.ok())
        return undo(refreshed.error());
    return opened;
}

}  // namespace teroa::windows
