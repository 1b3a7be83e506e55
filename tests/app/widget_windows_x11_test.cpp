// A real widget window on the GTK backend with the program's own hooks: hidden until its page
// reports ready, click-through following the rectangles the page reports, and a move by the
// window manager kept across a restart. A build without GTK compiles nothing here.
#if __has_include(<gtk/gtk.h>)

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/pump_until.h"
#include "support/virtual_display.h"
#include "support/x11_window_at.h"
#include "windows/pointer_poller.h"
#include "windows/widget_state.h"
#include "windows/widget_windows.h"
#include "x11_fixture.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xlib.h>
#undef Status

namespace teroa::app {
namespace {

using namespace std::chrono_literals;
using teroa::testing::pump_until;

std::string title_at(int x, int y) { return teroa::testing::title_of_window_at(x, y); }

using teroa::testing::xdotool;
using testing::X11AppTest;

// The widget page: ready at load, one interactive box of 100 x 60 at its top-left corner, and a
// click on the page reported as pointer activity.
constexpr const char* widget_page = R"(<!doctype html><title>Teroa widget</title>
<body style="margin:0;background:transparent"><div style="width:100px;height:60px;background:red"></div>
<script>
const bridge = window.__TEROA__;
document.addEventListener("click", () => bridge.invoke("notify_widget_pointer_seen", {}));
bridge.invoke("app_ready", {}).then(() =>
  bridge.invoke("set_widget_interactive_rects", {input: {rects: [{x: 0, y: 0, width: 100, height: 60}]}}));
</script></body>)";

class WidgetWindowsX11 : public X11AppTest {
protected:
    void start_app() {
        X11AppTest::start_app([](std::string_view path) {
            return testing::html_response(
                path.starts_with("/desktop-widget/") ? widget_page : "<!doctype html><title>Teroa</title>");
        });
    }

    void open_todo() {
        Result<windows::WidgetWindowState> opened = open_widget("todo");
        ASSERT_TRUE(opened.ok()) << opened.error();
    }
};

TEST_F(WidgetWindowsX11, ShownWhenReadyClickThroughFollowsItsRectsAndAMoveSurvivesARestart) {
    start_app();
    ASSERT_TRUE(app_);
    open_todo();
    std::shared_ptr<platform::Window> todo = app_->get_window("teroa-widget-todo");
    ASSERT_TRUE(todo);
    ASSERT_TRUE(pump_until([&] { return todo->is_visible().ok() && *todo->is_visible(); }));
    EXPECT_TRUE(windows::is_widget_window_ready("teroa-widget-todo"));

    ASSERT_TRUE(pump_until([&] {
        auto held = windows::widget_pointer_states().lock();
        auto found = (*held)->entries.find("teroa-widget-todo");
        return found != (*held)->entries.end() && found->second.rects.size() == 1;
    }));
    Result<platform::PhysicalPosition> at = todo->outer_position();
    ASSERT_TRUE(at.ok());
    const int x = at->x, y = at->y;

    // Beside the box, inside the window: the click goes to whatever is below.
    ASSERT_EQ(xdotool({"mousemove", std::to_string(x + 150), std::to_string(y + 100)}), 0);
    ASSERT_TRUE(pump_until([&] { return title_at(x + 150, y + 100) != "Teroa widget"; },
                           teroa::testing::generous_deadline, 20ms));
    // On the box: the window takes the click, and its page sees it.
    ASSERT_EQ(xdotool({"mousemove", std::to_string(x + 50), std::to_string(y + 30)}), 0);
    ASSERT_TRUE(pump_until([&] { return title_at(x + 50, y + 30) == "Teroa widget"; },
                           teroa::testing::generous_deadline, 20ms));
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    ASSERT_TRUE(pump_until([] {
        auto held = windows::widget_pointer_states().lock();
        auto found = (*held)->entries.find("teroa-widget-todo");
        return found != (*held)->entries.end() && found->second.pointer_seen_at.has_value();
    }));

    // The window manager moves it; the new offset is stored.
    ASSERT_EQ(xdotool({"search", "--name", "^Teroa widget$", "windowmove", "%@", "700", "400"}), 0);
    auto store = app_->states().get<windows::SharedWidgetWindowStore>();
    ASSERT_TRUE(pump_until([&] {
        auto held = store->lock();
        const windows::WidgetWindowPosition p = (*held)->states.at("todo").position;
        return p.x == 700 && p.y == 400;
    }));
    stop_app();

    // A new run over the same folders opens the window there.
    start_app();
    ASSERT_TRUE(app_);
    open_todo();
    todo = app_->get_window("teroa-widget-todo");
    ASSERT_TRUE(todo);
    ASSERT_TRUE(pump_until([&] {
        Result<platform::PhysicalPosition> now = todo->outer_position();
        return now.ok() && now->x == 700 && now->y == 400;
    }));
}

}  // namespace
}  // namespace teroa::app

#endif
