/*
 * Checks what is stored when a widget window is moved: the monitor it now lies on and its offset
 * there in that monitor's logical pixels. The first test sends the move as a window event through
 * the loop, while the others call persist_moved_widget_position directly. Results are read back
 * from the locked state store, the layout file and the headless window.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "windows/moved_windows.h"
#include "windows/widget_fixture.h"
#include "windows/widget_geometry.h"

namespace teroa::windows {
namespace {

using testing::screen;
using testing::WidgetWindowTest;

class MovedWindow : public WidgetWindowTest {
protected:
    void SetUp() override {
        WidgetWindowTest::SetUp();
        // B at scale 2, right of A.
        app().set_monitors({screen("A", 0, 1920, 1080), screen("B", 1920, 2560, 1440, 2.0)}, 0);
    }
    WidgetWindowState state_of(const std::string& key) {
        // The state is copied out and the lock ends with this call, so it is not held when the
        // code under test needs it. An unknown key makes at() throw.
        auto held = store_->lock();
        return (*held)->states.at(key);
    }
    std::string layout_text() {
        std::ifstream in(dir_ / "config" / "widget-window-layout.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(MovedWindow, MoveOntoMonitorBStoresItsIdAndTheOffsetInItsLogicalPixels) {
    const WidgetWindowState todo = with_state("todo", [](WidgetWindowState& s) { s.window_visible = true; });
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, todo).ok());
    auto window = app().get_window("teroa-widget-todo");
    ASSERT_TRUE(window->set_size(platform::PhysicalSize{100, 100}).ok());

    // The user's move arrives as the window's event, on the loop.
    platform::WindowEvent moved;
    moved.kind = platform::WindowEvent::Kind::moved;
    // Relative to B's origin this is (401, 201), and dividing by its scale of 2 gives 200.5 and
    // 100.5. Odd offsets make the rounding visible.
    moved.position = {1920 + 401, 201};
    app().queue_window_event("teroa-widget-todo", moved);
    app().pump();

    const WidgetWindowState after = state_of("todo");
    EXPECT_EQ(after.monitor_id, "B");
    EXPECT_EQ(after.position, (WidgetWindowPosition{201, 101}));  // 200.5 and 100.5, halves away from zero
    EXPECT_NE(layout_text().find("\"monitorId\": \"B\""), std::string::npos);
    // The move keeps the window interactive for a while.
    auto held = widget_pointer_states().lock();
    ASSERT_TRUE((*held)->entries.contains("teroa-widget-todo"));
    EXPECT_TRUE((*held)->entries.at("teroa-widget-todo").drag_started_at.has_value());
}

TEST_F(MovedWindow, BarLeftMostlyOffItsMonitorIsStoredClampedAndNotMovedBack) {
    WidgetWindowState bar = with_state("bar", [](WidgetWindowState& s) { s.window_visible = true; });
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, bar).ok());
    auto window = app().get_window("teroa-widget-bar");
    // 640 wide; only 100 px remain on A (its centre stays on A when the window is 200 px tall).
    ASSERT_TRUE(window->set_size(platform::PhysicalSize{200, 200}).ok());
    ASSERT_TRUE(window->set_position(platform::PhysicalPosition{-540, 300}).ok());
    ASSERT_TRUE(persist_moved_widget_position(app(), "teroa-widget-bar", {-540, 300}).ok());
    const BubbleSize size = resolve_widget_window_size(state_of("bar"));
    // The expected value comes from the same clamp function, given the size resolved from the
    // state and not the window's 200 px. For a width of 640, the x of -540 becomes 320 - 640 =
    // -320.
    const WidgetOffset clamped = clamp_bar_position("bar", size, 1920, 1080, {-540, 300});
    EXPECT_EQ(state_of("bar").position, (WidgetWindowPosition{static_cast<std::int32_t>(clamped.x),
                                                              static_cast<std::int32_t>(clamped.y)}));
    EXPECT_EQ(clamped.x, 320 - size.width);  // 320 px of its width stay on the monitor
    EXPECT_EQ(app().window_record("teroa-widget-bar")->position, (platform::PhysicalPosition{-540, 300}));
}

TEST_F(MovedWindow, OtherLabelsAndUnknownMonitorsAndFailures) {
    const WidgetWindowState before = state_of("todo");
    ASSERT_TRUE(persist_moved_widget_position(app(), "main", {5, 5}).ok());
    EXPECT_EQ(state_of("todo"), before);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "config" / "widget-window-layout.json"));

    // No monitor at all: relative to (0, 0) at scale 1, without a monitor id.
    with_state("memo", [](WidgetWindowState& s) { s.monitor_id = "A"; });
    app().set_monitors({}, std::nullopt);
    ASSERT_TRUE(persist_moved_widget_position(app(), "teroa-widget-memo", {33, 44}).ok());
    EXPECT_EQ(state_of("memo").position, (WidgetWindowPosition{33, 44}));
    // The state was given monitor A above, so this shows that the old id is cleared and not just
    // left alone.
    EXPECT_FALSE(state_of("memo").monitor_id);

    store_->poison_for_test();
    EXPECT_EQ(persist_moved_widget_position(app(), "teroa-widget-memo", {1, 1}).error(),
              "widget state lock failed");
}

}  // namespace
}  // namespace teroa::windows
