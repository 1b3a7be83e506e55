/*
 * Turns loosely formed command input into a valid key of the widget store and finds or creates the
 * state behind it. A command's bubble type and window id go through resolve_widget_target, then
 * normalize_bubble_type, and activate_widget_target uses the result as both map key and active
 * bubble. Unknown names fall back to a default rather than fail, so no function here reports an
 * error. Nothing here takes the lock; callers sharing a store must hold it.
 */
#include "windows/widget_state.h"

#include <algorithm>

#include "core/unicode.h"

namespace teroa::windows {

std::shared_ptr<SharedWidgetWindowStore> make_shared_widget_store(WidgetWindowStore initial) {
    return std::make_shared<SharedWidgetWindowStore>(widget_state_lock_failed, std::move(initial));
}

WidgetWindowState new_widget_window_state(std::string_view bubble_type,
                                          std::optional<std::string> window_id) {
    WidgetWindowState state;
    state.active_bubble = std::string(bubble_type);
    state.always_on_top = bubble_type == "agent" || bubble_type == "menu" || bubble_type == "bar";
    state.shortcut = std::string(default_widget_shortcut);
    state.window_id = std::move(window_id);
    return state;
}

WidgetWindowStore create_default_widget_store() {
    WidgetWindowStore store;
    store.active_bubble = "todo";
    store.states.emplace("todo", new_widget_window_state("todo"));
    return store;
}

std::string normalize_bubble_type(std::string_view bubble_type) {
    for (std::string_view id : widget_ids)
        if (id == bubble_type) return std::string(id);
    return "todo";
}

std::string normalize_bubble_type(const std::optional<std::string>& bubble_type) {
    return bubble_type ? normalize_bubble_type(std::string_view(*bubble_type)) : std::string("todo");
}

std::string normalize_widget_mode(std::string_view mode) {
    // The match is exact, so "ghost" in lower case becomes DEFAULT.
    if (mode == mode_minimized || mode == mode_ghost || mode == mode_translucent) return std::string(mode);
    return std::string(mode_default);
}

std::string resolve_widget_target(std::string_view active_bubble,
                                  const std::optional<std::string>& bubble_type,
                                  const std::optional<std::string>& window_id) {
    if (bubble_type) return *bubble_type;
    if (window_id) {
        std::string_view trimmed = unicode::trim(*window_id);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::string(active_bubble);
}

WidgetWindowState& activate_widget_target(WidgetWindowStore& store,
                                          const std::optional<std::string>& bubble_type,
                                          const std::optional<std::string>& window_id) {
    const std::string raw = resolve_widget_target(store.active_bubble, bubble_type, window_id);
    // Normalising before the lookup limits the keys added here to the ten known ids; window id "
    // timer " arrives trimmed and gives "timer".
    std::string key = normalize_bubble_type(std::string_view(raw));
    store.active_bubble = key;
    auto found = store.states.find(key);
    if (found == store.states.end())
        found = store.states.emplace(key, new_widget_window_state(key, key)).first;
    // Map insertions leave this reference valid, but erasing the entry or replacing the map does
    // not.
    return found->second;
}

std::optional<std::string> normalize_optional_id(const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    std::string_view trimmed = unicode::trim(*id);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> bubble_type_from_label(std::string_view label) {
    if (label.size() < widget_label_prefix.size() ||
        label.substr(0, widget_label_prefix.size()) != widget_label_prefix)
        return std::nullopt;
    return normalize_bubble_type(label.substr(widget_label_prefix.size()));
}

std::string widget_window_label(std::string_view bubble_type) {
    return std::string(widget_label_prefix) + std::string(bubble_type);
}

double bubble_order_index(std::string_view bubble_type) {
    for (std::size_t i = 1; i < bubble_types.size(); ++i)
        if (bubble_types[i] == bubble_type) return static_cast<double>(i);
    return 0.0;
}

// The view points into the state's own strings, so it must not outlive the state or a change to
// them.
std::string_view window_key(const WidgetWindowState& state) {
    return state.window_id ? std::string_view(*state.window_id) : std::string_view(state.active_bubble);
}

void sort_by_window_key(std::vector<WidgetWindowState>& states) {
    // std::string_view compares as unsigned bytes (char_traits<char>::compare is memcmp-like).
    std::stable_sort(
        states.begin(), states.end(),
        [](const WidgetWindowState& a, const WidgetWindowState& b) { return window_key(a) < window_key(b); });
}

std::string widget_state_json(const WidgetWindowState& state) { return record::encode(state); }

std::string widget_state_json_indented(const WidgetWindowState& state) {
    // The tree keeps the declared order: the twelve keys are already in byte order.
    return json::write_pretty(record::to_tree(state));
}

}  // namespace teroa::windows
