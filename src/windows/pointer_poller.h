#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/guarded.h"
#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"

// Click-through of widget windows: each page reports the rectangles of its interactive elements,
// and one poller thread per window switches the window's cursor pass-through as the pointer
// moves on or off them. Recent drags and pointer activity keep a window interactive for a while.
// A poller sleeps until something its decision reads changes (pointer_wake.h) or a grace period
// ends, and then decides as a poll at that moment would.
namespace teroa::windows {

inline constexpr const char* widget_pointer_state_lock_failed = "widget pointer state lock failed";
inline constexpr std::chrono::milliseconds widget_pointer_poll_period{80};
inline constexpr std::chrono::milliseconds widget_drag_grace{400};
inline constexpr std::chrono::milliseconds widget_pointer_seen_grace{500};
inline constexpr double widget_window_margin = 32.0;
inline constexpr double widget_rect_margin = 4.0;

// Logical pixels from the window's top-left corner.
struct WidgetInteractiveRect {
    double height = 0;
    double width = 0;
    double x = 0;
    double y = 0;
    static constexpr std::string_view record_name = "WidgetInteractiveRect";
    static constexpr auto fields() {
        using R = WidgetInteractiveRect;
        return std::tuple{record::field("height", &R::height), record::field("width", &R::width),
                          record::field("x", &R::x), record::field("y", &R::y)};
    }
};

struct WidgetInteractiveRectsInput {
    std::vector<WidgetInteractiveRect> rects;
    static constexpr std::string_view record_name = "WidgetInteractiveRectsInput";
    static constexpr auto fields() {
        return std::tuple{record::field("rects", &WidgetInteractiveRectsInput::rects)};
    }
};

using PointerClock = std::chrono::steady_clock;

struct WidgetPointerState {
    std::vector<WidgetInteractiveRect> rects;
    std::optional<PointerClock::time_point> drag_started_at;
    std::optional<PointerClock::time_point> pointer_seen_at;
    bool poller_running = false;
    std::optional<bool> last_ignore;  // true: the window ignores the cursor
    // The input region last sent to the window (widget_input_region.h).
    std::optional<platform::InputRegion> applied_region;
};

struct WidgetPointerStates {
    std::map<std::string, WidgetPointerState, std::less<>> entries;
    // Poller threads that have not yet returned; they still use the application until then.
    std::size_t live_pollers = 0;
};

using SharedWidgetPointerStates = Guarded<WidgetPointerStates>;

// The one map of the process, created empty on first use.
SharedWidgetPointerStates& widget_pointer_states();

bool is_widget_label(std::string_view label);

// A drag of the window or the pointer over it was marked recently enough to keep it interactive.
bool is_widget_pointer_state_recent(const WidgetPointerState& entry, PointerClock::time_point now);

// Marks for widget labels; other labels are left alone.
void notify_widget_drag_started(std::string_view label, PointerClock::time_point now = PointerClock::now());
void notify_widget_pointer_seen(std::string_view label, PointerClock::time_point now = PointerClock::now());

// lastIgnore := ignore, for widget labels only.
void remember_widget_pass_through(std::string_view label, bool ignore);
// lastIgnore of the label (creating its entry), or the lock's failure.
Result<std::optional<bool>> read_widget_pass_through(std::string_view label);
enum class PassThroughUpdate { changed, unchanged, lock_failed };
PassThroughUpdate update_widget_pass_through(std::string_view label, bool ignore);
void forget_widget_pointer_state(std::string_view label);

// The clickThrough of the store's state for the label; true when the store's lock is poisoned.
bool is_widget_click_through(platform::App& app, std::string_view label);

// Adds max(scale, 0.5) unless a scale within 0.01 of it is there already.
void push_distinct_scale(std::vector<double>& scales, double scale);

// Whether the window should ignore the cursor now. Reads the window's geometry, which waits for
// the event loop off it: the caller must not hold the widget store's lock there.
bool decide_widget_pass_through(platform::App& app, platform::Window& window, std::string_view label,
                                PointerClock::time_point now = PointerClock::now());

// Stores the page's rectangles, applies the first decision and starts the label's poller once.
Status set_widget_interactive_rects(platform::App& app, platform::Window& window,
                                    const WidgetInteractiveRectsInput& input,
                                    PointerClock::time_point now = PointerClock::now());

// When the drag's or the pointer's grace period that keeps the label's window interactive at
// `now` ends; none when neither runs.
std::optional<PointerClock::time_point> widget_pointer_grace_end(std::string_view label,
                                                                 PointerClock::time_point now);

// What one look of a label's poller found: whether the poller goes on, and when at the latest it
// must look again if nothing else changes before (the end of a running grace period, or one poll
// period after a send that failed, which a poll would try again then); none: only a change.
struct WidgetPointerLook {
    bool goes_on = true;
    std::optional<PointerClock::time_point> look_again_at;
};

// One look of the label's poller at `now`: the decision that a poll at that moment takes, applied
// to the window (pass-through and input region), or the poller's end when the window is gone.
WidgetPointerLook look_at_widget_pointer(platform::App& app, const std::string& label,
                                         PointerClock::time_point now);

// A poller found no window for its label: drops the label's entry, then looks once more and keeps
// serving a window of the label that came back meanwhile (a window reopened at once registers its
// rects into the entry about to go). True when this poller goes on; false when it ends, also when
// a poller started for the new window serves it already.
bool retire_widget_pointer_poller(platform::App& app, const std::string& label);

// The thread's name as the system holds it: at most 15 bytes.
std::string widget_pointer_thread_os_name(std::string_view label);

// How many poller threads are still running.
std::size_t running_widget_pointer_pollers();

}  // namespace teroa::windows
