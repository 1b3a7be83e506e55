/*
 * Works out which widgets are bar items and sends state, bar and room events to the windows
 * concerned. Functions that change the store do so under its lock, take copies, release it, save,
 * and only then send, so pages are told of saved state. Sending is best effort: a failed event
 * never fails the call, while a failed lock or save does. The bar event carries no items; they are
 * collected separately from the store.
 */
#include "windows/widget_events.h"

#include <set>

#include "windows/main_window.h"
#include "windows/widget_layout.h"
#include "windows/widget_windows.h"

namespace teroa::windows {

namespace {

void emit_bar_items_changed(platform::App& app) {
    (void)app.emit(widget_bar_items_changed_event, nullptr, platform::EventTarget::window(widget_window_label("bar")));
}

}  // namespace

// The target is derived from the state's bubble, so other windows do not receive this event.
void emit_widget_window_state_changed(platform::App& app, const WidgetWindowState& state) {
    (void)app.emit(widget_window_state_changed_event, record::to_tree(state),
                   platform::EventTarget::window(widget_window_label(state.active_bubble)));
}

Status refresh_widget_bar_items(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                SharedWidgetWindowStore& store) {
    WidgetWindowState bar;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        auto found = held->states.find("bar");
        // Without a bar state there is nothing to refresh, which counts as success, and no event
        // is sent.
        if (found == held->states.end()) return ok_status();
        // Copied so that the lock is released before the window is looked up and changed.
        bar = found->second;
    }
    // With no bar window the state is not applied, but the event below is still sent.
    if (app.get_window(widget_window_label(bar.active_bubble))) {
        TEROA_TRY(WidgetWindowState applied, apply_widget_state_to_window(app, monitors, bar));
        (void)applied;
    }
    emit_bar_items_changed(app);
    return ok_status();
}

// All three conditions must hold. A closed widget is hidden too but has the default mode, so it
// fails; the menu can pass, as only the bar is excluded.
bool is_widget_bar_item(const WidgetWindowState& state) {
    return state.active_bubble != "bar" && state.mode == mode_minimized && !state.window_visible;
}

std::vector<WidgetWindowState> find_minimized_widget_state(const WidgetWindowStore& store) {
    std::vector<WidgetWindowState> items;
    for (const auto& [key, state] : store.states)
        if (is_widget_bar_item(state)) items.push_back(state);
    return items;
}

std::vector<WidgetWindowState> collect_widget_bar_items(const WidgetWindowStore& store) {
    std::vector<WidgetWindowState> sorted = find_minimized_widget_state(store);
    // Sorting has to come before the duplicates are dropped, so that the state with the lowest
    // window key is the one kept for its bubble.
    sort_by_window_key(sorted);
    std::set<std::string, std::less<>> seen;
    std::vector<WidgetWindowState> items;
    // The set stores its own copy of the bubble name, so the item can be moved out afterwards.
    for (WidgetWindowState& item : sorted)
        if (seen.insert(item.active_bubble).second) items.push_back(std::move(item));
    return items;
}

Result<std::vector<WidgetWindowState>> get_widget_bar_items(SharedWidgetWindowStore& store) {
    TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
    return collect_widget_bar_items(*held);
}

Result<std::vector<WidgetWindowState>> seed_widget_bar_items(platform::App& app, SharedWidgetWindowStore& store,
                                                             const std::optional<WidgetRoomContextInput>& input) {
    // Without input there is no room, and the states of the known bubble types then lose the one
    // they had.
    const std::optional<std::string> room = input ? normalize_optional_id(input->selected_room_id) : std::nullopt;
    const std::vector<std::string> labels = app.window_labels();
    const std::set<std::string, std::less<>> open(labels.begin(), labels.end());

    std::vector<WidgetWindowState> items;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        // First pass: states still marked visible although no window with their label is open are
        // turned into minimised ones. Those with an open window stay untouched.
        for (auto& [key, state] : held->states) {
            if (state.active_bubble == "bar" || !state.window_visible) continue;
            if (open.contains(widget_window_label(state.active_bubble))) continue;
            state.mode = std::string(mode_minimized);
            state.click_through = false;
            state.dock_orb_visible = false;
            state.window_visible = false;
        }
        // Second pass: each known type gets a state if it has none, and the room. Running after
        // the first pass, it sees the corrected visibility.
        for (std::string_view type : bubble_types) {
            auto found = held->states.find(type);
            if (found == held->states.end())
                found = held->states.emplace(std::string(type), new_widget_window_state(type, std::string(type))).first;
            WidgetWindowState& state = found->second;
            state.selected_room_id = room;
            // Also turns closed widgets, hidden with the default mode, into bar items. Visible
            // ones keep their mode.
            if (!state.window_visible) {
                state.mode = std::string(mode_minimized);
                state.click_through = false;
                state.dock_orb_visible = false;
            }
        }
        // Collected before the lock is released, so the reply matches what was just written.
        items = collect_widget_bar_items(*held);
    }
    TEROA_CHECK(persist_widget_store(app, store));
    emit_bar_items_changed(app);
    return items;
}

Result<std::vector<WidgetWindowState>> set_widget_room_context(platform::App& app, SharedWidgetWindowStore& store,
                                                               const WidgetRoomContextInput& input) {
    // Normalised once, so the states and the event carry the same value.
    const std::optional<std::string> room = normalize_optional_id(input.selected_room_id);
    std::vector<WidgetWindowState> states;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        // Updates and copies each state in one pass. The copies serve both as the reply and as the
        // list of windows to tell once the lock is gone.
        for (auto& [key, state] : held->states) {
            state.selected_room_id = room;
            states.push_back(state);
        }
    }
    TEROA_CHECK(persist_widget_store(app, store));
    const json::Value payload = record::to_tree(WidgetRoomContextPayload{room});
    if (app.get_window(main_window_label))
        (void)app.emit(widget_room_context_changed_event, payload, platform::EventTarget::window(main_window_label));
    for (const WidgetWindowState& state : states) {
        const std::string label = widget_window_label(state.active_bubble);
        if (app.get_window(label))
            (void)app.emit(widget_room_context_changed_event, payload, platform::EventTarget::window(label));
    }
    return states;
}

}  // namespace teroa::windows
