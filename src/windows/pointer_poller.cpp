/*
 * Decides for each widget window whether the cursor passes through it, and keeps the window to
 * that decision from a detached thread per label. Reported rectangles, drag marks and pointer
 * marks go into one locked map and wake the threads. A woken thread looks at its window, decides,
 * and sends the pass-through setting when it differs from the remembered one. It then sleeps until
 * the next change or the end of a grace period. The map's lock is released before the window is
 * asked for its geometry or given a setting, because those calls may depend on the event loop.
 */
#include "windows/pointer_poller.h"

#include <pthread.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "windows/monitors.h"
#include "windows/pointer_wake.h"
#include "windows/widget_input_region.h"
#include "windows/widget_state.h"

namespace teroa::windows {

namespace {

// The caller must hold the map's lock, as the reference points into the map and lasts until the
// entry is erased. A missing label gets a default entry: no rectangles, no marks, no running
// poller.
WidgetPointerState& entry_of(WidgetPointerStates& states, std::string_view label) {
    auto found = states.entries.find(label);
    if (found == states.entries.end())
        found = states.entries.emplace(std::string(label), WidgetPointerState{}).first;
    return found->second;
}

// NaN compares false, so a NaN anywhere counts as outside.
bool within(double value, double low, double high) { return low <= value && value <= high; }

// Takes back what set_widget_interactive_rects noted for a thread that then could not start, so
// that a later report of rectangles tries again. The test for zero keeps the unsigned count from
// wrapping.
void set_poller_stopped(std::string_view label) {
    Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
    if (!held.ok()) return;
    entry_of(**held, label).poller_running = false;
    if ((*held)->live_pollers > 0) --(*held)->live_pollers;
}

// Wakes nobody, unlike remember_widget_pass_through: a poller calls this during its own look, and
// counting a change there would end its next wait at once, again and again.
void remember_poller_pass_through(std::string_view label) {
    Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
    if (!held.ok()) return;
    entry_of(**held, label).last_ignore = true;
}

// An empty `a` means no deadline yet, so `b` is taken.
std::optional<PointerClock::time_point> earliest(std::optional<PointerClock::time_point> a,
                                                 PointerClock::time_point b) {
    return a && *a < b ? *a : b;
}

void run_widget_pointer_poller(platform::App& app, std::string label) {
    // The system keeps 15 bytes of a thread's name; a name it refuses leaves the thread unnamed.
    pthread_setname_np(pthread_self(), widget_pointer_thread_os_name(label).c_str());
    const bool moves_reported = watch_widget_pointer_inputs(app);
    for (;;) {
        // Read before looking: a change during the look wakes the next wait at once.
        const std::uint64_t seen = widget_pointer_changes();
        const PointerClock::time_point now = PointerClock::now();
        WidgetPointerLook look = look_at_widget_pointer(app, label, now);
        if (!look.goes_on) break;
        // Moves that nobody reports can only be found by looking.
        if (!moves_reported) look.look_again_at = earliest(look.look_again_at, now + widget_pointer_poll_period);
        // Without a time in the look, this sleeps until the count moves. Where moves go
        // unreported, it lasts at most 80 ms beyond `now`.
        wait_for_widget_pointer_change(seen, look.look_again_at);
    }
    // The count drops last, once the application is no longer used here. The entry's
    // poller_running is left alone, since an entry found now may belong to the poller of a new
    // window.
    if (Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock(); held.ok())
        if ((*held)->live_pollers > 0) --(*held)->live_pollers;
}

// Deciding reads the window's geometry, which off the loop waits for the loop; the loop may be
// waiting for the widget store's lock at that moment.
void check_store_lock_not_held(platform::App& app) {
#ifndef NDEBUG
    // On the loop's own thread the geometry needs no waiting, so holding the store's lock there
    // cannot cause this deadlock.
    if (app.on_loop_thread()) return;
    std::shared_ptr<SharedWidgetWindowStore> store = app.states().get<SharedWidgetWindowStore>();
    if (store && store->held_by_current_thread()) {
        std::fprintf(stderr,
                     "widget pass-through decided with the widget store lock held off the event loop\n");
        std::abort();
    }
#else
    (void)app;
#endif
}

}  // namespace

// With both graces running, the earlier end is given, and the look made then finds the later one.
// A drag marked at 0 ms and a pointer seen at 100 ms end at 400 and 600: asked at 200 this gives
// 400, asked at 400 it gives 600.
std::optional<PointerClock::time_point> widget_pointer_grace_end(std::string_view label,
                                                                 PointerClock::time_point now) {
    Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
    if (!held.ok()) return std::nullopt;
    auto found = (*held)->entries.find(label);
    if (found == (*held)->entries.end()) return std::nullopt;
    std::optional<PointerClock::time_point> end;
    // A mark keeps the window interactive for as long as whole milliseconds since it stay below the
    // grace, that is until the mark plus the grace.
    const auto consider = [&](const std::optional<PointerClock::time_point>& mark, std::chrono::milliseconds grace) {
        // Strictly later than `now`: a grace ending at this very moment is over, as
        // is_widget_pointer_state_recent also has it, and a past deadline would make the poller
        // spin.
        if (mark && *mark + grace > now) end = earliest(end, *mark + grace);
    };
    consider(found->second.drag_started_at, widget_drag_grace);
    consider(found->second.pointer_seen_at, widget_pointer_seen_grace);
    return end;
}

WidgetPointerLook look_at_widget_pointer(platform::App& app, const std::string& label, PointerClock::time_point now) {
    std::shared_ptr<platform::Window> window = app.get_window(label);
    if (!window) {
        if (!retire_widget_pointer_poller(app, label)) return {false, std::nullopt};
        return {true, now};  // a window of the label came back meanwhile: look at it at once
    }
    // A click-through window needs no decision. Remembering true means that a later decision of
    // false, once click-through is off, counts as a change and is sent.
    if (is_widget_click_through(app, label)) {
        remember_poller_pass_through(label);
        return {true, std::nullopt};
    }
    const bool ignore = decide_widget_pass_through(app, *window, label, now);
    // Starts as ok, so an unchanged decision or a failed map lock sends no setting but still lets
    // the input region be applied.
    Status set = ok_status();
    if (update_widget_pass_through(label, ignore) == PassThroughUpdate::changed)
        set = window->set_ignore_cursor_events(ignore);
    // The end of a grace period gives the window its reported rectangles back.
    if (set.ok()) set = apply_widget_input_region(*window, label, false, now);
    WidgetPointerLook look{true, widget_pointer_grace_end(label, now)};
    if (!set.ok()) {
        std::fprintf(stderr, "failed to toggle widget cursor pass-through for %s: %s\n", label.c_str(),
                     set.error().c_str());
        look.look_again_at = earliest(look.look_again_at, now + widget_pointer_poll_period);
    }
    return look;
}

// The entry is removed before the window is looked up again. In the opposite order, a window
// opened between the two steps could lose its fresh rectangles while this poller ended.
bool retire_widget_pointer_poller(platform::App& app, const std::string& label) {
    std::optional<WidgetPointerState> removed;
    if (Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock(); held.ok()) {
        auto found = (*held)->entries.find(label);
        if (found != (*held)->entries.end()) {
            removed = std::move(found->second);
            (*held)->entries.erase(found);
        }
    }
    if (!app.get_window(label)) return false;
    Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
    // The window exists, so the poller goes on even though its entry could not be examined.
    if (!held.ok()) return true;
    auto found = (*held)->entries.find(label);
    if (found == (*held)->entries.end()) {
        WidgetPointerState revived = removed ? std::move(*removed) : WidgetPointerState{};
        // Marked as running so that the next report of rectangles starts no second thread.
        // live_pollers stays as it is, because this thread was counted all along.
        revived.poller_running = true;
        (*held)->entries.emplace(label, std::move(revived));
        return true;
    }
    // A new poller was started for the new window after the removal: it serves the label.
    if (found->second.poller_running) return false;
    // The entry was made anew without a poller, for instance by a drag mark, so this thread takes
    // it over.
    found->second.poller_running = true;
    // What the new entry holds wins, and the removed one fills gaps.
    if (found->second.rects.empty() && removed) found->second.rects = std::move(removed->rects);
    // Tests whether a value is present, not whether it is false: a remembered false is kept.
    if (!found->second.last_ignore && removed) found->second.last_ignore = removed->last_ignore;
    return true;
}

SharedWidgetPointerStates& widget_pointer_states() {
    static SharedWidgetPointerStates states(widget_pointer_state_lock_failed);
    return states;
}

// Ages are cut to whole milliseconds: a drag 399.9 ms old counts as 399 and is recent, one of 400
// ms is not. A mark later than `now` has a negative age and is recent too. An unset mark is not.
bool is_widget_pointer_state_recent(const WidgetPointerState& entry, PointerClock::time_point now) {
    const auto less_ago = [now](const std::optional<PointerClock::time_point>& mark,
                                std::chrono::milliseconds limit) {
        return mark && std::chrono::duration_cast<std::chrono::milliseconds>(now - *mark).count() < limit.count();
    };
    return less_ago(entry.drag_started_at, widget_drag_grace) ||
           less_ago(entry.pointer_seen_at, widget_pointer_seen_grace);
}

bool is_widget_label(std::string_view label) { return label.starts_with(widget_label_prefix); }

void notify_widget_drag_started(std::string_view label, PointerClock::time_point now) {
    if (!is_widget_label(label)) return;
    {
        Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
        if (!held.ok()) return;
        entry_of(**held, label).drag_started_at = now;
    }
    // Called after the lock is released, so a woken poller does not run straight into it, and its
    // look finds the mark already stored.
    wake_widget_pointer_pollers();
}

void notify_widget_pointer_seen(std::string_view label, PointerClock::time_point now) {
    if (!is_widget_label(label)) return;
    {
        Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
        if (!held.ok()) return;
        entry_of(**held, label).pointer_seen_at = now;
    }
    wake_widget_pointer_pollers();
}

// Changes the remembered value and leaves the window itself untouched.
void remember_widget_pass_through(std::string_view label, bool ignore) {
    if (!is_widget_label(label)) return;
    {
        Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
        if (!held.ok()) return;
        entry_of(**held, label).last_ignore = ignore;
    }
    // A value that differs from the poller's decision is put right by its next look.
    wake_widget_pointer_pollers();
}

// An ok result holding no value means that no pass-through setting has been stored for the label
// yet.
Result<std::optional<bool>> read_widget_pass_through(std::string_view label) {
    TEROA_TRY(SharedWidgetPointerStates::Lock held, widget_pointer_states().lock());
    return entry_of(*held, label).last_ignore;
}

// Comparing and storing under one lock means that, of two callers bringing the same new value, one
// gets `changed` and sends it.
PassThroughUpdate update_widget_pass_through(std::string_view label, bool ignore) {
    Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
    if (!held.ok()) return PassThroughUpdate::lock_failed;
    WidgetPointerState& entry = entry_of(**held, label);
    // An empty last_ignore equals neither true nor false, so the first decision counts as a
    // change.
    if (entry.last_ignore == ignore) return PassThroughUpdate::unchanged;
    entry.last_ignore = ignore;
    return PassThroughUpdate::changed;
}

// live_pollers is not lowered, since erasing an entry ends no thread.
void forget_widget_pointer_state(std::string_view label) {
    Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
    if (!held.ok()) return;
    auto found = (*held)->entries.find(label);
    if (found != (*held)->entries.end()) (*held)->entries.erase(found);
}

// Searches the store for the state whose active bubble gives this label. A missing store counts as
// not click-through; a failed lock counts as click-through, which makes both callers here leave
// the window as it is.
bool is_widget_click_through(platform::App& app, std::string_view label) {
    std::shared_ptr<SharedWidgetWindowStore> store = app.states().get<SharedWidgetWindowStore>();
    if (!store) return false;
    Result<SharedWidgetWindowStore::Lock> held = store->lock();
    if (!held.ok()) return true;
    for (const auto& [key, state] : (*held)->states)
        if (widget_window_label(state.active_bubble) == label) return state.click_through;
    return false;
}

// With 1.25 in the list, 1.255 is dropped and 1.5 is added. The lower bound on the scale also
// keeps the divisions in decide_widget_pass_through away from zero.
void push_distinct_scale(std::vector<double>& scales, double scale) {
    const double s = effective_scale(scale);
    for (double existing : scales)
        if (std::fabs(existing - s) < 0.01) return;
    scales.push_back(s);
}

// Goes from the cheapest evidence to the dearest: marks, then the lack of rectangles, then the
// geometry. Whatever cannot be read gives false, so the window stays interactive.
bool decide_widget_pass_through(platform::App& app, platform::Window& window, std::string_view label,
                                PointerClock::time_point now) {
    std::vector<WidgetInteractiveRect> rects;
    bool recent = false;
    {
        Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
        if (!held.ok()) return false;
        auto found = (*held)->entries.find(label);
        if (found == (*held)->entries.end()) return false;
        // Copied so that the map's lock is not held while the geometry read waits for the event
        // loop.
        rects = found->second.rects;
        recent = is_widget_pointer_state_recent(found->second, now);
    }
    if (recent) return false;
    // With no rectangles reported, bars and menus let the cursor through, and other windows stay
    // interactive.
    if (rects.empty()) {
        const std::optional<std::string> type = bubble_type_from_label(label);
        return type && (*type == "bar" || *type == "menu");
    }
    check_store_lock_not_held(app);

    // One visit to the event loop per decision: a poller asks every 80 ms.
    Result<platform::PointerGeometry> read = window.pointer_geometry();
    if (!read.ok()) return false;
    const platform::PointerGeometry& geometry = *read;
    const Result<platform::PhysicalPosition>& cursor = geometry.cursor;
    const Result<platform::PhysicalPosition>& origin = geometry.outer_position;
    const Result<platform::PhysicalSize>& size = geometry.outer_size;
    if (!cursor.ok() || !origin.ok() || !size.ok()) return false;

    // The window, its current monitor and the monitor under the cursor may report different
    // scales, so each distinct one is tried.
    std::vector<double> scales;
    if (geometry.scale_factor.ok()) push_distinct_scale(scales, *geometry.scale_factor);
    if (geometry.current_monitor.ok() && *geometry.current_monitor)
        push_distinct_scale(scales, (*geometry.current_monitor)->scale_factor);
    if (geometry.monitors.ok() && geometry.primary_monitor.ok())
        if (std::optional<IdentifiedMonitor> under = monitor_at_point(
                MonitorList{*geometry.monitors, *geometry.primary_monitor}, cursor->x, cursor->y))
            push_distinct_scale(scales, under->monitor.scale_factor);
    if (scales.empty()) return false;

    const double cx = cursor->x, cy = cursor->y;
    const double wx = origin->x, wy = origin->y;
    const double ww = size->width, wh = size->height;
    bool result = false;
    for (double z : scales) {
        // Physical to logical pixels: a cursor at 500 and a window at 200 give 200 at scale 1.5. A
        // rectangle from 190 with width 40 covers 186 to 234 with its margin, so this is a hit.
        const double lx = (cx - wx) / z;
        const double ly = (cy - wy) / z;
        // A cursor beyond the window and its margin says nothing at this scale. If that holds at
        // all scales, the result stays false and the window interactive.
        if (!(within(lx, -widget_window_margin, ww / z + widget_window_margin) &&
              within(ly, -widget_window_margin, wh / z + widget_window_margin)))
            continue;
        for (const WidgetInteractiveRect& r : rects)
            if (within(lx, r.x - widget_rect_margin, (r.x + r.width) + widget_rect_margin) &&
                within(ly, r.y - widget_rect_margin, (r.y + r.height) + widget_rect_margin))
                return false;
        // Over the window but off its rectangles. Not returned yet, because a later scale may
        // still put the cursor on a rectangle.
        result = true;
    }
    return result;
}

// Dropping the shared prefix leaves room for what tells labels apart: "wptr-" takes 5 bytes, so 10
// remain, and a rest of 12 bytes loses its last 2.
std::string widget_pointer_thread_os_name(std::string_view label) {
    std::string_view rest = label;
    if (rest.starts_with(widget_label_prefix)) rest.remove_prefix(widget_label_prefix.size());
    std::string name = "wptr-" + std::string(rest);
    if (name.size() > 15) name.resize(15);
    return name;
}

Status set_widget_interactive_rects(platform::App& app, platform::Window& window,
                                    const WidgetInteractiveRectsInput& input, PointerClock::time_point now) {
    const std::string label = window.label();
    if (!is_widget_label(label)) return ok_status();
    const WidgetPointerChange reported;  // the label's poller looks again when this returns
    {
        TEROA_TRY(SharedWidgetPointerStates::Lock held, widget_pointer_states().lock());
        entry_of(*held, label).rects = input.rects;
    }
    // The first decision is made in the caller, so the window need not wait for a poller to start.
    if (!is_widget_click_through(app, label)) {
        const bool ignore = decide_widget_pass_through(app, window, label, now);
        bool changed = false;
        if (Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock(); held.ok()) {
            WidgetPointerState& entry = entry_of(**held, label);
            changed = entry.last_ignore != ignore;
            if (changed) entry.last_ignore = ignore;
        }
        if (changed) TEROA_CHECK(window.set_ignore_cursor_events(ignore));
        TEROA_CHECK(apply_widget_input_region(window, label, false, now));
    }
    bool was_running = false;
    {
        Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
        if (!held.ok()) return ok_status();
        WidgetPointerState& entry = entry_of(**held, label);
        was_running = entry.poller_running;
        // Flag and count are set under the same lock that read the flag, before the thread exists:
        // overlapping reports start one thread, and the count covers it from its beginning.
        entry.poller_running = true;
        if (!was_running) ++(*held)->live_pollers;
    }
    if (was_running) return ok_status();
    try {
        // The thread gets its own copy of the label but a reference to the application, which must
        // outlive it. Being detached, it cannot be joined; live_pollers tells whether it still
        // runs.
        std::thread(run_widget_pointer_poller, std::ref(app), label).detach();
    } catch (const std::system_error& error) {
        // The rectangles and the first decision are already in place, so a thread that cannot
        // start is reported on stderr and the call still succeeds.
        set_poller_stopped(label);
        std::fprintf(stderr, "failed to spawn widget pointer poller for %s: %s\n", label.c_str(),
                     error.what());
    }
    return ok_status();
}

// Zero is also the answer when the lock fails.
std::size_t running_widget_pointer_pollers() {
    Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
    if (!held.ok()) return 0;
    return (*held)->live_pollers;
}

}  // namespace teroa::windows
