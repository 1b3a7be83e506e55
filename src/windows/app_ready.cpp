/*
 * Answers a page's report that it has loaded. A non-widget window gets the reply and nothing else.
 * A widget window is marked ready and made transparent, then the store is searched for the state
 * whose bubble gives the same label: a match is applied to the window, otherwise the window is
 * simply shown. When both the input and the environment allow it, a test path instead opens a
 * window for each bubble type and the calling window is not touched.
 */
#include "windows/app_ready.h"

#include <cstdio>
#include <cstdlib>

#include "windows/widget_windows.h"

namespace teroa::windows {

namespace {

// Opens every bubble visible in its default mode, in the given room; nothing is saved or sent.
Result<std::string> open_all_widgets_for_qa(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                            SharedWidgetWindowStore& store, const std::optional<std::string>& room) {
    std::string names;
    for (std::string_view type : bubble_types) {
        // Filled under the lock and used after it, so the store is not held while a window is
        // being opened.
        WidgetWindowState copy;
        {
            TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
            held->active_bubble = std::string(type);
            auto found = held->states.find(type);
            // A type without a state gets a new one under its own name, while an existing state is
            // reused with its mode, room and visibility overwritten.
            if (found == held->states.end())
                found = held->states.emplace(std::string(type), new_widget_window_state(type, std::string(type))).first;
            WidgetWindowState& state = found->second;
            state.mode = std::string(mode_default);
            state.click_through = false;
            state.dock_orb_visible = false;
            state.selected_room_id = room;
            state.window_visible = true;
            copy = state;
        }
        // The first failure ends the run, leaving the windows opened so far and their changed
        // states as they are.
        TEROA_TRY(WidgetWindowState opened, open_widget_window_instance(app, monitors, copy));
        (void)opened;
        if (!names.empty()) names += ", ";
        names += "\"" + std::string(type) + "\"";
    }
    std::fprintf(stderr, "opened QA widget windows: [%s]\n", names.c_str());
    return std::string(app_ready_reply);
}

}  // namespace

bool widget_qa_all_allowed() {
    const char* value = std::getenv(widget_qa_all_variable);
    if (value == nullptr) return false;
    const std::string_view text(value);
    return text == "1" || text == "yes" || text == "YES" || text == "true" || text == "TRUE";
}

Result<std::string> app_ready(platform::App& app, platform::Window& window, SharedMonitorPreferenceStore& monitors,
                              SharedWidgetWindowStore& store, const std::optional<AppReadyInput>& input) {
    const std::optional<std::string> room = input ? normalize_optional_id(input->selected_room_id) : std::nullopt;
    if (input && input->qa_all_widgets.value_or(false) && widget_qa_all_allowed())
        return open_all_widgets_for_qa(app, monitors, store, room);

    const std::string label = window.label();
    if (!label.starts_with(widget_label_prefix)) return std::string(app_ready_reply);
    mark_widget_window_ready(label);
    // One call sets the window's and its web view's background.
    TEROA_CHECK(window.set_background_color(platform::Rgba{0, 0, 0, 0}));

    std::optional<WidgetWindowState> copy;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        // Matched by the label of the active bubble rather than by the map key, and the first
        // match in map order wins.
        for (const auto& [key, state] : held->states)
            if (widget_window_label(state.active_bubble) == label) {
                copy = state;
                break;
            }
    }
    if (copy) {
        TEROA_TRY(WidgetWindowState applied, apply_widget_state_to_window(app, monitors, *copy));
        (void)applied;
    } else {
        // A visibility that cannot be read counts as hidden, so the window is still shown.
        Result<bool> visible = window.is_visible();
        if (!visible.ok() || !*visible) TEROA_CHECK(window.show());
    }
    return std::string(app_ready_reply);
}

}  // namespace teroa::windows
