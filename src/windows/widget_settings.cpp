/*
 * Edits one widget's stored state on request and, for settings that show on screen, passes the
 * result on to its window. The setters go through change_target, which picks the widget, edits it
 * under the store's lock and hands back a copy; saving, applying and events come after that lock
 * is gone. Picking a widget also makes it the active bubble, so a later call without a target
 * lands on it. An error ends the call at that step, and earlier steps are not undone here. The
 * registered accelerator sits behind a second lock, not held together with the store's.
 */
#include "windows/widget_settings.h"

#include "core/unicode.h"
#include "windows/widget_events.h"
#include "windows/widget_layout.h"
#include "windows/widget_windows.h"

namespace teroa::windows {

namespace {

// Names the same three bubbles as new_widget_window_state, so a change to one list belongs in the
// other too.
bool starts_on_top(std::string_view bubble) {
    return bubble == "agent" || bubble == "menu" || bubble == "bar";
}

// The target step: `change` runs on the target's state under the store's lock; returns a copy.
template <class F>
Result<WidgetWindowState> change_target(SharedWidgetWindowStore& store,
                                        const std::optional<std::string>& bubble_type,
                                        const std::optional<std::string>& window_id, F change) {
    // Held until this function returns; callers pass the store on to the save only afterwards.
    TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
    WidgetWindowState& state = activate_widget_target(*held, bubble_type, window_id);
    change(state);
    // Copied while the lock is still held, because the reference points into the shared map.
    return WidgetWindowState(state);
}

// The copy is taken before the save, so the reply shows this call's change even if another command
// edits the widget meanwhile.
template <class F>
Result<WidgetWindowState> change_and_save(platform::App& app, SharedWidgetWindowStore& store,
                                          const WidgetBooleanInput& input, F change) {
    TEROA_TRY(WidgetWindowState copy, change_target(store, input.bubble_type, input.window_id, change));
    TEROA_CHECK(persist_widget_store(app, store));
    return copy;
}

// Saves before touching the window: when the save fails, the window keeps its present look.
template <class F>
Result<WidgetWindowState> change_save_and_apply(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                SharedWidgetWindowStore& store,
                                                const WidgetBooleanInput& input, F change) {
    TEROA_TRY(WidgetWindowState copy, change_and_save(app, store, input, change));
    return apply_widget_state_to_window(app, monitors, copy);
}

}  // namespace

// The static is built on the first call and lives as long as the process, so callers share one
// value and one lock.
RegisteredWidgetShortcut& registered_widget_shortcut() {
    static RegisteredWidgetShortcut registered(widget_shortcut_lock_failed);
    return registered;
}

// Works in a fixed order: edit the state, open the bar if needed, save, apply to the window,
// announce, refresh the bar items. The window and the listeners thus see a mode only once it has
// been saved.
Result<WidgetWindowState> set_widget_window_mode(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                 SharedWidgetWindowStore& store,
                                                 const WidgetWindowModeInput& input) {
    const std::optional<std::string> room = normalize_optional_id(input.selected_room_id);
    const std::string mode = normalize_widget_mode(input.mode);
    TEROA_TRY(WidgetWindowState copy,
              change_target(store, input.bubble_type, input.window_id, [&](WidgetWindowState& state) {
                  state.mode = mode;
                  state.click_through = false;
                  if (starts_on_top(state.active_bubble) || mode == mode_ghost) state.always_on_top = true;
                  state.dock_orb_visible = false;
                  // A room that is not blank wins over the clear flag: " r1 " with the flag set
                  // stores "r1". A blank room with the flag empties the field, and without it the
                  // current room stays.
                  if (room)
                      state.selected_room_id = room;
                  else if (input.clear_selected_room_id.value_or(false))
                      state.selected_room_id.reset();
                  state.window_visible = state.active_bubble == "bar" || mode != mode_minimized;
              }));
    // A minimised bubble lives on as a bar item, so the bar has to be there.
    if (copy.mode == mode_minimized && copy.active_bubble != "menu" && copy.active_bubble != "bar") {
        // Only success matters here, so the bar's state is dropped; a failure returns before the
        // save.
        Result<WidgetWindowState> bar = ensure_widget_bar_window(app, monitors, store);
        if (!bar.ok()) return bar.failure();
    }
    TEROA_CHECK(persist_widget_store(app, store));
    TEROA_TRY(WidgetWindowState applied, apply_widget_state_to_window(app, monitors, copy));
    // The event carries the state as stored above, while the caller gets what applying it
    // returned.
    emit_widget_window_state_changed(app, copy);
    TEROA_CHECK(refresh_widget_bar_items(app, monitors, store));
    return applied;
}

// Without input both target fields are absent, so the flip happens on the active bubble.
Result<WidgetWindowState> toggle_widget_dock_orb(platform::App& app, SharedWidgetWindowStore& store,
                                                 const std::optional<WidgetBooleanInput>& input) {
    const std::optional<std::string> none;
    TEROA_TRY(WidgetWindowState copy,
              change_target(store, input ? input->bubble_type : none, input ? input->window_id : none,
                            [&](WidgetWindowState& state) {
                                state.dock_orb_visible = input ? input->enabled : !state.dock_orb_visible;
                            }));
    TEROA_CHECK(persist_widget_store(app, store));
    return copy;
}

Result<WidgetWindowState> set_widget_always_on_top(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                   SharedWidgetWindowStore& store,
                                                   const WidgetBooleanInput& input) {
    return change_save_and_apply(app, monitors, store, input,
                                 [&](WidgetWindowState& state) { state.always_on_top = input.enabled; });
}

Result<WidgetWindowState> set_widget_click_through(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                   SharedWidgetWindowStore& store,
                                                   const WidgetBooleanInput& input) {
    return change_save_and_apply(app, monitors, store, input,
                                 [&](WidgetWindowState& state) { state.click_through = input.enabled; });
}

Result<WidgetWindowState> update_widget_tray_state(platform::App& app, SharedWidgetWindowStore& store,
                                                   const WidgetBooleanInput& input) {
    return change_and_save(app, store, input,
                           [&](WidgetWindowState& state) { state.tray_visible = input.enabled; });
}

// The empty change still runs the targeting, which is the whole effect; nothing is saved or
// applied.
Status set_widget_floats_over_fullscreen(SharedWidgetWindowStore& store, const WidgetBooleanInput& input) {
    // On-top widgets already stay above a full-screen window where the window manager allows it;
    // the pages' ringing-call hint needs nothing more.
    Result<WidgetWindowState> targeted =
        change_target(store, input.bubble_type, input.window_id, [](auto&) {});
    if (!targeted.ok()) return targeted.failure();
    return {};
}

// Not a pure read: asking for windowId "chat" makes "chat" active, and a shortcut registered next
// is stored in its state. That is why it takes the store's lock like the setters.
Result<WidgetWindowState> get_widget_window_state(SharedWidgetWindowStore& store,
                                                  const std::optional<WidgetWindowTargetInput>& input) {
    const std::optional<std::string> none;
    return change_target(store, input ? input->bubble_type : none, input ? input->window_id : none,
                         [](auto&) {});
}

Result<WidgetWindowState> register_widget_shortcut(platform::App& app, SharedWidgetWindowStore& store,
                                                   const WidgetShortcutInput& input) {
    const std::string accelerator(unicode::trim(input.shortcut));
    // Refused before anything changes, so the previous shortcut stays registered.
    if (accelerator.empty()) return fail("widget shortcut cannot be empty");
    platform::GlobalShortcuts& shortcuts = app.shortcuts();

    bool already = false;
    std::optional<std::string> previous;
    {
        // The record alone is not enough: the accelerator must also still be registered, otherwise
        // it is registered again.
        TEROA_TRY(RegisteredWidgetShortcut::Lock held, registered_widget_shortcut().lock());
        already = *held == accelerator && shortcuts.is_registered(accelerator);
        // Emptied before the old shortcut is dropped, so if registering fails the record names no
        // accelerator and the next call starts afresh.
        if (!already) previous = std::exchange(*held, std::nullopt);
    }
    if (!already) {
        // The result is ignored because the old accelerator may be gone already, which must not
        // block the new one.
        if (previous) (void)shortcuts.unregister_shortcut(*previous);
        Status registered = shortcuts.register_shortcut(accelerator);
        if (!registered.ok()) return fail("failed to register widget shortcut: " + registered.error());
        // Recorded only after registration succeeded, under a fresh lock since the first ended
        // with its block.
        TEROA_TRY(RegisteredWidgetShortcut::Lock held, registered_widget_shortcut().lock());
        *held = accelerator;
    }

    const std::optional<std::string> none;
    // Keeps the untrimmed text: " Alt+B " is registered as "Alt+B" but stored with its spaces.
    TEROA_TRY(WidgetWindowState copy, change_target(store, none, none, [&](WidgetWindowState& state) {
                  state.shortcut = input.shortcut;
              }));
    TEROA_CHECK(persist_widget_store(app, store));
    return copy;
}

}  // namespace teroa::windows
