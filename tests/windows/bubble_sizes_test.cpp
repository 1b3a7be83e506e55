/*
 * Checks the two halves of bubble sizing: clamp_bubble_size rounds a request and forces it into
 * the range of its bubble, and WidgetBubbleSizes remembers a size per bubble name. The table tests
 * use their own local instance, so poisoning it cannot disturb the shared one.
 */
#include "windows/bubble_sizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace teroa::windows {
namespace {

struct ClampCase {
    const char* bubble;
    double width, height;
    double want_width, want_height;
};

TEST(ClampBubbleSize, KeepsEachAxisBetweenTheDefaultAndItsMaximum) {
    // Rounding comes first: 602.6 for agent becomes 603 and is then cut to 602. The axes are
    // independent, so timer at 100 x 900 has its width raised to 400 and its height lowered to
    // 710. An unknown name is held to at least 368 x 404.
    const ClampCase cases[] = {
        {"timer", 500, 500, 500, 500},
        {"timer", 100, 900, 400, 710},  // 444 * 1.6 = 710.4
        {"memo", 600, 600, 563, 582},   // 563.2 and 582.4
        {"chat", 10000, 0, 608, 464},
        {"alert", 400.4, 500.5, 400, 501},  // halves round away from zero before the clamp
        {"todo", 368.5, 404.4, 369, 404},
        {"resource", 1e9, 1e9, 589, 598},
        {"schedule", -5, 1e9, 368, 614},
        {"agent", 602.6, 742.4, 602, 742},
        {"no-such-bubble", 10, 10, 368, 404},
        {"Timer", 100, 900, 368, 646},  // compared case-sensitively: not the timer bubble
    };
    for (const auto& c : cases) {
        const BubbleSize got = clamp_bubble_size(c.bubble, c.width, c.height);
        EXPECT_EQ(got, (BubbleSize{c.want_width, c.want_height}))
            << c.bubble << " " << c.width << "x" << c.height;
    }
}

// The clamp does not repair NaN, so a caller has to refuse it beforehand, as resize_widget_window
// does. The other axis is unaffected.
TEST(ClampBubbleSize, NaNStaysNaN) {
    const BubbleSize got = clamp_bubble_size("timer", std::numeric_limits<double>::quiet_NaN(), 500);
    EXPECT_TRUE(std::isnan(got.width));
    EXPECT_EQ(got.height, 500);
}

TEST(WidgetBubbleSizes, RemembersByExactTextAndReplaces) {
    WidgetBubbleSizes sizes;
    EXPECT_FALSE(sizes.find("timer").has_value());
    remember_bubble_size("timer", {500, 500}, sizes);
    remember_bubble_size("timer", {401, 445}, sizes);
    // The leading space makes this a separate key, so the timer entry keeps 401 x 445.
    remember_bubble_size(" timer", {1, 1}, sizes);
    EXPECT_EQ(sizes.find("timer"), (BubbleSize{401, 445}));
    EXPECT_EQ(sizes.find(" timer"), (BubbleSize{1, 1}));
    EXPECT_FALSE(sizes.find("TIMER").has_value());
}

TEST(WidgetBubbleSizes, PoisonedTableReadsEmptyAndStoresNothing) {
    WidgetBubbleSizes sizes;
    remember_bubble_size("memo", {400, 400}, sizes);
    sizes.poison_for_test();
    remember_bubble_size("chat", {400, 500}, sizes);
    // Poisoning hides even the size stored before it.
    EXPECT_FALSE(sizes.find("memo").has_value());
    EXPECT_FALSE(sizes.find("chat").has_value());
}

}  // namespace
}  // namespace teroa::windows
