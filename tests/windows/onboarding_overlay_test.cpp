/*
 * Checks where the onboarding overlay opens, how its window is set up and what the caller gets
 * back when a step fails. The table test compares the requested position and size, in logical
 * pixels, with one row per monitor layout. The other tests follow the single overlay window
 * through opening, reopening and closing in the headless app.
 */
#include <gtest/gtest.h>

#include "windows/onboarding_overlay.h"
#include "windows/widget_fixture.h"
#include "windows/widget_surfaces.h"

namespace teroa::windows {
namespace {

using testing::screen;
using testing::WidgetWindowTest;

struct OverlayCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::vector<platform::Monitor> monitors;
    OverlayPlacement expected;  // logical
};

class OverlayPlacementCases : public WidgetWindowTest, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(OverlayPlacementCases, OpensSizedAndCentredOnThePreferredMonitor) {
    const OverlayCase& c = GetParam();
    app().set_monitors(c.monitors, c.monitors.empty() ? std::nullopt : std::optional<std::size_t>(0));
    ASSERT_TRUE(open_onboarding_overlay(app(), *monitors_).ok());
    auto record = app().window_record(onboarding_overlay_label);
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->spec.position);
    EXPECT_EQ((OverlayPlacement{record->spec.position->x, record->spec.position->y, record->spec.width,
                                record->spec.height}),
              c.expected);
    // Equal minimum and maximum sizes pin the window to its opening size.
    const platform::LogicalSize size{c.expected.width, c.expected.height};
    EXPECT_EQ(record->spec.min_size, size);
    EXPECT_EQ(record->spec.max_size, size);
}

// The offset is half the free space: (1920 - 760) / 2 = 580. At scale 2, B has 1280 x 720 logical
// pixels starting at 1280, so x is 1280 + 260 = 1540. On 800 x 600 the height shrinks to 600. On
// 300 x 400 the size stops at 360 x 520 and the window sits at the corner, although it exceeds the
// monitor. With no monitor the numbers equal centring in 1440 x 900.
INSTANTIATE_TEST_SUITE_P(
    Table, OverlayPlacementCases,
    ::testing::Values(OverlayCase{"fullHd", {screen("A", 0, 1920, 1080)}, {580, 180, 760, 720}},
                      OverlayCase{
                          "scaledSecondMonitor", {screen("B", 2560, 2560, 1440, 2.0)}, {1540, 0, 760, 720}},
                      OverlayCase{"small", {screen("S", 0, 800, 600)}, {20, 0, 760, 600}},
                      OverlayCase{"tiny", {screen("T", 0, 300, 400)}, {0, 0, 360, 520}},
                      OverlayCase{"noMonitor", {}, {340, 90, 760, 720}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WidgetWindowTest, OverlayIsOneTransparentTopWindowThatTakesTheCursor) {
    ASSERT_TRUE(open_onboarding_overlay(app(), *monitors_).ok());
    auto record = app().window_record(onboarding_overlay_label);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->spec.url, "/desktop-widget/onboarding/");
    EXPECT_EQ(record->spec.title, "Teroa onboarding");
    EXPECT_TRUE(record->visible);
    EXPECT_TRUE(record->spec.transparent);
    EXPECT_TRUE(record->spec.always_on_top);
    EXPECT_TRUE(record->spec.skip_taskbar);
    EXPECT_TRUE(record->spec.focus);
    EXPECT_FALSE(record->spec.decorations);
    EXPECT_FALSE(record->spec.shadow);
    EXPECT_FALSE(record->spec.resizable);
    EXPECT_FALSE(record->ignore_cursor_events);

    // Opening again keeps the window and its place; it is only brought forward.
    ASSERT_TRUE(
        app().get_window(onboarding_overlay_label)->set_position(platform::PhysicalPosition{5, 6}).ok());
    ASSERT_TRUE(app().get_window(onboarding_overlay_label)->hide().ok());
    // Drops the test's own move and hide, so the list below holds just what reopening does;
    // set_position is not in it.
    app().clear_operations();
    ASSERT_TRUE(open_onboarding_overlay(app(), *monitors_).ok());
    EXPECT_EQ(operation_names(onboarding_overlay_label),
              (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    EXPECT_EQ(app().window_record(onboarding_overlay_label)->position, (platform::PhysicalPosition{5, 6}));

    EXPECT_EQ(close_all_widget_surfaces(app()), 1u);
    EXPECT_FALSE(app().get_window(onboarding_overlay_label));
}

TEST_F(WidgetWindowTest, OverlayFailuresAreTheReply) {
    app().fail_operation("monitors", "no monitor list");
    EXPECT_EQ(open_onboarding_overlay(app(), *monitors_).error(), "no monitor list");
    app().clear_failures();
    app().fail_operation("set_ignore_cursor_events", "refused");
    EXPECT_EQ(open_onboarding_overlay(app(), *monitors_).error(), "refused");
    // The window already exists when the cursor call fails, so the next open finds it there and
    // fails at set_focus instead.
    EXPECT_TRUE(app().get_window(onboarding_overlay_label));  // it stays open
    app().clear_failures();
    app().fail_operation("set_focus", "not now");
    EXPECT_EQ(open_onboarding_overlay(app(), *monitors_).error(), "not now");
    app().clear_failures();

    app().fail_operation("close", "busy");
    EXPECT_EQ(close_onboarding_overlay(app()).error(), "busy");
    app().clear_failures();
    ASSERT_TRUE(close_onboarding_overlay(app()).ok());
    app().pump();  // the close request goes through the loop
    EXPECT_FALSE(app().get_window(onboarding_overlay_label));
    EXPECT_TRUE(close_onboarding_overlay(app()).ok());  // none open: nothing to do
}

}  // namespace
}  // namespace teroa::windows
