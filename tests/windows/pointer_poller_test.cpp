#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "windows/pointer_poller.h"
#include "windows/widget_fixture.h"

namespace teroa::windows {
namespace {

using namespace std::chrono_literals;
using teroa::testing::wait_until;
using testing::screen;
using testing::WidgetWindowTest;

std::optional<WidgetPointerState> entry(const std::string& label) {
    auto held = widget_pointer_states().lock();
    auto found = (*held)->entries.find(label);
    if (found == (*held)->entries.end()) return std::nullopt;
    return found->second;
}

void set_rects(const std::string& label, std::vector<WidgetInteractiveRect> rects) {
    auto held = widget_pointer_states().lock();
    (*held)->entries[label].rects = std::move(rects);
}

class PointerDecision : public WidgetWindowTest {
protected:
    // A 200 x 100 window at (100, 100) with one rectangle at (50, 10), 20 x 20, on monitor A.
    std::shared_ptr<platform::Window> window(const std::string& label) {
        auto made = plain_window(label);
        EXPECT_TRUE(made->set_position(platform::PhysicalPosition{100, 100}).ok());
        EXPECT_TRUE(made->set_size(platform::PhysicalSize{200, 100}).ok());
        set_rects(label, {{20, 20, 50, 10}});
        return made;
    }
    bool decide_at(platform::Window& w, platform::PhysicalPosition cursor,
                   PointerClock::time_point now = PointerClock::now()) {
        app().set_cursor(cursor);
        return decide_widget_pass_through(app(), w, w.label(), now);
    }
};

TEST_F(PointerDecision, PointerDistancesFromTheWindowAndItsRectangles) {
    auto todo = window("teroa-widget-todo");
    struct Case {
        const char* what;
        platform::PhysicalPosition cursor;
        bool ignore;
    };
    for (const Case& c :
         {Case{"20 px left of the window", {80, 150}, true},
          Case{"40 px left of the window", {60, 150}, false}, Case{"far away", {1500, 900}, false},
          Case{"on the rectangle", {160, 120}, false}, Case{"3 px right of the rectangle", {173, 115}, false},
          Case{"5 px right of the rectangle", {175, 115}, true},
          Case{"3 px above the rectangle", {160, 107}, false},
          Case{"5 px above the rectangle", {160, 105}, true},
          Case{"inside, off the rectangle", {250, 180}, true},
          Case{"32 px below the window", {150, 232}, true},
          Case{"33 px below the window", {150, 233}, false}})
        EXPECT_EQ(decide_at(*todo, c.cursor), c.ignore) << c.what;
}

TEST_F(PointerDecision, RecentDragOrPointerActivityKeepsTheWindowInteractive) {
    auto todo = window("teroa-widget-todo");
    const platform::PhysicalPosition off_rect{250, 180};
    const auto t0 = PointerClock::now();
    notify_widget_drag_started("teroa-widget-todo", t0);
    EXPECT_FALSE(decide_at(*todo, off_rect, t0));
    EXPECT_FALSE(decide_at(*todo, off_rect, t0 + 399ms));
    EXPECT_FALSE(decide_at(*todo, off_rect, t0 + 399900us));
    EXPECT_TRUE(decide_at(*todo, off_rect, t0 + 400ms));

    notify_widget_pointer_seen("teroa-widget-todo", t0);
    EXPECT_FALSE(decide_at(*todo, off_rect, t0 + 499ms));
    EXPECT_TRUE(decide_at(*todo, off_rect, t0 + 500ms));

    // Other labels are not marked.
    notify_widget_drag_started("main", t0);
    notify_widget_pointer_seen("main", t0);
    EXPECT_FALSE(entry("main"));
}

TEST_F(PointerDecision, WithoutRectanglesOnlyTheBarAndTheMenuPassClicksThrough) {
    auto bar = plain_window("teroa-widget-bar");
    auto menu = plain_window("teroa-widget-menu");
    auto todo = plain_window("teroa-widget-todo");
    EXPECT_FALSE(decide_widget_pass_through(app(), *bar, "teroa-widget-bar"));  // no entry at all
    for (const char* label : {"teroa-widget-bar", "teroa-widget-menu", "teroa-widget-todo"})
        set_rects(label, {});
    EXPECT_TRUE(decide_widget_pass_through(app(), *bar, "teroa-widget-bar"));
    EXPECT_TRUE(decide_widget_pass_through(app(), *menu, "teroa-widget-menu"));
    EXPECT_FALSE(decide_widget_pass_through(app(), *todo, "teroa-widget-todo"));
}

TEST_F(PointerDecision, EveryScaleIsTriedAndAHitUnderAnyOfThemWins) {
    // The window on A (scale 1.5) reaches onto B (scale 1); the pointer is on B.
    app().set_monitors({screen("A", 0, 1920, 1080, 1.5), screen("B", 1920, 1920, 1080, 1.0)}, 0);
    auto todo = plain_window("teroa-widget-todo");
    ASSERT_TRUE(todo->set_position(platform::PhysicalPosition{1000, 0}).ok());
    ASSERT_TRUE(todo->set_size(platform::PhysicalSize{1500, 300}).ok());
    // Under scale 1 the pointer (logical x 1005) is on this rectangle, under 1.5 (x 670) it is not.
    set_rects("teroa-widget-todo", {{50, 10, 1000, 0}});
    EXPECT_FALSE(decide_at(*todo, {2005, 10}));
    set_rects("teroa-widget-todo", {{50, 10, 1100, 0}});  // on it under neither
    EXPECT_TRUE(decide_at(*todo, {2005, 10}));

    // Scale 1 comes only from the monitor under the pointer: without the monitor list the window's
    // own scale and its monitor's (both 1.5) decide, and the rectangle is missed.
    set_rects("teroa-widget-todo", {{50, 10, 1000, 0}});
    for (const char* operation : {"monitors", "primary_monitor"}) {
        app().fail_operation(operation, "unreadable");
        EXPECT_TRUE(decide_at(*todo, {2005, 10})) << operation;
        app().clear_failures();
    }
    // Without any scale the pointer test cannot run: interactive.
    for (const char* operation : {"scale_factor", "current_monitor", "monitors"})
        app().fail_operation(operation, "unreadable");
    EXPECT_FALSE(decide_at(*todo, {2005, 100}));
    app().clear_failures();
    EXPECT_TRUE(decide_at(*todo, {2005, 100}));

    std::vector<double> scales;
    for (double s : {1.25, 1.255, 0.25, 0.5, std::numeric_limits<double>::quiet_NaN(), 2.0})
        push_distinct_scale(scales, s);
    EXPECT_EQ(scales, (std::vector<double>{1.25, 0.5, 2.0}));
}

TEST_F(PointerDecision, UnreadableGeometryFallsBackToInteractive) {
    auto todo = window("teroa-widget-todo");
    for (const char* operation : {"cursor_position", "outer_position", "outer_size", "pointer_geometry"}) {
        app().fail_operation(operation, "unreadable");
        EXPECT_FALSE(decide_at(*todo, {250, 180})) << operation;
        app().clear_failures();
    }
    EXPECT_TRUE(decide_at(*todo, {250, 180}));
}

TEST_F(PointerDecision, DecidingWithTheStoreLockHeldOffTheLoopIsCaughtInDebugBuilds) {
    auto todo = window("teroa-widget-todo");
    // This thread is the headless loop's; a command thread is any other.
    const auto decide_on_command_thread = [&] {
        std::thread command([&] {
            auto held = store_->lock();
            decide_widget_pass_through(app(), *todo, "teroa-widget-todo");
        });
        command.join();
    };
    EXPECT_DEBUG_DEATH(decide_on_command_thread(), "widget store lock held off the event loop");
    // On the loop thread the window answers at once: no deadlock, no check.
    auto held = store_->lock();
    EXPECT_TRUE(decide_at(*todo, {250, 180}));
}

TEST(PointerThreadName, FitsTheSystemsFifteenBytes) {
    EXPECT_EQ(widget_pointer_thread_os_name("teroa-widget-schedule"), "wptr-schedule");
    EXPECT_EQ(widget_pointer_thread_os_name("teroa-widget-bar"), "wptr-bar");
    EXPECT_EQ(widget_pointer_thread_os_name("teroa-widget-a-very-long-label").size(), 15u);
}

class PointerPoller : public WidgetWindowTest {
protected:
    WidgetInteractiveRectsInput rects(std::vector<WidgetInteractiveRect> list) { return {std::move(list)}; }
    std::optional<bool> ignoring(const std::string& label) {
        auto record = app().window_record(label);
        if (!record) return std::nullopt;
        return record->ignore_cursor_events;
    }
};

TEST_F(PointerPoller, OnePollerPerLabelFollowsThePointerAndEndsWithItsWindow) {
    auto bar = plain_window("teroa-widget-bar");
    ASSERT_TRUE(bar->set_position(platform::PhysicalPosition{100, 100}).ok());
    ASSERT_TRUE(bar->set_size(platform::PhysicalSize{200, 100}).ok());
    app().set_cursor({160, 120});  // on the rectangle
    ASSERT_TRUE(set_widget_interactive_rects(app(), *bar, rects({{20, 20, 50, 10}})).ok());
    EXPECT_EQ(ignoring("teroa-widget-bar"), false);  // the first decision is applied at once
    ASSERT_TRUE(set_widget_interactive_rects(app(), *bar, rects({{20, 20, 50, 10}})).ok());
    EXPECT_EQ(running_widget_pointer_pollers(), 1u);
    EXPECT_EQ(entry("teroa-widget-bar")->rects.size(), 1u);

    app().set_cursor({250, 180});  // over the window, off the rectangle
    EXPECT_TRUE(wait_until([&] { return ignoring("teroa-widget-bar") == true; }));
    app().set_cursor({160, 120});
    EXPECT_TRUE(wait_until([&] { return ignoring("teroa-widget-bar") == false; }));

    ASSERT_TRUE(bar->destroy().ok());
    EXPECT_TRUE(wait_until([] { return running_widget_pointer_pollers() == 0; }));
    EXPECT_FALSE(entry("teroa-widget-bar"));

    // A new window of the label gets a new poller.
    auto again = plain_window("teroa-widget-bar");
    ASSERT_TRUE(set_widget_interactive_rects(app(), *again, rects({})).ok());
    EXPECT_EQ(running_widget_pointer_pollers(), 1u);
    EXPECT_TRUE(entry("teroa-widget-bar")->poller_running);
}

TEST_F(PointerPoller, UserClickThroughStoresRectsButSendsNothing) {
    with_state("chat", [](WidgetWindowState& s) { s.click_through = true; });
    auto chat = plain_window("teroa-widget-chat");
    app().clear_operations();
    ASSERT_TRUE(set_widget_interactive_rects(app(), *chat, rects({{10, 10, 0, 0}})).ok());
    EXPECT_TRUE(app().operations_on("teroa-widget-chat").empty());
    EXPECT_EQ(running_widget_pointer_pollers(), 1u);
    EXPECT_TRUE(wait_until([] { return entry("teroa-widget-chat")->last_ignore == true; }));
    EXPECT_TRUE(app().operations_on("teroa-widget-chat").empty());

    // Switched off as the setting's command does it, with the state applied to the window (which
    // wakes the poller): the window takes the pointer again, and from then on the poller applies
    // every decision that differs from lastIgnore (over the window beside the rectangle:
    // pass-through).
    const WidgetWindowState off = with_state("chat", [](WidgetWindowState& s) {
        s.click_through = false;
        s.window_visible = true;
    });
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, off).ok());
    EXPECT_TRUE(wait_until([&] { return entry("teroa-widget-chat")->last_ignore == false; }));
    EXPECT_EQ(ignoring("teroa-widget-chat"), false);
    EXPECT_FALSE(app().operations_on("teroa-widget-chat").empty());
    const platform::PhysicalPosition at = *chat->outer_position();
    app().set_cursor({at.x + 100, at.y + 100});
    EXPECT_TRUE(wait_until([&] { return ignoring("teroa-widget-chat") == true; }));
    EXPECT_EQ(entry("teroa-widget-chat")->last_ignore, true);
}

TEST_F(PointerPoller, OtherLabelsAndFailuresOfTheCommand) {
    auto main = plain_window("main");
    ASSERT_TRUE(set_widget_interactive_rects(app(), *main, rects({{1, 1, 1, 1}})).ok());
    EXPECT_FALSE(entry("main"));
    EXPECT_EQ(running_widget_pointer_pollers(), 0u);

    auto todo = plain_window("teroa-widget-todo");
    app().fail_operation("set_ignore_cursor_events", "no input shape");
    EXPECT_EQ(set_widget_interactive_rects(app(), *todo, rects({{1, 1, 1, 1}})).error(), "no input shape");
    EXPECT_EQ(entry("teroa-widget-todo")->rects.size(), 1u);
    EXPECT_EQ(entry("teroa-widget-todo")->last_ignore, false);
    EXPECT_EQ(running_widget_pointer_pollers(), 0u);  // no poller from this call
}

TEST_F(PointerPoller, PollerThatFindsNoWindowKeepsServingOneThatCameBack) {
    // The old window is gone; a new one of the label registered its rects into the old entry,
    // whose poller is still running, before that poller removed the entry.
    set_rects("teroa-widget-memo", {{5, 5, 1, 1}});
    {
        auto held = widget_pointer_states().lock();
        (*held)->entries["teroa-widget-memo"].poller_running = true;
    }
    EXPECT_FALSE(retire_widget_pointer_poller(app(), "teroa-widget-memo"));  // still no window
    EXPECT_FALSE(entry("teroa-widget-memo"));

    set_rects("teroa-widget-memo", {{5, 5, 1, 1}});
    auto memo = plain_window("teroa-widget-memo");
    EXPECT_TRUE(retire_widget_pointer_poller(app(), "teroa-widget-memo"));
    ASSERT_TRUE(entry("teroa-widget-memo"));
    EXPECT_TRUE(entry("teroa-widget-memo")->poller_running);  // so no second poller starts
    EXPECT_EQ(entry("teroa-widget-memo")->rects.size(), 1u);
}

}  // namespace
}  // namespace teroa::windows
