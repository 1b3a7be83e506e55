/*
 * Checks which parts of a widget window take the pointer, first as a pure function of label,
 * switch, pointer entry and time, then as regions that reach the fake desktop. The windowed tests
 * report rectangles, flip the click-through switch or mark a drag, and compare the region recorded
 * for the window. Reports and applied states take effect before the call returns, while the start
 * and end of a drag are noticed by a poller thread and have to be waited for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/pointer_poller.h"
#include "windows/widget_fixture.h"
#include "windows/widget_input_region.h"
#include "windows/widget_windows.h"

namespace teroa::windows {
namespace {

using namespace std::chrono_literals;
using platform::InputRegion;
using platform::LogicalRect;
using teroa::testing::wait_until;
using testing::WidgetWindowTest;

InputRegion whole() { return InputRegion{true, {}}; }
// A default region is neither whole nor has rectangles, which means that no part of the window
// takes the pointer.
InputRegion nowhere() { return InputRegion{}; }
InputRegion only(std::vector<LogicalRect> rects) { return InputRegion{false, std::move(rects)}; }

TEST(WidgetInputRegion, FollowsTheSwitchTheGraceAndTheReportedRectangles) {
    // One fixed time is used for both the marks and the call, so that the cases one millisecond
    // apart stay exact on a slow machine.
    const auto now = PointerClock::now();
    WidgetPointerState reported;
    reported.rects = {{20, 30, 10, 5}, {4, 8, 100, 0}};  // height, width, x, y
    WidgetPointerState dragged = reported;
    // The drag grace covers less than 400 ms: 399 ms is still inside and 400 ms is over. The grace
    // after seeing the pointer ends in the same way at 500 ms.
    dragged.drag_started_at = now - 399ms;
    WidgetPointerState drag_over = reported;
    drag_over.drag_started_at = now - 400ms;
    WidgetPointerState seen = reported;
    seen.pointer_seen_at = now - 499ms;
    WidgetPointerState seen_over = reported;
    seen_over.pointer_seen_at = now - 500ms;
    WidgetPointerState empty_report;
    // Each rectangle grows by 4 on every side. The first has x 10, y 5, width 30 and height 20,
    // which gives x 6, y 1, width 38 and height 28. The result may go below zero, as the second
    // one's y of -4 shows.
    const InputRegion reported_region = only({{6, 1, 38, 28}, {96, -4, 16, 12}});

    struct Case {
        const char* what;
        std::string label;
        bool click_through;
        // Null means that the label has no entry at all, unlike an entry whose list of rectangles
        // is empty.
        const WidgetPointerState* entry;
        InputRegion region;
    };
    // The order of precedence is the switch, then the two graces, then the reported rectangles,
    // then a default by label. Without rectangles the bar and the menu take the pointer nowhere,
    // since an unreported bar would otherwise block what lies behind it, while the other bubbles
    // take it everywhere.
    const std::vector<Case> cases = {
        {"the user's click-through, even during a drag", "teroa-widget-bar", true, &dragged, nowhere()},
        {"a drag just started", "teroa-widget-bar", false, &dragged, whole()},
        {"a drag 400 ms ago", "teroa-widget-bar", false, &drag_over, reported_region},
        {"the pointer seen just now", "teroa-widget-menu", false, &seen, whole()},
        {"the pointer seen 500 ms ago", "teroa-widget-menu", false, &seen_over, reported_region},
        {"the reported rectangles with their margin", "teroa-widget-todo", false, &reported, reported_region},
        {"the bar before a report", "teroa-widget-bar", false, nullptr, nowhere()},
        {"the menu with an empty report", "teroa-widget-menu", false, &empty_report, nowhere()},
        {"a bubble before a report", "teroa-widget-todo", false, nullptr, whole()},
        {"a bubble with an empty report", "teroa-widget-chat", false, &empty_report, whole()},
    };
    for (const Case& c : cases) EXPECT_EQ(widget_input_region(c.label, c.click_through, c.entry, now), c.region) << c.what;
}

class WidgetInputRegionSent : public WidgetWindowTest {
protected:
    // Gives just the detail part of the region operations, in the order sent. It counts on each of
    // them having a detail, since the cut is made after the space that `operation_names` puts
    // before one.
    std::vector<std::string> regions_sent(const std::string& label) const {
        std::vector<std::string> sent;
        for (const std::string& op : operation_names(label))
            if (op.rfind("set_input_region", 0) == 0) sent.push_back(op.substr(std::string("set_input_region ").size()));
        return sent;
    }
    // An empty result means no such window, or a window that has not been given a region. That
    // differs from `nowhere()`, which is a region that was set.
    std::optional<InputRegion> region_of(const std::string& label) {
        auto record = app().window_record(label);
        return record ? record->input_region : std::nullopt;
    }
};

TEST_F(WidgetInputRegionSent, AReportShapesTheWindowAtOnceAndOnlyChangesAreSent) {
    auto bar = plain_window("teroa-widget-bar");
    app().clear_operations();
    ASSERT_TRUE(set_widget_interactive_rects(app(), *bar, {{{20, 20, 50, 10}}}).ok());
    EXPECT_EQ(region_of("teroa-widget-bar"), only({{46, 6, 28, 28}}));
    ASSERT_TRUE(set_widget_interactive_rects(app(), *bar, {{{20, 20, 50, 10}}}).ok());
    // The second, identical report was compared with the region already applied and sent nothing.
    EXPECT_EQ(regions_sent("teroa-widget-bar").size(), 1u);

    ASSERT_TRUE(set_widget_interactive_rects(app(), *bar, {{}}).ok());
    EXPECT_EQ(region_of("teroa-widget-bar"), nowhere());

    // A drag makes the whole window take the pointer until its grace ends, then the report again.
    ASSERT_TRUE(set_widget_interactive_rects(app(), *bar, {{{20, 20, 50, 10}}}).ok());
    // (A mark ahead of the clock keeps the grace going however slowly the poller runs.)
    notify_widget_drag_started("teroa-widget-bar", PointerClock::now() + 1h);
    EXPECT_TRUE(wait_until([&] { return region_of("teroa-widget-bar") == whole(); }));
    // Moving the mark back to 400 ms ago ends the grace at once, so the test need not sit through
    // it.
    notify_widget_drag_started("teroa-widget-bar", PointerClock::now() - 400ms);
    EXPECT_TRUE(wait_until([&] { return region_of("teroa-widget-bar") == only({{46, 6, 28, 28}}); }));
}

TEST_F(WidgetInputRegionSent, TheClickThroughSwitchTakesThePointerNowhereAndBack) {
    WidgetWindowState chat = with_state("chat", [](WidgetWindowState& s) {
        s.click_through = false;
        s.window_visible = true;
    });
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, chat).ok());
    auto window = app().get_window("teroa-widget-chat");
    ASSERT_TRUE(window);
    // No page has reported yet, so an open bubble takes the pointer everywhere.
    EXPECT_EQ(region_of("teroa-widget-chat"), whole());
    ASSERT_TRUE(set_widget_interactive_rects(app(), *window, {{{10, 10, 0, 0}}}).ok());
    EXPECT_EQ(region_of("teroa-widget-chat"), only({{-4, -4, 18, 18}}));

    chat = with_state("chat", [](WidgetWindowState& s) { s.click_through = true; });
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, chat).ok());
    EXPECT_EQ(region_of("teroa-widget-chat"), nowhere());
    chat = with_state("chat", [](WidgetWindowState& s) { s.click_through = false; });
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, chat).ok());
    // The rectangles reported before the switch went on are used again without a new report, so
    // click-through hides them and does not erase them.
    EXPECT_EQ(region_of("teroa-widget-chat"), only({{-4, -4, 18, 18}}));

    // A new window of the label is shaped again, from nothing once the poller has let the old
    // window's rectangles go: its page has not reported yet. (Whether the poller looks before the
    // window comes back is the scheduler's choice, so the test waits for it.)
    ASSERT_TRUE(window->destroy().ok());
    window.reset();
    EXPECT_TRUE(wait_until([] {
        auto held = widget_pointer_states().lock();
        return held.ok() && !(*held)->entries.contains("teroa-widget-chat");
    }));
    app().clear_operations();
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, chat).ok());
    // One send for the whole opening: the region applied to the old window must not suppress it,
    // and nothing may repeat it.
    EXPECT_EQ(regions_sent("teroa-widget-chat").size(), 1u);
    EXPECT_EQ(region_of("teroa-widget-chat"), whole());
}

TEST_F(WidgetInputRegionSent, AFailedRegionIsTheCommandsErrorAndIsSentAgainNextTime) {
    auto todo = plain_window("teroa-widget-todo");
    app().fail_operation("set_input_region", "no shape extension");
    EXPECT_EQ(set_widget_interactive_rects(app(), *todo, {{{1, 1, 1, 1}}}).error(), "no shape extension");
    app().clear_failures();
    // The same report goes through in full this time. Had the failed region been noted as applied,
    // this call would count as no change and the window would stay unshaped.
    ASSERT_TRUE(set_widget_interactive_rects(app(), *todo, {{{1, 1, 1, 1}}}).ok());
    EXPECT_EQ(region_of("teroa-widget-todo"), only({{-3, -3, 9, 9}}));
}

}  // namespace
}  // namespace teroa::windows
