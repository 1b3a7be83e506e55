// The pointer poller wakes only when something its decision reads changes, or when a grace period
// ends. Each pointer path below runs twice on the headless desktop with a simulated clock: once
// looked at every 80 ms, as a poll would, and once looked at only when the poller would wake. At
// every tick of the poll both runs must show the same window (pass-through, input region, the
// remembered value), the decision must be what the polling decision function gives at that
// moment, and both must have sent the same changes in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "windows/pointer_poller.h"
#include "windows/pointer_wake.h"
#include "windows/widget_fixture.h"
#include "windows/widget_input_region.h"

namespace teroa::windows {
namespace {

using namespace std::chrono_literals;
using teroa::testing::wait_until;
using testing::screen;
using testing::WidgetWindowTest;

// The struct's fields run height, width, x, y, so a brace list in the usual x, y, width, height
// order would compile and describe another rectangle. Building rectangles through this function
// keeps the call sites in the usual order.
WidgetInteractiveRect rect(double x, double y, double width, double height) { return {height, width, x, y}; }

// Offsets from the window's first top-left corner, in physical pixels (scale 1 at first). The
// rectangle R spans 20..80 x 20..60 logical, 16..84 x 16..64 with its margin.
const WidgetInteractiveRect R = rect(20, 20, 60, 40);
const platform::PhysicalPosition on_r{50, 40};
// At 150 it lies past 84, the right edge of R with its margin, yet inside the 200 px of width that
// run_path asks of the window.
const platform::PhysicalPosition beside_r{150, 40};     // in the window, off every rectangle
const platform::PhysicalPosition left_of_window{-20, 40};  // within the window's 32 px margin
const platform::PhysicalPosition far_away{-300, 40};

// One timed event of a path. A step sets the fields its kind uses and leaves the rest at their
// defaults. The functions below fill it by position, so reordering the members would change what
// they build or stop them compiling.
struct Step {
    enum class Kind { pointer, rects, drag, pointer_seen, click_through, window_to, scale, close };
    int at_ms = 0;
    Kind kind = Kind::pointer;
    platform::PhysicalPosition point{};  // pointer, window_to
    std::vector<WidgetInteractiveRect> rects{};
    bool on = false;     // click_through
    double scale = 1.0;  // scale
};

Step pointer(int at, platform::PhysicalPosition p) { return {at, Step::Kind::pointer, p}; }
Step report(int at, std::vector<WidgetInteractiveRect> rects) { return {at, Step::Kind::rects, {}, std::move(rects)}; }
Step drag(int at) { return {at, Step::Kind::drag}; }
Step seen(int at) { return {at, Step::Kind::pointer_seen}; }
Step click_through(int at, bool on) { return {at, Step::Kind::click_through, {}, {}, on}; }
Step window_to(int at, platform::PhysicalPosition p) { return {at, Step::Kind::window_to, p}; }
Step scale(int at, double s) { return {at, Step::Kind::scale, {}, {}, false, s}; }
Step close_window(int at) { return {at, Step::Kind::close}; }

struct Path {
    const char* name;
    std::vector<Step> steps;  // in time order, none on a tick of the poll
    int length_ms;
};

// Built on the first call and then shared by both runs. The times avoid multiples of 80 ms, so a
// step and a tick never fall on the same moment. The margin path probes the edges 16, 84 and 64
// themselves and points one or two pixels beyond them.
const std::vector<Path>& paths() {
    static const std::vector<Path> all = {
        {"onto a rectangle and off it",
         {report(10, {R}), pointer(130, beside_r), pointer(250, on_r), pointer(390, beside_r),
          pointer(530, far_away), pointer(700, left_of_window), pointer(850, on_r)},
         1000},
        {"within and past the rectangle's margin",
         {report(10, {R}), pointer(130, {83, 40}), pointer(250, {86, 40}), pointer(370, {84, 64}),
          pointer(490, {84, 65}), pointer(610, {15, 15}), pointer(730, {16, 16})},
         900},
        {"a drag keeps the window interactive until its grace ends",
         {report(10, {R}), pointer(130, beside_r), drag(215), pointer(330, far_away), pointer(450, beside_r),
          pointer(770, on_r), pointer(900, beside_r)},
         1100},
        {"pointer activity keeps it interactive, renewed while it lasts",
         {report(10, {R}), pointer(130, on_r), seen(170), pointer(250, beside_r), seen(330), drag(450)},
         1200},
        {"new rectangles under a pointer at rest",
         {pointer(50, beside_r), report(130, {R}), report(250, {rect(130, 20, 60, 40)}), report(390, {}),
          report(530, {R, rect(140, 30, 5, 5)}), report(650, {R})},
         800},
        {"the user's click-through on and off",
         {report(10, {R}), pointer(130, beside_r), click_through(250, true), pointer(390, on_r), seen(410),
          click_through(1010, false), pointer(1130, beside_r)},
         1300},
        {"the window moves under the pointer and the scale changes",
         {report(10, {R}), pointer(130, beside_r), window_to(250, {100, 0}), window_to(390, {20, 0}),
          scale(530, 2.0), scale(670, 1.0), window_to(810, {-400, 0})},
         1000},
        {"the window closes",
         {report(10, {R}), pointer(130, beside_r), seen(170), close_window(250), pointer(370, on_r)},
         600},
    };
    return all;
}

// What the window showed at one tick of the poll.
struct Seen {
    // Stays false when the label has no window record. The pass-through flag and region then keep
    // their defaults, but last_ignore is still read, because the pointer table is looked up
    // separately.
    bool exists = false;
    bool ignores = false;
    std::optional<platform::InputRegion> region;
    // Empty when the label has no entry in the pointer table, as after a look that found the
    // window gone.
    std::optional<bool> last_ignore;
    friend bool operator==(const Seen&, const Seen&) = default;
};

struct Outcome {
    std::vector<Seen> at_ticks;
    std::vector<std::string> sent;  // pass-through and input region changes, in order
    // Includes the looks at rest, which run_path separates by subtracting the count it had before
    // the rest.
    int looks = 0;
    int looks_at_rest = 0;  // in a long rest after the path
};

std::string describe(const Seen& seen) {
    if (!seen.exists) return "no window";
    std::string text = seen.ignores ? "ignores" : "takes";
    text += seen.region ? (seen.region->whole ? ", region whole" : ", region of " + std::to_string(seen.region->rects.size()))
                        : ", no region";
    text += seen.last_ignore ? (*seen.last_ignore ? ", remembers ignore" : ", remembers take") : ", remembers nothing";
    return text;
}

class PointerWake : public WidgetWindowTest {
protected:
    // Taken from the poller's own period, so the simulated ticks follow it if it changes. The step
    // times are fixed numbers and would then have to be checked again for falling on a tick.
    static constexpr auto tick = widget_pointer_poll_period;

    // Opens the bubble's window as the program does, with the pointer far from it. No poller thread
    // runs: the test looks for it.
    std::shared_ptr<platform::Window> open(const std::string& bubble) {
        app().set_monitors({screen("A", 0, 1920, 1080)}, 0);
        app().set_cursor({1900, 1000});
        WidgetWindowState state = with_state(bubble, [](WidgetWindowState& s) {
            s.window_visible = true;
            s.click_through = false;
        });
        EXPECT_TRUE(open_widget_window_instance(app(), *monitors_, state).ok());
        {
            // Claims that a poller is running, so that reporting rectangles starts no thread whose
            // looks on the real clock would mix with the simulated ones. The entry made here is
            // also the one expect_polled_decision insists on finding. The inner scope releases the
            // table's lock before the watch is set up.
            auto held = widget_pointer_states().lock();
            (*held)->entries[widget_window_label(bubble)].poller_running = true;
        }
        EXPECT_TRUE(watch_widget_pointer_inputs(app()));
        return app().get_window(widget_window_label(bubble));
    }

    Seen seen_now(const std::string& label) {
        Seen seen;
        std::optional<platform::headless::WindowRecord> record = app().window_record(label);
        if (record) {
            seen.exists = true;
            seen.ignores = record->ignore_cursor_events;
            seen.region = record->input_region;
        }
        // The record was read before this lock was taken, so the two are not one snapshot. That is
        // enough here because no poller thread runs beside the test.
        auto held = widget_pointer_states().lock();
        auto found = (*held)->entries.find(label);
        if (found != (*held)->entries.end()) seen.last_ignore = found->second.last_ignore;
        return seen;
    }

    // The polling decision at `now`, for the window as it is: what it must show at a tick.
    void expect_polled_decision(const std::string& bubble, PointerClock::time_point now, const std::string& where) {
        const std::string label = widget_window_label(bubble);
        std::shared_ptr<platform::Window> window = app().get_window(label);
        // After a path closes its window there is nothing to decide, so those ticks check nothing
        // here. They are still compared between the two runs through seen_now.
        if (!window) return;
        std::optional<platform::headless::WindowRecord> record = app().window_record(label);
        const bool click_through = is_widget_click_through(app(), label);
        // A copy of the entry, so that the table's lock is released before the decision functions
        // are called with the same label.
        std::optional<WidgetPointerState> entry;
        {
            auto held = widget_pointer_states().lock();
            auto found = (*held)->entries.find(label);
            if (found != (*held)->entries.end()) entry = found->second;
        }
        ASSERT_TRUE(entry) << where;
        // The region is worked out afresh from the entry and `now`. A poller that slept through
        // the end of a grace is therefore caught even at a tick where it sent nothing.
        EXPECT_EQ(record->input_region, widget_input_region(label, click_through, &*entry, now)) << where;
        // The user's click-through settles the matter by itself, so the remembered value must be
        // ignore. The polling decision is compared only when click-through is off.
        if (click_through)
            EXPECT_EQ(entry->last_ignore, true) << where;
        else
            EXPECT_EQ(record->ignore_cursor_events, decide_widget_pass_through(app(), *window, label, now)) << where;
    }

    // Hands the step's simulated time to the calls that accept one, so their graces run on the
    // path's clock. Pointer, window and monitor changes carry no time; the waking run learns of
    // them through the change counter.
    void perform(const Step& step, platform::Window& window, const std::string& bubble,
                 platform::PhysicalPosition origin, PointerClock::time_point now) {
        const std::string label = widget_window_label(bubble);
        // Offsets count from the window's first corner, not its present one, so the pointer stays
        // put when the window moves. With the pointer at 150, a window moved to 100 has it 50 px
        // in, on R. With the window at 20 it is 130 px in, off R, until scale 2 makes that 65
        // logical, on R again.
        const auto at = [&](platform::PhysicalPosition p) {
            return platform::PhysicalPosition{origin.x + p.x, origin.y + p.y};
        };
        switch (step.kind) {
            case Step::Kind::pointer: app().set_cursor(at(step.point)); break;
            case Step::Kind::rects:
                EXPECT_TRUE(set_widget_interactive_rects(app(), window, {step.rects}, now).ok());
                break;
            case Step::Kind::drag: notify_widget_drag_started(label, now); break;
            case Step::Kind::pointer_seen: notify_widget_pointer_seen(label, now); break;
            case Step::Kind::click_through: {
                const WidgetWindowState state =
                    with_state(bubble, [&](WidgetWindowState& s) { s.click_through = step.on; });
                EXPECT_TRUE(apply_widget_state_to_window(app(), *monitors_, state).ok());
                break;
            }
            case Step::Kind::window_to: EXPECT_TRUE(window.set_position(at(step.point)).ok()); break;
            case Step::Kind::scale: app().set_monitors({screen("A", 0, 1920, 1080, step.scale)}, 0); break;
            case Step::Kind::close: EXPECT_TRUE(window.destroy().ok()); break;
        }
    }

    // Runs the path looking every tick (`polled`) or only when the poller would wake.
    Outcome run_path(const Path& path, const std::string& bubble, bool polled) {
        // Both runs use the same label, so an entry or a window left by the first would change the
        // second. Tables and window are cleared here and again at the end.
        clear_tables();
        const std::string label = widget_window_label(bubble);
        if (auto old = app().get_window(label)) (void)old->destroy();
        std::shared_ptr<platform::Window> window = open(bubble);
        if (!window) return {};
        const platform::PhysicalPosition origin = *window->outer_position();
        // The paths need this room: the rectangle at x 130 with width 60 reaches 190, and y 20
        // with height 40 reaches 60. In a smaller window those points would fall outside and the
        // path would test something else.
        EXPECT_GE(window->outer_size()->width, 200u);
        EXPECT_GE(window->outer_size()->height, 70u);
        // Drops the calls made while the window was opened, so that the list of sent changes holds
        // the path's own.
        app().clear_operations();

        // Well in the past, so that what runs on the real clock (a state's application) finds
        // every mark of the path long over, in both runs alike.
        const PointerClock::time_point t0 = PointerClock::now() - 60s;
        Outcome result;
        // Once a look says that the poller ends, neither run looks again, just as a finished
        // thread would not.
        bool goes_on = true;
        std::optional<PointerClock::time_point> look_again_at;
        // Changes made while opening count as already seen, because the look at t0 covers them.
        // One that comes during that look differs from this value and brings another look.
        std::uint64_t changes_seen = widget_pointer_changes();
        const auto look = [&](PointerClock::time_point now) {
            ++result.looks;
            WidgetPointerLook found = look_at_widget_pointer(app(), label, now);
            goes_on = found.goes_on;
            look_again_at = found.look_again_at;
        };
        // The poller's wait, on the simulated clock: the moments it wakes up to `now`.
        const auto wake_until = [&](PointerClock::time_point now) {
            // A due moment goes first and is looked at with its own time, not with `now`. A
            // pointer seen at 330 ms has a 500 ms grace and ends at 830, between the ticks at 800
            // and 880, so the look belongs to 830. The loop goes round again because a look can
            // set a new moment or move the counter. A look that kept returning a moment already
            // passed would never let it end.
            while (goes_on) {
                if (look_again_at && *look_again_at <= now) {
                    changes_seen = widget_pointer_changes();
                    look(*look_again_at);
                } else if (widget_pointer_changes() != changes_seen) {
                    // Noted before the look and not after it, so a change made during the look
                    // still differs and is not lost.
                    changes_seen = widget_pointer_changes();
                    look(now);
                } else {
                    break;
                }
            }
        };
        if (!polled) look(t0);  // the thread looks once as it starts

        std::size_t next_step = 0;
        // The last tick is the largest multiple of the period within length_ms: with 80 ms, a
        // length of 1000 gives 12 ticks ending at 960, and 800 gives 10 ending at 800 itself.
        for (int tick_ms = static_cast<int>(tick.count()); tick_ms <= path.length_ms;
             tick_ms += static_cast<int>(tick.count())) {
            for (; next_step < path.steps.size() && path.steps[next_step].at_ms < tick_ms; ++next_step) {
                const Step& step = path.steps[next_step];
                const PointerClock::time_point at = t0 + std::chrono::milliseconds(step.at_ms);
                // Moments due before the step are handled while the old inputs still stand. If the
                // step came first, a look meant for an earlier time would read the later pointer
                // or rectangles.
                if (!polled) wake_until(at);
                perform(step, *window, bubble, origin, at);
                // The second call lets the waking run see the step at the step's own time instead
                // of at the next tick.
                if (!polled) wake_until(at);
            }
            const PointerClock::time_point now = t0 + std::chrono::milliseconds(tick_ms);
            // The poll looks once per tick whether or not anything changed, so between ticks its
            // window may lag behind a step by up to one period. This is why the runs are compared
            // at ticks only.
            if (polled && goes_on) look(now);
            if (!polled) {
                wake_until(now);
                expect_polled_decision(bubble, now, std::string(path.name) + ", " + bubble + " at " +
                                                        std::to_string(tick_ms) + " ms");
            }
            result.at_ticks.push_back(seen_now(label));
        }
        // Ten simulated seconds without an event. A grace still open at the last tick would end in
        // this span and be counted, so a path must be long enough for its last mark to run out.
        if (!polled) {
            const int before = result.looks;
            wake_until(t0 + std::chrono::milliseconds(path.length_ms) + 10s);
            result.looks_at_rest = result.looks - before;
        }
        // The detail is kept with the name, so the same call with another value counts as a
        // difference.
        for (const auto& op : app().operations_on(label))
            if (op.name == "set_ignore_cursor_events" || op.name == "set_input_region")
                result.sent.push_back(op.name + " " + op.detail);
        if (auto left = app().get_window(label)) (void)left->destroy();
        clear_tables();
        return result;
    }
};

TEST_F(PointerWake, WakingPollerShowsWhatThePollShowsAtEveryTick) {
    for (const Path& path : paths())
        for (const std::string bubble : {"todo", "bar"}) {
            const std::string what = std::string(path.name) + ", " + bubble;
            const Outcome polled = run_path(path, bubble, true);
            const Outcome woken = run_path(path, bubble, false);
            // Ends the test before the loop below indexes both lists with one counter.
            ASSERT_EQ(polled.at_ticks.size(), woken.at_ticks.size()) << what;
            for (std::size_t i = 0; i < polled.at_ticks.size(); ++i)
                EXPECT_EQ(polled.at_ticks[i], woken.at_ticks[i])
                    << what << " at " << (i + 1) * tick.count() << " ms: polled " << describe(polled.at_ticks[i])
                    << ", woken " << describe(woken.at_ticks[i]);
            EXPECT_FALSE(polled.sent.empty()) << what;  // every path switches the window
            EXPECT_EQ(polled.sent, woken.sent) << what;
            // The path changes something at each step and ends at most two grace periods per
            // mark; the poll looks at every tick.
            EXPECT_LE(woken.looks, static_cast<int>(1 + path.steps.size() * 2)) << what;
            // A poller that kept waking with nothing pending would fail here even though its
            // window looked right at every tick.
            EXPECT_EQ(woken.looks_at_rest, 0) << what;
        }
}

TEST_F(PointerWake, GraceEndsAtItsMarkPlusTheGrace) {
    plain_window("teroa-widget-todo");
    const auto t0 = PointerClock::now();
    EXPECT_FALSE(widget_pointer_grace_end("teroa-widget-todo", t0));  // no entry
    // The notification itself makes the entry that the line above found missing.
    notify_widget_drag_started("teroa-widget-todo", t0);
    EXPECT_EQ(widget_pointer_grace_end("teroa-widget-todo", t0), t0 + widget_drag_grace);
    // A tenth of a millisecond short of 400 ms the grace is still open, and the answer is its
    // fixed end, not a time counted from the moment of asking.
    EXPECT_EQ(widget_pointer_grace_end("teroa-widget-todo", t0 + 399900us), t0 + widget_drag_grace);
    // At the end itself the grace is over. If the moment were returned once more, a poller waking
    // exactly then would be told to wake again at once.
    EXPECT_FALSE(widget_pointer_grace_end("teroa-widget-todo", t0 + widget_drag_grace));
    // The earlier of two running ends comes first; once it has passed, the later one.
    notify_widget_pointer_seen("teroa-widget-todo", t0 + 100ms);
    // The pointer seen at 100 ms ends at 600, a grace of 500 ms. Asked at 10 ms, the drag's end is
    // the earlier one; asked at 450, the drag is over and 600 is left.
    EXPECT_EQ(widget_pointer_grace_end("teroa-widget-todo", t0 + 10ms), t0 + widget_drag_grace);
    EXPECT_EQ(widget_pointer_grace_end("teroa-widget-todo", t0 + 450ms), t0 + 600ms);
    EXPECT_FALSE(widget_pointer_grace_end("teroa-widget-todo", t0 + 600ms));
}

TEST_F(PointerWake, EveryChangeOfWhatTheDecisionReadsWakesThePollers) {
    auto todo = plain_window("teroa-widget-todo");
    ASSERT_TRUE(watch_widget_pointer_inputs(app()));
    ASSERT_TRUE(watch_widget_pointer_inputs(app()));  // a second watch adds no second listener
    struct Change {
        const char* what;
        std::function<void()> make;
        // The exact rise of the counter, so that a missed change and a change counted twice both
        // fail.
        int wakes;
    };
    // The order matters because the entries share one window. The failed move relies on the
    // destroy before it, so a new entry that needs the window alive belongs above that destroy.
    const std::vector<Change> changes = {
        {"pointer move", [&] { app().set_cursor({5, 5}); }, 1},
        {"window moved", [&] { (void)todo->set_position(platform::PhysicalPosition{40, 40}); }, 1},
        {"window resized", [&] { (void)todo->set_size(platform::PhysicalSize{300, 200}); }, 1},
        {"monitors", [&] { app().set_monitors({screen("A", 0, 1920, 1080, 2.0)}, 0); }, 1},
        {"window created", [&] { plain_window("teroa-widget-memo"); }, 1},
        {"drag", [] { notify_widget_drag_started("teroa-widget-todo"); }, 1},
        {"pointer seen", [] { notify_widget_pointer_seen("teroa-widget-todo"); }, 1},
        {"pass-through recorded", [] { remember_widget_pass_through("teroa-widget-todo", true); }, 1},
        {"rects reported",
         [&] {
             {
                 // With the poller marked as running the report starts none. A real thread could
                 // move the counter while it is being compared.
                 auto held = widget_pointer_states().lock();
                 (*held)->entries["teroa-widget-todo"].poller_running = true;  // no thread
             }
             (void)set_widget_interactive_rects(app(), *todo, {{R}});
         },
         1},
        {"window destroyed", [&] { (void)todo->destroy(); }, 1},
        {"a label that is no widget's", [] { notify_widget_drag_started("main"); }, 0},
        {"a failed move", [&] { (void)todo->set_position(platform::PhysicalPosition{1, 1}); }, 0},
    };
    for (const Change& change : changes) {
        const std::uint64_t before = widget_pointer_changes();
        change.make();
        EXPECT_EQ(widget_pointer_changes() - before, static_cast<std::uint64_t>(change.wakes)) << change.what;
    }
}

TEST_F(PointerWake, AStateApplicationWakesThePollersOnEveryWayOut) {
    WidgetWindowState todo = with_state("todo", [](WidgetWindowState& s) { s.window_visible = true; });
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, todo).ok());
    std::uint64_t before = widget_pointer_changes();
    todo = with_state("todo", [](WidgetWindowState& s) { s.click_through = true; });
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, todo).ok());
    // One application may move the counter more than once, so it only has to grow here.
    EXPECT_GT(widget_pointer_changes(), before);

    before = widget_pointer_changes();
    // Two flags change together: click-through, which gets through, and always-on-top, whose call
    // is refused below. The application then fails with part of its work done.
    todo = with_state("todo", [](WidgetWindowState& s) {
        s.click_through = false;
        s.always_on_top = !s.always_on_top;
    });
    app().fail_operation("set_always_on_top", "refused");
    EXPECT_FALSE(apply_widget_state_to_window(app(), *monitors_, todo).ok());
    EXPECT_GT(widget_pointer_changes(), before);  // the click-through changed all the same
}

TEST_F(PointerWake, WaitingEndsOnAChangeOrAtTheMoment) {
    // The wait is given the count last seen. A wake that comes between this reading and the wait
    // is not lost, because the counts already differ by then.
    const std::uint64_t seen = widget_pointer_changes();
    wait_for_widget_pointer_change(seen, PointerClock::now() - 1ms);  // a moment passed: at once
    const auto until = PointerClock::now() + 30ms;
    // Nothing moves the counter meanwhile, so the wait has to last until its moment.
    wait_for_widget_pointer_change(seen, until);
    EXPECT_GE(PointerClock::now(), until);

    // The wake may come before or after the wait below begins, and the test must pass either way.
    std::thread waker([] { wake_widget_pointer_pollers(); });
    wait_for_widget_pointer_change(seen, std::nullopt);  // returns only on the change
    EXPECT_NE(widget_pointer_changes(), seen);
    // Destroying a std::thread that is still joinable ends the program, so it is joined before it
    // goes out of scope.
    waker.join();
}

TEST_F(PointerWake, AFailedSendIsTriedAgainOnePollPeriodLater) {
    auto todo = plain_window("teroa-widget-todo");
    ASSERT_TRUE(todo->set_size(platform::PhysicalSize{300, 200}).ok());
    {
        // Put into the table directly, since a report through set_widget_interactive_rects would
        // start a poller thread that could send the region itself.
        auto held = widget_pointer_states().lock();
        (*held)->entries["teroa-widget-todo"].rects = {R};
    }
    const auto now = PointerClock::now();
    app().fail_operation("set_input_region", "no input shape");
    WidgetPointerLook look = look_at_widget_pointer(app(), "teroa-widget-todo", now);
    EXPECT_TRUE(look.goes_on);
    // A refused call is no change that would wake the poller, so the look itself has to name the
    // moment of the next try.
    EXPECT_EQ(look.look_again_at, now + widget_pointer_poll_period);
    app().clear_failures();
    look = look_at_widget_pointer(app(), "teroa-widget-todo", now + widget_pointer_poll_period);
    // With the region sent and no grace open, no moment is returned and the poller can wait for a
    // change alone.
    EXPECT_FALSE(look.look_again_at);
    ASSERT_TRUE(app().window_record("teroa-widget-todo")->input_region);
    EXPECT_EQ(app().window_record("teroa-widget-todo")->input_region->rects.size(), 1u);

    // No window: the poller ends and drops the label's entry.
    ASSERT_TRUE(todo->destroy().ok());
    look = look_at_widget_pointer(app(), "teroa-widget-todo", now);
    EXPECT_FALSE(look.goes_on);
    auto held = widget_pointer_states().lock();
    EXPECT_FALSE((*held)->entries.contains("teroa-widget-todo"));
}

// The poller threads themselves, on the real clock.
class PointerWakeThread : public WidgetWindowTest {
protected:
    // Empty for a missing window, so a comparison with true or false fails instead of taking a
    // vanished window for one that accepts input.
    std::optional<bool> ignoring(const std::string& label) {
        auto record = app().window_record(label);
        if (!record) return std::nullopt;
        return record->ignore_cursor_events;
    }
};

TEST_F(PointerWakeThread, TheGraceEndSwitchesTheWindowWithNothingElseHappening) {
    auto todo = plain_window("teroa-widget-todo");
    ASSERT_TRUE(todo->set_position(platform::PhysicalPosition{100, 100}).ok());
    ASSERT_TRUE(todo->set_size(platform::PhysicalSize{300, 200}).ok());
    app().set_cursor({250, 140});  // in the window, beside the rectangle
    const auto mark = PointerClock::now();
    // The mark must be set before the rectangles are reported, because the report starts the
    // poller. In the other order its first look could find no grace and switch the window at once.
    notify_widget_pointer_seen("teroa-widget-todo", mark);
    ASSERT_TRUE(set_widget_interactive_rects(app(), *todo, {{R}}).ok());
    EXPECT_EQ(ignoring("teroa-widget-todo"), false);  // the grace runs
    EXPECT_TRUE(wait_until([&] { return ignoring("teroa-widget-todo") == true; }));
    // The wait above shows that the switch comes, and this line that it does not come early. The
    // time compared is the very one given to the notification.
    EXPECT_GE(PointerClock::now(), mark + widget_pointer_seen_grace);
}

TEST_F(PointerWakeThread, WhereMovesAreNotReportedThePollerLooksEveryPeriod) {
    platform::headless::HeadlessConfig config;
    config.monitors = {screen("A", 0, 1920, 1080)};
    config.reports_pointer_moves = false;
    config.config_dir = dir_ / "config";
    config.data_dir = dir_ / "data";
    // The fixture's application goes first: its pollers must end before it does.
    for (const std::string& label : app().window_labels())
        if (auto window = app().get_window(label)) (void)window->destroy();
    ASSERT_TRUE(wait_until([] { return running_widget_pointer_pollers() == 0; }));
    app_ = std::make_unique<platform::headless::HeadlessApp>(std::move(config));
    // The new application knows none of the fixture's states, so the same store and monitors are
    // registered before a widget function needs them.
    app_->states().manage(store_);
    app_->states().manage(monitors_);
    // A false reply means that pointer moves cannot be reported, the case in which the poller has
    // to look every period.
    EXPECT_FALSE(app().watch_pointer_geometry([] {}));

    auto todo = plain_window("teroa-widget-todo");
    ASSERT_TRUE(todo->set_position(platform::PhysicalPosition{100, 100}).ok());
    ASSERT_TRUE(todo->set_size(platform::PhysicalSize{300, 200}).ok());
    // From the window's corner at 100, 100 this is the offset 50, 40; the later move to 250 makes
    // it 150, 40, past R's margin.
    app().set_cursor({150, 140});  // on the rectangle
    ASSERT_TRUE(set_widget_interactive_rects(app(), *todo, {{R}}).ok());
    EXPECT_EQ(ignoring("teroa-widget-todo"), false);
    const std::uint64_t before = widget_pointer_changes();
    app().set_cursor({250, 140});
    EXPECT_EQ(widget_pointer_changes(), before);  // nobody heard the move
    EXPECT_TRUE(wait_until([&] { return ignoring("teroa-widget-todo") == true; }));
    app().set_cursor({150, 140});
    // The way back is checked as well, since a poller that looked once more and then slept would
    // pass the first half.
    EXPECT_TRUE(wait_until([&] { return ignoring("teroa-widget-todo") == false; }));
}

}  // namespace
}  // namespace teroa::windows
