// Clicks into the empty parts of the bar, the menu and a bubble (in ghost mode) reach the window below them at once:
// the real pointer jumps there from far away and clicks with no pause, twenty times for each, and the
// main window's page gets every click while the widget's page gets none. Real pointer moves onto and
// off a bubble's interactive part switch its pass-through.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/pump_until.h"
#include "windows/pointer_poller.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef Status

namespace teroa::testing {
namespace {

struct Point {
    int x = 0;
    int y = 0;
};

bool inside(const std::vector<int>& frame, Point p, int margin = 0) {
    return frame.size() == 4 && p.x >= frame[0] - margin && p.x < frame[0] + frame[2] + margin &&
           p.y >= frame[1] - margin && p.y < frame[1] + frame[3] + margin;
}

std::vector<windows::WidgetInteractiveRect> reported_rects(const std::string& label) {
    auto held = windows::widget_pointer_states().lock();
    if (!held.ok()) return {};
    auto found = (*held)->entries.find(label);
    return found == (*held)->entries.end() ? std::vector<windows::WidgetInteractiveRect>{} : found->second.rects;
}

// Whether (x, y) of the screen lies within 8 px of a rectangle that the window's page reported.
bool near_rect(RealShell& shell, const std::string& label, Point p) {
    const std::vector<int> origin = shell.content_origin(label);
    if (origin.size() != 2) return false;
    const double lx = p.x - origin[0], ly = p.y - origin[1];
    const std::vector<windows::WidgetInteractiveRect> rects = reported_rects(label);
    return std::any_of(rects.begin(), rects.end(), [&](const auto& r) {
        return lx >= r.x - 8 && lx <= r.x + r.width + 8 && ly >= r.y - 8 && ly <= r.y + r.height + 8;
    });
}

// A point of the window's screen area far from every rectangle that it, or another widget window
// over the same point, reported.
std::optional<Point> empty_point(RealShell& shell, const std::string& label, const std::vector<std::string>& widgets) {
    const std::vector<int> frame = shell.window_frame(label);
    if (frame.size() != 4) return std::nullopt;
    std::vector<std::vector<int>> frames;
    for (const std::string& widget : widgets) frames.push_back(shell.window_frame(widget));
    // Clear of the screen's top and left edges too: the main window is put under the point with a
    // margin, and it cannot stand left of or above the screen for a window placed in its corner.
    for (int y = std::max(frame[1] + 2, 24); y < frame[1] + frame[3] - 2; y += 3)
        for (int x = std::max(frame[0] + 2, 24); x < frame[0] + frame[2] - 2; x += 3) {
            bool empty = true;
            for (std::size_t i = 0; i < widgets.size() && empty; ++i)
                if (inside(frames[i], Point{x, y}) && near_rect(shell, widgets[i], Point{x, y})) empty = false;
            if (empty) return Point{x, y};
        }
    return std::nullopt;
}

// Counts presses in a page and keeps them from doing anything there.
void count_presses(RealShell& shell, const std::string& label) {
    shell.run(label, R"JS((() => {
  window.__presses = 0;
  if (window.__countsPresses) return;
  window.__countsPresses = true;
  window.addEventListener("mousedown", (e) => { window.__presses++; e.preventDefault(); e.stopPropagation(); }, true);
  window.addEventListener("mouseup", (e) => { e.preventDefault(); e.stopPropagation(); }, true);
  window.addEventListener("click", (e) => { e.preventDefault(); e.stopPropagation(); }, true);
})())JS");
    EXPECT_FALSE(shell.wait_value(label, "window.__presses === 0").empty()) << label;
}

// The bar, the menu and the to-do bubble: the bubble in ghost mode, where its header alone takes
// the pointer, so that each of the three has empty parts.
std::vector<std::string> widgets_with_empty_parts() {
    return {RealShell::widget_label("bar"), RealShell::widget_label("menu"), RealShell::widget_label("todo")};
}

// Opens them and waits until each is mounted, has reported its rectangles and shows an empty part.
void show_widgets_with_empty_parts(RealShell& shell, const std::vector<std::string>& widgets) {
    ASSERT_TRUE(shell.open_widget("todo").ok());
    for (const std::string& label : widgets) {
        ASSERT_TRUE(pump_until([&] { return shell.app().get_window(label) != nullptr; })) << label;
        ASSERT_TRUE(shell.wait_mounted(label)) << label;
        ASSERT_TRUE(pump_until([&] { return !reported_rects(label).empty(); })) << label;
    }
    EXPECT_FALSE(shell
                     .wait_value("main",
                                 "window.__TEROA__.invoke('set_widget_window_mode', { input: { bubbleType: 'todo', "
                                 "windowId: 'todo', mode: 'GHOST' } }).then(() => true)")
                     .empty());
    ASSERT_TRUE(shell.wait_selector(widgets[2], "[data-mode=GHOST] .teroa-ghost"));
    ASSERT_TRUE(pump_until([&] { return empty_point(shell, widgets[2], widgets).has_value(); })) << "the ghost bubble";
}

TEST(WidgetClickThroughX11, ClicksIntoEmptyPartsReachTheWindowBelowEveryTime) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    const std::vector<std::string> widgets = widgets_with_empty_parts();
    ASSERT_NO_FATAL_FAILURE(show_widgets_with_empty_parts(shell, widgets));

    std::shared_ptr<platform::Window> main = shell.app().get_window("main");
    ASSERT_TRUE(main);
    for (const std::string& label : widgets) {
        const std::optional<Point> empty = empty_point(shell, label, widgets);
        ASSERT_TRUE(empty) << label << " shows no empty part";
        // The main window under the point, and a point on it far from every widget window.
        ASSERT_TRUE(main->set_position(platform::PhysicalPosition{std::max(0, empty->x - 600), std::max(0, empty->y - 400)}).ok());
        ASSERT_TRUE(pump_until([&] { return inside(shell.window_frame("main"), *empty, -20); }))
            << label << " at " << empty->x << "," << empty->y << "; main at " << shell.window_frame("main")[0] << ","
            << shell.window_frame("main")[1];
        std::optional<Point> far;
        const std::vector<int> frame = shell.window_frame("main");
        for (int y = frame[1] + 60; y < frame[1] + frame[3] - 20 && !far; y += 40)
            for (int x = frame[0] + 20; x < frame[0] + frame[2] - 20 && !far; x += 40)
                if (std::none_of(widgets.begin(), widgets.end(), [&](const std::string& w) {
                        return inside(shell.window_frame(w), Point{x, y}, 40);
                    }))
                    far = Point{x, y};
        ASSERT_TRUE(far) << label;

        count_presses(shell, "main");
        count_presses(shell, label);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(xdotool({"mousemove", std::to_string(far->x), std::to_string(far->y), "mousemove",
                               std::to_string(empty->x), std::to_string(empty->y), "click", "1"}),
                      0);
        EXPECT_FALSE(shell.wait_value("main", "window.__presses >= 20").empty()) << label;
        EXPECT_EQ(shell.wait_value("main", "String(window.__presses)"), "20") << label;
        EXPECT_EQ(shell.wait_value(label, "String(window.__presses)"), "0") << label;
    }
    EXPECT_FALSE(shell.screenshot("widget-click-through-ko.png").empty());
}

// The pointer poller of a window follows real pointer moves (XTest) with nothing
// ticking: onto an interactive rectangle the window takes the pointer, off it (once the page's
// grace for the pointer it saw has run out) the window lets it through, and far from every widget
// window it takes the pointer again, as the decision has it.
TEST(WidgetClickThroughX11, PointerMovesOntoAndOffARectangleSwitchTheWindow) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    const std::vector<std::string> widgets = widgets_with_empty_parts();
    const std::string todo = widgets[2];
    ASSERT_NO_FATAL_FAILURE(show_widgets_with_empty_parts(shell, widgets));

    std::shared_ptr<platform::gtk::GtkWebWindow> window = shell.app().gtk_window(todo);
    ASSERT_TRUE(window);
    const auto ignores = [&] { return window->ignores_cursor_for_test(); };
    const auto remembered = [&](bool ignore) {
        auto held = windows::widget_pointer_states().lock();
        if (!held.ok()) return false;
        auto found = (*held)->entries.find(todo);
        return found != (*held)->entries.end() && found->second.last_ignore == ignore;
    };
    // The centre of the first rectangle the page reports, on the screen.
    const auto on_rect = [&]() -> std::optional<Point> {
        const std::vector<windows::WidgetInteractiveRect> rects = reported_rects(todo);
        const std::vector<int> origin = shell.content_origin(todo);
        if (rects.empty() || origin.size() != 2) return std::nullopt;
        return Point{origin[0] + static_cast<int>(rects[0].x + rects[0].width / 2),
                     origin[1] + static_cast<int>(rects[0].y + rects[0].height / 2)};
    };
    // Moves as a device makes them (xdotool's mousemove warps the pointer instead).
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int xtest_event = 0, xtest_error = 0, xtest_major = 0, xtest_minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &xtest_event, &xtest_error, &xtest_major, &xtest_minor));
    const auto move = [display](Point p) {
        const bool sent = XTestFakeMotionEvent(display, -1, p.x, p.y, CurrentTime) != 0;
        XSync(display, False);
        return sent;
    };

    for (int round = 0; round < 3; ++round) {
        const std::optional<Point> empty = empty_point(shell, todo, widgets);
        ASSERT_TRUE(empty) << round;
        ASSERT_TRUE(move(*empty));
        EXPECT_TRUE(pump_until([&] { return ignores() && remembered(true); }))
            << "round " << round << ": off the rectangles at " << empty->x << "," << empty->y;
        const std::optional<Point> on = on_rect();
        ASSERT_TRUE(on) << round;
        ASSERT_TRUE(move(*on));
        EXPECT_TRUE(pump_until([&] { return !ignores() && remembered(false); }))
            << "round " << round << ": on a rectangle at " << on->x << "," << on->y;
    }
    // Off again, then far from every widget window: interactive, since the pointer is not near.
    const std::optional<Point> empty = empty_point(shell, todo, widgets);
    ASSERT_TRUE(empty);
    ASSERT_TRUE(move(*empty));
    EXPECT_TRUE(pump_until([&] { return ignores(); }));
    const std::vector<int> frame = shell.window_frame(todo);
    ASSERT_EQ(frame.size(), 4u);
    const Point far{frame[0] > 400 ? frame[0] - 200 : frame[0] + frame[2] + 200, frame[1] + frame[3] / 2};
    ASSERT_TRUE(move(far));
    EXPECT_TRUE(pump_until([&] { return !ignores() && remembered(false); })) << far.x << "," << far.y;
    XCloseDisplay(display);
}

}  // namespace
}  // namespace teroa::testing

#endif
