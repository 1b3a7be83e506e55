/*
 * The tests move the widget bar with a set cursor and set monitors, then compare the window's
 * position with the stored one. Window positions are in physical pixels, while the stored position
 * is logical, that is, divided by the monitor's scale. A move also leaves a drag mark under the
 * window's label and updates the layout, both in the shared store and in what is loaded back from
 * the app. The failure cases pin down the order of these steps: cursor, mark, move, store.
 */
#include <gtest/gtest.h>

#include "windows/bar_drag.h"
#include "windows/widget_fixture.h"
#include "windows/widget_layout.h"

namespace teroa::windows {
namespace {

using testing::screen;
using testing::WidgetWindowTest;

platform::Monitor with_work_area(platform::Monitor monitor, platform::Rect work) {
    monitor.work_area = work;
    return monitor;
}

// The monitor of the worked example: 1920 x 1080 at scale 1.25 with a 40 px taskbar.
platform::Monitor example_monitor() {
    // At scale 1.25 the 1920 x 1040 work area measures 1536 x 832 in logical units, which is what
    // the bar is laid out in.
    return with_work_area(screen("A", 0, 1920, 1080, 1.25), {{0, 0}, {1920, 1040}});
}

// Values are logical. The grab point is measured from the navigation strip's corner, and the strip
// is centred in the wider root, so it starts (640 - 200) / 2 = 220 from the window's left edge.
WidgetBarDragInput drag_input(std::optional<std::string> placement = std::nullopt) {
    WidgetBarDragInput input;
    input.grab_x = 10;
    input.grab_y = 6;
    input.nav_width = 200;
    input.nav_height = 40;
    input.root_width = 640;
    input.root_height = 640;
    input.placement = std::move(placement);
    return input;
}

// The states are shared and keyed by window label. A failed lock or an unknown label reads as "no
// mark", so a true result is the stronger evidence. The lock is released on return, before the
// test goes on.
bool has_drag_mark(const std::string& label) {
    auto held = widget_pointer_states().lock();
    if (!held.ok()) return false;
    auto found = (*held)->entries.find(label);
    return found != (*held)->entries.end() && found->second.drag_started_at.has_value();
}

// One row of the table: cursor and window are physical, stored is logical, and chosen is the
// placement the reply must name. An empty monitor list goes with no monitor_id.
struct DragCase {
    const char* name;
    std::vector<platform::Monitor> monitors;
    platform::PhysicalPosition cursor;
    std::optional<std::string> placement;
    const char* chosen;
    platform::PhysicalPosition window;
    WidgetWindowPosition stored;
    std::optional<std::string> monitor_id;
};

class BarDragCases : public WidgetWindowTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(BarDragCases, MovesTheBarAsTheTableSays) {
    const DragCase& c = GetParam();
    // The second argument points into the list, so with no monitors there is no entry to name.
    app().set_monitors(c.monitors, c.monitors.empty() ? std::nullopt : std::optional<std::size_t>(0));
    app().set_cursor(c.cursor);
    auto bar = plain_window("teroa-widget-bar");
    ASSERT_TRUE(bar);
    auto reply = drag_widget_bar_window(app(), *bar, *store_, drag_input(c.placement));
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->placement, c.chosen);
    EXPECT_EQ(app().window_record("teroa-widget-bar")->position, c.window);
    EXPECT_EQ(reply->state.position, c.stored);
    EXPECT_EQ(reply->state.monitor_id, c.monitor_id);
    EXPECT_EQ(reply->state.active_bubble, "bar");
    EXPECT_TRUE(has_drag_mark("teroa-widget-bar"));
    // Reading the layout back through the app shows that the drag saved it, beyond updating the
    // store it was handed.
    auto loaded = load_widget_window_layout(app());
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->active_bubble, "bar");
    EXPECT_EQ(loaded->states.at("bar").position, c.stored);
}

// For workedExample the cursor (500, 300) is (400, 240) logical, and the grab point puts the strip
// at (390, 234). The window's x is 390 - 220 = 170. Placed above, the strip sits 4 from the root's
// bottom, so y is 234 - (640 - 40 - 4) = -362. Times 1.25 and rounded, that is (213, -453). Placed
// below, the strip is 4 from the top: 234 - 4 = 230, or 288 physical. Pinning holds the strip 4
// inside the work area, so x becomes 4 - 220 = -216. With a height of 58, y is 58 - 40 - 4 - 4 =
// 10.
INSTANTIATE_TEST_SUITE_P(
    Table, BarDragCases,
    ::testing::Values(DragCase{"workedExample",
                               {example_monitor()},
                               {500, 300},
                               std::nullopt,
                               "above",
                               {213, -453},
                               {170, -362},
                               "A"},
                      DragCase{"nearTheTopOpensBelow",
                               {example_monitor()},
                               {500, 100},
                               std::nullopt,
                               "below",
                               {213, 88},
                               {170, 70},
                               "A"},
                      DragCase{"requestedBelowIsHonoured",
                               {example_monitor()},
                               {500, 300},
                               "below",
                               "below",
                               {213, 288},
                               {170, 230},
                               "A"},
                      DragCase{"otherCaseIsIgnored",
                               {example_monitor()},
                               {500, 300},
                               "Below",
                               "above",
                               {213, -453},
                               {170, -362},
                               "A"},
                      DragCase{"farLeftPinsTheNav",
                               {example_monitor()},
                               {-5000, 300},
                               std::nullopt,
                               "above",
                               {-270, -453},
                               {-216, -362},
                               "A"},
                      DragCase{"narrowWorkAreaPinsTheNav",
                               {with_work_area(screen("A", 0, 1920, 1080, 1.25), {{0, 0}, {100, 1040}})},
                               {500, 300},
                               std::nullopt,
                               "above",
                               {-270, -453},
                               {-216, -362},
                               "A"},
                      DragCase{"lowWorkAreaCountsAs58",
                               {with_work_area(screen("A", 0, 1920, 1080), {{0, 0}, {1920, 40}})},
                               {500, 300},
                               std::nullopt,
                               "below",
                               {270, 10},
                               {270, 10},
                               "A"},
                      DragCase{"noMonitorUsesTheFallbackArea",
                               {},
                               {500, 300},
                               std::nullopt,
                               "above",
                               {270, -302},
                               {270, -302},
                               std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WidgetWindowTest, DragOfTheMenuStoresUnderMenuAndOtherWindowsAreRefused) {
    app().set_cursor({500, 300});
    auto menu = plain_window("teroa-widget-menu");
    auto reply = drag_widget_bar_window(app(), *menu, *store_, drag_input());
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->state.active_bubble, "menu");
    {
        // The inner block lets go of the store's lock before the next drag calls, which are handed
        // the same store.
        auto held = store_->lock();
        EXPECT_EQ((*held)->active_bubble, "menu");
        EXPECT_TRUE((*held)->states.contains("menu"));
    }
    auto todo = plain_window("teroa-widget-todo");
    EXPECT_EQ(drag_widget_bar_window(app(), *todo, *store_, drag_input()).error(),
              "drag_widget_bar_window can only be called from the bar or menu widget");
    auto main = plain_window("main");
    EXPECT_EQ(drag_widget_bar_window(app(), *main, *store_, drag_input()).error(),
              "drag_widget_bar_window can only be called from a widget window");
    EXPECT_FALSE(has_drag_mark("teroa-widget-todo"));
}

// A failure while reading the cursor comes before the mark is set, so none is left. A failure
// while moving comes after it, so the mark stays, but the store must not yet know a position the
// window never reached.
TEST_F(WidgetWindowTest, FailedDragMoveKeepsTheMarkAndLeavesTheStore) {
    auto bar = plain_window("teroa-widget-bar");
    app().fail_operation("cursor_position", "no pointer");
    EXPECT_EQ(drag_widget_bar_window(app(), *bar, *store_, drag_input()).error(), "no pointer");
    EXPECT_FALSE(has_drag_mark("teroa-widget-bar"));
    // Without this the cursor failure would still be in force and the second drag would not get as
    // far as the move.
    app().clear_failures();
    app().fail_operation("set_position", "cannot move");
    EXPECT_EQ(drag_widget_bar_window(app(), *bar, *store_, drag_input()).error(), "cannot move");
    EXPECT_TRUE(has_drag_mark("teroa-widget-bar"));
    auto held = store_->lock();
    EXPECT_FALSE((*held)->states.contains("bar"));
}

// current and next are the strip's y inside the window before and after the switch. To keep the
// strip still on screen, the window moves by their difference: new_y is window.y + current - next,
// unless pinning changes it.
struct PreviewCase {
    const char* name;
    platform::PhysicalPosition window;
    double current;
    double next;
    std::int32_t new_y;
};

class BarPreviewCases : public WidgetWindowTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(BarPreviewCases, ShiftsTheBarByTheNavsMoveInsideTheWorkArea) {
    const PreviewCase& c = GetParam();
    auto bar = plain_window("teroa-widget-bar");
    ASSERT_TRUE(bar->set_position(c.window).ok());
    // The fields are given in order: current strip y, strip height, next strip y, placement.
    auto reply = set_widget_bar_preview_placement(app(), *bar, *store_, {c.current, 40, c.next, "below"});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->placement, "below");
    EXPECT_EQ(app().window_record("teroa-widget-bar")->position,
              (platform::PhysicalPosition{c.window.x, c.new_y}));
    EXPECT_EQ(reply->state.position, (WidgetWindowPosition{c.window.x, c.new_y}));
    EXPECT_EQ(reply->state.monitor_id, "A");
    EXPECT_TRUE(has_drag_mark("teroa-widget-bar"));
}

// The first case is 100 + 550 - 4 = 646. In the second the strip would be at 600 + 550 = 1150, so
// it is held at 1080 - 40 - 4 = 1036, and the window at 1036 - 4 = 1032. In the third it would be
// at -900 + 500 = -400, is held at 4, and the window ends at 0.
INSTANTIATE_TEST_SUITE_P(Table, BarPreviewCases,
                         ::testing::Values(PreviewCase{"movesDownBy546", {100, 100}, 550, 4, 646},
                                           // The nav would leave the bottom: pinned 4 px inside.
                                           PreviewCase{
                                               "pinnedAtTheBottom", {100, 600}, 550, 4, 1080 - 40 - 4 - 4},
                                           PreviewCase{"pinnedAtTheTop", {100, -900}, 500, 4, 4 - 4}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Unlike dragging, this call refuses the menu. An unknown word is an error here, whereas a drag
// with an unknown placement ignores it and chooses for itself. The refused calls must leave no
// drag mark, which is checked before the one valid call.
TEST_F(WidgetWindowTest, PreviewPlacementIsForTheBarAndExactWordsOnly) {
    auto menu = plain_window("teroa-widget-menu");
    EXPECT_EQ(set_widget_bar_preview_placement(app(), *menu, *store_, {0, 40, 0, "below"}).error(),
              "set_widget_bar_preview_placement can only be called from the bar widget");
    auto bar = plain_window("teroa-widget-bar");
    for (const char* word : {"Below", "", "middle", " above"})
        EXPECT_EQ(set_widget_bar_preview_placement(app(), *bar, *store_, {0, 40, 0, word}).error(),
                  "widget bar preview placement must be above or below")
            << word;
    EXPECT_FALSE(has_drag_mark("teroa-widget-bar"));
    EXPECT_TRUE(set_widget_bar_preview_placement(app(), *bar, *store_, {0, 40, 0, "above"}).ok());
}

}  // namespace
}  // namespace teroa::windows
