/*
 * Creates native widget windows and brings them in line with their widget state. Opening builds a
 * window hidden, records what the spec already set, and then runs the same apply step that later
 * changes go through. Two process-wide tables, each behind its own lock and keyed by window label,
 * carry the memory between calls: which pages have reported ready, and which values were last
 * sent. A label's entries have to go when its window is destroyed or made anew, or the next window
 * would be taken for one already set up.
 */
#include "windows/widget_windows.h"

#include "windows/moved_windows.h"
#include "windows/pixel_math.h"
#include "windows/pointer_poller.h"
#include "windows/widget_geometry.h"
#include "windows/pointer_wake.h"
#include "windows/widget_input_region.h"

namespace teroa::windows {

namespace {

constexpr platform::Rgba transparent{0, 0, 0, 0};

// Bar and menu windows are hidden rather than destroyed when not visible, and have their
// pass-through decided on each apply.
bool is_frame_bubble(std::string_view bubble_type) { return bubble_type == "bar" || bubble_type == "menu"; }

std::pair<std::int64_t, std::int64_t> rounded(double a, double b) { return {round_to_i64(a), round_to_i64(b)}; }

// Runs `update` on the label's entry (made when missing); its answer says whether to send. A
// poisoned table skips the comparison: everything is sent.
template <class F>
bool flags_say_send(std::string_view label, F update) {
    Result<AppliedWindowFlagTable::Lock> held = applied_window_flags().lock();
    if (!held.ok()) return true;
    auto found = (*held)->find(label);
    if (found == (*held)->end()) found = (*held)->emplace(std::string(label), AppliedWindowFlags{}).first;
    // Runs with the table lock held, so the callback just compares and stores; the native call is
    // the caller's, after the lock is released.
    return update(found->second);
}

}  // namespace

ReadyWidgetWindows& ready_widget_windows() {
    static ReadyWidgetWindows ready(ready_widget_windows_lock_failed);
    return ready;
}

bool is_widget_window_ready(std::string_view label) {
    Result<ReadyWidgetWindows::Lock> held = ready_widget_windows().lock();
    // A failed lock reads as not ready, which keeps a window hidden rather than showing it too
    // early.
    return held.ok() && (*held)->contains(label);
}

void mark_widget_window_ready(std::string_view label) {
    Result<ReadyWidgetWindows::Lock> held = ready_widget_windows().lock();
    if (held.ok()) (*held)->emplace(label);
}

void forget_widget_window_ready(std::string_view label) {
    Result<ReadyWidgetWindows::Lock> held = ready_widget_windows().lock();
    if (!held.ok()) return;
    auto found = (*held)->find(label);
    if (found != (*held)->end()) (*held)->erase(found);
}

AppliedWindowFlagTable& applied_window_flags() {
    static AppliedWindowFlagTable flags(applied_window_flags_lock_failed);
    return flags;
}

bool mark_window_background_applied(std::string_view label) {
    return flags_say_send(label, [](AppliedWindowFlags& flags) {
        // The exchange sets the mark and hands back the old one: an unmarked label gives true, and
        // repeats give false until the label is forgotten.
        return !std::exchange(flags.background_applied, true);
    });
}

void forget_applied_window_flags(std::string_view label) {
    Result<AppliedWindowFlagTable::Lock> held = applied_window_flags().lock();
    if (!held.ok()) return;
    auto found = (*held)->find(label);
    if (found != (*held)->end()) (*held)->erase(found);
}

void remember_applied_window_size(std::string_view label, double width, double height) {
    flags_say_send(label, [&](AppliedWindowFlags& flags) {
        flags.size = rounded(width, height);
        // The answer goes unused here. What counts is the stored size, which lets the next apply
        // skip a size the window already has.
        return false;
    });
}

void remember_applied_window_position(std::string_view label, double x, double y) {
    flags_say_send(label, [&](AppliedWindowFlags& flags) {
        flags.position = rounded(x, y);
        return false;
    });
}

void append_query_param(std::string& query, std::string_view key, std::string_view value) {
    // The separator comes first, so the query must already hold "?" and one parameter, as the one
    // from widget_window_page does.
    query += '&';
    query += key;
    query += '=';
    for (char c : value) {
        // The test is per byte. No byte of a multi-byte UTF-8 character is ASCII, so such a
        // character drops out whole: "room 1é" becomes "room1".
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (kept) query += c;
    }
}

std::string widget_window_page(const WidgetWindowState& state) {
    std::string page = "/desktop-widget/?bubble=" + state.active_bubble + "&mode=" + state.mode;
    if (state.window_id) append_query_param(page, "windowId", *state.window_id);
    if (state.selected_room_id) append_query_param(page, "roomId", *state.selected_room_id);
    return page;
}

std::string widget_window_title(std::string_view bubble_type) {
    if (bubble_type == "bar") return "Teroa widget bar";
    if (bubble_type == "menu") return "Teroa widget menu";
    return "Teroa widget";
}

Result<WidgetWindowState> open_widget_window_instance(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                      const WidgetWindowState& state) {
    const std::string label = widget_window_label(state.active_bubble);
    if (app.get_window(label)) return apply_widget_state_to_window(app, monitors, state);

    const BubbleSize size = resolve_widget_window_size(state);
    TEROA_TRY(platform::LogicalPosition position, resolve_widget_window_position(app, monitors, state));
    // No window holds this label now, so anything recorded under it is stale. This comes before
    // create_window because clearing later could drop a ready mark the new page has already set.
    forget_widget_window_ready(label);
    forget_applied_window_flags(label);

    platform::WindowSpec spec;
    spec.label = label;
    spec.url = widget_window_page(state);
    spec.title = widget_window_title(state.active_bubble);
    spec.width = size.width;
    spec.height = size.height;
    // Equal minimum and maximum pin the window to one size; a later size change has to move both
    // limits.
    spec.min_size = platform::LogicalSize{size.width, size.height};
    spec.max_size = platform::LogicalSize{size.width, size.height};
    spec.position = position;
    spec.resizable = false;
    spec.visible = false;
    spec.transparent = true;
    spec.decorations = false;
    spec.always_on_top = state.always_on_top;
    spec.focus = false;
    spec.skip_taskbar = true;
    spec.shadow = false;
    TEROA_TRY(std::shared_ptr<platform::Window> window, app.create_window(spec));

    // The label is captured by copy because the local ends with this function. The app is captured
    // by reference and must outlive the handler.
    window->on_window_event([&app, label](const platform::WindowEvent& event, bool&) {
        handle_window_event(app, label, event);
    });

    // Bar and menu start out letting the pointer through whatever the state says; the apply at the
    // end decides again for them.
    const bool ignore = state.click_through || is_frame_bubble(state.active_bubble);
    TEROA_CHECK(window->set_ignore_cursor_events(ignore));
    remember_widget_pass_through(label, ignore);
    forget_widget_input_region(label);

    // The spec has already given the window these values, so recording them keeps the apply below
    // from sending them a second time.
    flags_say_send(label, [&](AppliedWindowFlags& flags) {
        flags.background_applied = true;
        flags.always_on_top = state.always_on_top;
        flags.shadow = false;
        flags.size = rounded(size.width, size.height);
        flags.position = rounded(position.x, position.y);
        return false;
    });
    return apply_widget_state_to_window(app, monitors, state);
}

Result<WidgetWindowState> apply_widget_state_to_window(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                       const WidgetWindowState& state) {
    const std::string label = widget_window_label(state.active_bubble);
    std::shared_ptr<platform::Window> window = app.get_window(label);
    if (!window) return state;
    // The state may have changed what the window's pointer poller decides (its click-through).
    const WidgetPointerChange applied;

    const bool frame = is_frame_bubble(state.active_bubble);
    // Other bubbles lose their window here and get a fresh one at the next open; bar and menu go
    // on and are hidden at the end.
    if (!state.window_visible && !frame) {
        forget_widget_window_ready(label);
        forget_applied_window_flags(label);
        TEROA_CHECK(window->destroy());
        return state;
    }

    const bool on_top = state.always_on_top;
    if (flags_say_send(label, [&](AppliedWindowFlags& flags) {
            // An empty record equals neither true nor false, so the first apply after the label is
            // forgotten sends the value.
            if (flags.always_on_top == on_top) return false;
            flags.always_on_top = on_top;
            return true;
        }))
        TEROA_CHECK(window->set_always_on_top(on_top));

    if (flags_say_send(label, [](AppliedWindowFlags& flags) {
            // Written as == false because !flags.shadow would ask whether the record is empty.
            // Empty must send, and a recorded false must not.
            if (flags.shadow == false) return false;
            flags.shadow = false;
            return true;
        }))
        TEROA_CHECK(window->set_shadow(false));

    bool ignore = false;
    if (state.click_through)
        ignore = true;
    else if (frame)
        ignore = decide_widget_pass_through(app, *window, label);
    Result<std::optional<bool>> last = read_widget_pass_through(label);
    // Sends when the last value cannot be read, is unknown or differs. An empty optional is
    // unequal to false too, so an unknown value never passes for "already off".
    if (!last.ok() || *last != ignore) {
        TEROA_CHECK(window->set_ignore_cursor_events(ignore));
        remember_widget_pass_through(label, ignore);
    }
    TEROA_CHECK(apply_widget_input_region(*window, label, state.click_through));

    const BubbleSize size = resolve_widget_window_size(state);
    if (flags_say_send(label, [&](AppliedWindowFlags& flags) {
            const auto wanted = rounded(size.width, size.height);
            if (flags.size == wanted) return false;
            flags.size = wanted;
            return true;
        })) {
        const platform::LogicalSize logical{size.width, size.height};
        // The old minimum is lifted first. Going from 400 to 300 wide, a maximum of 300 would
        // otherwise fall below the standing minimum of 400.
        TEROA_CHECK(window->set_min_size(std::nullopt));
        TEROA_CHECK(window->set_max_size(logical));
        TEROA_CHECK(window->set_min_size(logical));
        TEROA_CHECK(window->set_size(logical));
    }

    TEROA_TRY(platform::LogicalPosition position, resolve_widget_window_position(app, monitors, state));
    if (flags_say_send(label, [&](AppliedWindowFlags& flags) {
            const auto wanted = rounded(position.x, position.y);
            if (flags.position == wanted) return false;
            flags.position = wanted;
            return true;
        }))
        TEROA_CHECK(window->set_position(position));

    if (mark_window_background_applied(label)) TEROA_CHECK(window->set_background_color(transparent));

    if (state.window_visible) {
        Result<bool> visible = window->is_visible();
        // A window already on screen is left as it is. A failed visibility query counts as not
        // visible and goes on to the show step.
        if (visible.ok() && *visible) return state;
        (void)window->unminimize();
        // A window whose page is not ready stays hidden and the call still succeeds; an apply
        // after mark_widget_window_ready shows it.
        if (is_widget_window_ready(label)) TEROA_CHECK(window->show());
    } else {
        TEROA_CHECK(window->hide());
    }
    return state;
}

Result<WidgetWindowState> ensure_widget_bar_window(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                                   SharedWidgetWindowStore& store) {
    WidgetWindowState bar;
    {
        // The lock lives only in this block and the state is copied out, since opening the window
        // must happen with no store lock held.
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        auto found = held->states.find("bar");
        if (found == held->states.end())
            found = held->states.emplace("bar", new_widget_window_state("bar", std::string("bar"))).first;
        WidgetWindowState& state = found->second;
        state.mode = std::string(mode_default);
        state.click_through = false;
        // The entry is found by the key "bar", but its own active_bubble is tested; with another
        // value there, always_on_top stays as it was.
        if (state.active_bubble == "agent" || state.active_bubble == "menu" || state.active_bubble == "bar")
            state.always_on_top = true;
        state.window_visible = true;
        bar = state;
    }
    return open_widget_window_instance(app, monitors, bar);
}

}  // namespace teroa::windows
