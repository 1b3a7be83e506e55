/*
 * Hides, closes and toggles widgets by changing their stored state first and their windows
 * afterwards. Each change is made under the store's lock and copied out where it is needed later;
 * the lock is then released, the store saved, and the windows and the bar brought into line. That
 * order matters because the bar refresh takes the same lock again. Closing and minimising differ
 * in the mode they leave behind, which decides whether the widget shows up as a bar item.
 */
#include "windows/widget_close.h"

#include "windows/widget_events.h"
#include "windows/widget_layout.h"
#include "windows/widget_open.h"
#include "windows/widget_surfaces.h"
#include "windows/widget_windows.h"

namespace teroa::windows {

namespace {

// Closing keeps the windows of these two and destroys those of other bubbles. Hiding one of them
// by a toggle does not call for the bar to be opened.
bool is_frame(std::string_view bubble) { return bubble == "bar" || bubble == "menu"; }

// Lives at namespace scope because the two functions below return references to it; a local would
// dangle.
const std::optional<std::string> none;

// The reference points into the input when there is one, so it must not outlive the caller's
// argument.
const std::optional<std::string>& bubble_of(const std::optional<WidgetWindowTargetInput>& input) {
    return input ? input->bubble_type : none;
}
const std::optional<std::string>& window_of(const std::optional<WidgetWindowTargetInput>& input) {
    return input ? input->window_id : none;
}

// The bar is told before any bar window is touched, whether or not the store holds a bar state.
void tell_bar_items_changed(platform::App& app) {
    (void)app.emit(widget_bar_items_changed_event, json::Value(nullptr),
                   platform::EventTarget::window(widget_window_label("bar")));
}

}  // namespace

Result<WidgetWindowState> close_widget_window(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                              SharedWidgetWindowStore& store,
                                              const std::optional<WidgetWindowTargetInput>& input) {
    // The state inside the block is a reference into the store, valid for use only under the lock.
    // Everything after the block works from this copy.
    WidgetWindowState copy;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        WidgetWindowState& state = activate_widget_target(*held, bubble_of(input), window_of(input));
        state.mode = std::string(mode_default);
        state.click_through = false;
        state.dock_orb_visible = false;
        state.window_visible = false;
        copy = state;
    }
    TEROA_CHECK(persist_widget_store(app, store));
    tell_bar_items_changed(app);

    // The bar and the menu return here, with no window destroyed and no bar refresh.
    if (is_frame(copy.active_bubble)) {
        emit_widget_window_state_changed(app, copy);
        return apply_widget_state_to_window(app, monitors, copy);
    }
    const std::string label = widget_window_label(copy.active_bubble);
    // A window that is already gone is no error: the state is hidden and saved by now, so the
    // close simply goes on.
    if (std::shared_ptr<platform::Window> window = app.get_window(label))
        TEROA_CHECK(destroy_widget_window(*window, label));
    TEROA_CHECK(refresh_widget_bar_items(app, monitors, store));
    return copy;
}

// Changes all states in one hold of the lock and saves them before any window goes, so a failed
// save leaves the windows open.
Result<std::size_t> close_all_widget_windows(platform::App& app, SharedWidgetWindowStore& store) {
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        for (auto& entry : held->states) {
            WidgetWindowState& state = entry.second;
            state.mode = std::string(mode_minimized);
            state.click_through = false;
            state.dock_orb_visible = false;
            state.window_visible = false;
        }
    }
    TEROA_CHECK(persist_widget_store(app, store));
    // Sent before the surfaces are closed, since the bar's own window is among them.
    tell_bar_items_changed(app);
    return close_all_widget_surfaces(app);
}

Result<bool> toggle_target_would_show(SharedWidgetWindowStore& store,
                                      const std::optional<std::string>& bubble_type,
                                      const std::optional<std::string>& window_id) {
    TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
    const std::string raw = resolve_widget_target(held->active_bubble, bubble_type, window_id);
    const std::string key = normalize_bubble_type(std::string_view(raw));
    // Uses find so that asking about a widget without a state does not create one.
    auto found = held->states.find(key);
    return found == held->states.end() || !found->second.window_visible;
}

Result<WidgetWindowState> toggle_widget_window(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                               SharedWidgetWindowStore& store,
                                               AuthenticatedSurfacesFlag& flag,
                                               const std::optional<WidgetWindowTargetInput>& input) {
    // Settled before anything is changed, so a refusal leaves the store and the windows as they
    // were.
    TEROA_TRY(bool would_show, toggle_target_would_show(store, bubble_of(input), window_of(input)));
    if (would_show) TEROA_CHECK(require_authenticated_surfaces(flag));

    WidgetWindowState copy;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        WidgetWindowState& state = activate_widget_target(*held, bubble_of(input), window_of(input));
        // Flipped first, because the lines below read the new value: a hidden widget becomes
        // visible with the default mode, a visible one hidden and minimised.
        state.window_visible = !state.window_visible;
        state.mode = std::string(state.window_visible ? mode_default : mode_minimized);
        // Applies on showing only. Hiding leaves always_on_top as it was, and other bubbles keep
        // their own setting.
        if (state.window_visible &&
            (state.active_bubble == "agent" || state.active_bubble == "menu" || state.active_bubble == "bar"))
            state.always_on_top = true;
        state.dock_orb_visible = false;
        copy = state;
    }

    // A bubble hidden by the toggle becomes a bar item: the bar must be there to show it, but only
    // a signed-in user gets one.
    if (!copy.window_visible && !is_frame(copy.active_bubble)) {
        TEROA_TRY(bool enabled, get_authenticated_surfaces_enabled(flag));
        // Without authenticated surfaces the bubble is still minimised in the store; only the
        // opening of the bar is skipped.
        if (enabled) {
            Result<WidgetWindowState> bar = ensure_widget_bar_window(app, monitors, store);
            if (!bar.ok()) return bar.failure();
        }
    }
    TEROA_CHECK(persist_widget_store(app, store));
    // Hiding applies the state to the window and does not destroy it, unlike closing.
    TEROA_TRY(WidgetWindowState applied, copy.window_visible
                                             ? open_widget_window_instance(app, monitors, copy)
                                             : apply_widget_state_to_window(app, monitors, copy));
    emit_widget_window_state_changed(app, copy);
    TEROA_CHECK(refresh_widget_bar_items(app, monitors, store));
    return applied;
}

Status toggle_active_widget(platform::App& app) {
    auto monitors = app.states().get<SharedMonitorPreferenceStore>();
    auto store = app.states().get<SharedWidgetWindowStore>();
    // The toggle needs all three, so they are fetched together and checked before any is
    // dereferenced.
    auto flag = app.states().get<AuthenticatedSurfacesFlag>();
    // Registered before the loop runs; a missing one is a set-up fault, reported like any failure.
    if (!monitors || !store || !flag) return fail("widget state is not registered with the application");
    // No input means the store's active bubble. The resulting state is dropped, as the caller only
    // learns whether the toggle worked.
    Result<WidgetWindowState> toggled = toggle_widget_window(app, *monitors, *store, *flag, std::nullopt);
    if (!toggled.ok()) return toggled.failure();
    return {};
}

}  // namespace teroa::windows
