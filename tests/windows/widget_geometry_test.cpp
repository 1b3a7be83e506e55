/*
 * Checks the arithmetic that sizes and places widget windows, mostly as tables of input and
 * expected numbers. The first tests call the size and clamp functions directly, with no desktop.
 * The placement tests go through `place`, which joins a fake app's monitor list, the preferred
 * monitor and a window's stored state into one logical position. Positions on a scaled monitor are
 * expected in logical units, that is, pixels divided by its scale.
 */
#include "windows/widget_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/headless/headless_app.h"

namespace teroa::windows {
namespace {

// The smallest 32-bit value marks a coordinate that has not been placed, so it cannot serve as a
// real offset.
constexpr std::int32_t unplaced = std::numeric_limits<std::int32_t>::min();

platform::Monitor screen(std::optional<std::string> name, std::int32_t x, std::int32_t y, std::uint32_t w,
                         std::uint32_t h, double scale = 1.0) {
    platform::Monitor m;
    m.name = std::move(name);
    m.position = {x, y};
    m.size = {w, h};
    m.scale_factor = scale;
    m.work_area = {{x, y}, {w, h}};
    return m;
}

// The window id is set to the bubble type, and the position stays as a new state has it, so
// placement takes the default path.
WidgetWindowState state_of(const std::string& bubble, const std::string& mode = "DEFAULT") {
    WidgetWindowState state = new_widget_window_state(bubble, bubble);
    state.mode = mode;
    return state;
}

TEST(WidgetGeometry, SizesByBubbleTypeAndMode) {
    WidgetBubbleSizes sizes;
    sizes.remember("memo", {500, 500});
    sizes.remember("chat", {400, 480});
    sizes.remember("bar", {1, 1});  // never read: the bar's size is fixed
    struct Case {
        const char* bubble;
        const char* mode;
        BubbleSize expected;
    };
    // Remembered sizes count in some modes only: chat uses its 400 x 480 in TRANSLUCENT but a
    // fixed 212 x 212 in GHOST, and memo drops its 500 x 500 when MINIMIZED. An unknown mode, as
    // for alert here, gives the default size.
    for (const Case& c : {Case{"bar", "GHOST", {640, 640}}, Case{"bar", "MINIMIZED", {640, 640}},
                          Case{"menu", "DEFAULT", {248, 540}}, Case{"menu", "MINIMIZED", {248, 540}},
                          Case{"memo", "MINIMIZED", {208, 92}}, Case{"todo", "GHOST", {288, 300}},
                          Case{"timer", "GHOST", {300, 232}}, Case{"chat", "GHOST", {212, 212}},
                          Case{"chat", "TRANSLUCENT", {400, 480}}, Case{"memo", "DEFAULT", {500, 500}},
                          Case{"agent", "DEFAULT", {376, 464}}, Case{"alert", "other", {368, 404}},
                          Case{"resource", "DEFAULT", {368, 374}}, Case{"schedule", "DEFAULT", {368, 384}}}) {
        EXPECT_EQ(resolve_widget_window_size(state_of(c.bubble, c.mode), sizes), c.expected)
            << c.bubble << " " << c.mode;
    }
    // A poisoned table reads as empty.
    sizes.poison_for_test();
    // 380 x 464 is chat's default, so the remembered 400 x 480 is no longer used and the lookup
    // does not fail.
    EXPECT_EQ(resolve_widget_window_size(state_of("chat", "TRANSLUCENT"), sizes), (BubbleSize{380, 464}));
}

TEST(WidgetGeometry, SizeClamp) {
    struct Case {
        const char* bubble;
        double width;
        double height;
        BubbleSize expected;
    };
    // Width and height are clamped separately, then rounded with halves going up: 368.5 gives 369,
    // 404.49 gives 404. The upper limits match 1.6 times the default size; agent's 376 x 464 gives
    // 601.6 x 742.4, so 602 x 742. An unknown type gets the limits that fit 368 x 404.
    for (const Case& c : {Case{"chat", 10000, 0, {608, 464}}, Case{"alert", 400.4, 500.5, {400, 501}},
                          Case{"todo", 368.5, 404.49, {369, 404}}, Case{"memo", -1e300, 1e300, {352, 582}},
                          Case{"resource", 0, 0, {368, 374}}, Case{"schedule", 1e9, 1e9, {589, 614}},
                          Case{"agent", 1e9, 1e9, {602, 742}}, Case{"timer", 1e9, 1e9, {640, 710}},
                          Case{"anything", 1e9, 1e9, {589, 646}}}) {
        EXPECT_EQ(clamp_bubble_size(c.bubble, c.width, c.height), c.expected) << c.bubble;
    }
}

TEST(WidgetGeometry, BarClamp) {
    const BubbleSize bar{640, 640};
    struct Case {
        double monitor_width;
        double monitor_height;
        WidgetOffset given;
        WidgetOffset expected;
    };
    // At the side limits half of the bar stays on the monitor: x runs from -320 to 1920 - 320 =
    // 1600. At y -558 the lowest 640 - 558 = 82 pixels still show. On the 100 x 100 monitor the
    // upper y limit, 100 - 660 = -560, falls below the lower one, and the lower limit wins.
    for (const Case& c :
         {Case{1920, 1080, {-1000, -1000}, {-320, -558}}, Case{1920, 1080, {5000, 5000}, {1600, 420}},
          Case{1920, 1080, {-320, 420}, {-320, 420}}, Case{1920, 1080, {12.5, 7.25}, {12.5, 7.25}},
          Case{100, 100, {0, 0}, {-220, -558}}, Case{100, 100, {-5000, 5000}, {-320, -558}}}) {
        EXPECT_EQ(clamp_bar_position("bar", bar, c.monitor_width, c.monitor_height, c.given), c.expected)
            << c.given.x << "," << c.given.y;
    }
    // A small window: its whole width and its top stay on the monitor.
    EXPECT_EQ(clamp_bar_position("bar", {200, 50}, 1920, 1080, {-50, -50}), (WidgetOffset{0, 24}));
    EXPECT_EQ(clamp_bar_position("bar", {200, 50}, 1920, 1080, {5000, 5000}), (WidgetOffset{1600, 998}));
    // Other bubbles are not held back: the same far-off offset comes out unchanged.
    EXPECT_EQ(clamp_bar_position("chat", bar, 1920, 1080, {-5000, 5000}), (WidgetOffset{-5000, 5000}));
}

// Each test gets a fresh app, preference and size table, and as no size is remembered the default
// sizes apply.
class WidgetPlacement : public ::testing::Test {
protected:
    Result<platform::LogicalPosition> place(const WidgetWindowState& state) {
        return resolve_widget_window_position(app_, *monitors_, state, sizes_);
    }
    platform::headless::HeadlessApp app_;
    std::shared_ptr<SharedMonitorPreferenceStore> monitors_ = make_shared_monitor_preference_store();
    WidgetBubbleSizes sizes_;
};

TEST_F(WidgetPlacement, DefaultPlacesOnThePreferredMonitor) {
    app_.set_monitors({screen("A", 0, 0, 1920, 1080), screen("B", 1920, 0, 3840, 2160, 2.0)}, 0);
    struct Case {
        const char* bubble;
        platform::LogicalPosition expected;
    };
    // Bubbles stack from the top-right corner, 24 pixels further left and down each.
    for (const Case& c : {Case{"todo", {1528, 24}}, Case{"agent", {1496, 48}}, Case{"alert", {1360, 192}},
                          Case{"bar", {640, 416}}, Case{"menu", {836, 444}}}) {
        EXPECT_EQ(*place(state_of(c.bubble)), c.expected) << c.bubble;
    }
    // Only one coordinate unplaced is still never placed.
    WidgetWindowState half = state_of("alert");
    half.position = {unplaced, 300};
    EXPECT_EQ(*place(half), (platform::LogicalPosition{1360, 192}));

    // On the second monitor, in its logical frame (origin 960, 1920 x 1080 at scale 2).
    (**monitors_->lock()).preferred_monitor_id = "B";
    EXPECT_EQ(*place(state_of("todo")), (platform::LogicalPosition{960 + 1528, 24}));
    // A small monitor keeps the margins.
    app_.set_monitors({screen("S", 0, 0, 300, 200)}, 0);
    // Alert's stacked x would be far below zero here, so both coordinates stop at the 24 pixel
    // margin. B is still the preferred monitor but is gone from the list, and S takes its place.
    EXPECT_EQ(*place(state_of("alert")), (platform::LogicalPosition{24, 24}));
    EXPECT_EQ(*place(state_of("bar")), (platform::LogicalPosition{0, 24}));
    // No monitor at all: 1440 x 900 at the origin.
    app_.set_monitors({}, std::nullopt);
    // The bar is centred at (1440 - 640) / 2 = 400, with its top at 900 - 24 - 640 = 236.
    EXPECT_EQ(*place(state_of("bar")), (platform::LogicalPosition{400, 236}));
}

TEST_F(WidgetPlacement, StoredOffsetsFollowTheMonitorThatHoldsTheWindowsCentre) {
    app_.set_monitors({screen("A", 0, 0, 1920, 1080), screen("B", 1920, 0, 2560, 1440, 2.0)}, 0);
    WidgetWindowState chat = state_of("chat");  // 380 x 464
    chat.position = {24, 24};
    EXPECT_EQ(*place(chat), (platform::LogicalPosition{24, 24}));
    // On its own monitor B: B's logical origin is (960, 0).
    chat.monitor_id = "B";
    EXPECT_EQ(*place(chat), (platform::LogicalPosition{984, 24}));
    // Stored on A, but its centre lies on B: re-expressed in B's pixels at B's scale.
    chat.monitor_id = "A";
    chat.position = {2000, 100};
    // The centre, x 2000 + 190 = 2190, is past A's right edge at 1920. The window starts 2000 -
    // 1920 = 80 pixels into B, which is 40 at scale 2, and y 100 becomes 50.
    EXPECT_EQ(*place(chat), (platform::LogicalPosition{960 + 40, 50}));
    // A monitor that is gone gives the preferred one.
    chat.monitor_id = "unplugged";
    chat.position = {24, 24};
    EXPECT_EQ(*place(chat), (platform::LogicalPosition{24, 24}));
    // The bar is kept reachable wherever it was stored.
    WidgetWindowState bar = state_of("bar");
    bar.position = {5000, -5000};
    // B is 1280 logical pixels wide, so the bar's x limit there is 1280 - 320 = 960, added to B's
    // origin at 960. Clamped against A, x would have been 1600.
    EXPECT_EQ(*place(bar), (platform::LogicalPosition{960 + 960, -558}));
    // The largest value is an ordinary offset, not a marker. Adding half a window to it does not
    // fit in 32 bits, so the centre needs wider arithmetic.
    bar.position = {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max() - 1};
    EXPECT_EQ(*place(bar), (platform::LogicalPosition{960 + 960, 720 - 24 - 636}));
    // Without a monitor the offset is kept against the fallback size.
    app_.set_monitors({}, std::nullopt);
    chat.position = {-7, 9};
    EXPECT_EQ(*place(chat), (platform::LogicalPosition{-7, 9}));
    bar.position = {-5000, 5000};
    EXPECT_EQ(*place(bar), (platform::LogicalPosition{-320, 900 - 24 - 636}));
}

TEST_F(WidgetPlacement, FailuresOfTheFirstLookupAndOfThePreference) {
    app_.fail_operation("monitors", "no monitor list");
    EXPECT_EQ(place(state_of("todo")).error(), "no monitor list");
    WidgetWindowState on_a = state_of("todo");
    on_a.monitor_id = "A";
    EXPECT_EQ(place(on_a).error(), "no monitor list");
    // The monitor list still fails at this point, so the expected text shows that the preference's
    // error is reported ahead of it.
    monitors_->poison_for_test();
    EXPECT_EQ(place(on_a).error(), "app monitor state lock failed");
}

}  // namespace
}  // namespace teroa::windows
