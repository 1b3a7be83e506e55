// The bubble windows in the real shell against the fake service: each of the six opens with its
// panel, in Korean, inside its window and on a transparent page; a to-do typed and added with the
// real keyboard reaches the service; the ghost form keeps the window at the shell's ghost size.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/pump_until.h"
#include "windows/pointer_poller.h"

namespace teroa::testing {
namespace {

using namespace std::chrono_literals;

struct BubbleCase {
    const char* bubble;
    const char* panel;
    const char* title;
};

// A click as a user makes it: the pointer moves onto the element first, and the button goes down
// once the shell has stopped passing the pointer through the window there.
bool hover_and_click(RealShell& shell, const std::string& label, const std::string& selector) {
    const std::string centre = shell.wait_value(
        label,
        "(() => { const e = document.querySelector(\"" + selector +
            "\"); if (!e) return false; const r = e.getBoundingClientRect(); return Math.round(r.left + "
            "r.width / 2) + ',' + Math.round(r.top + r.height / 2); })()");
    const std::vector<int> origin = shell.content_origin(label);
    int x = 0, y = 0;
    if (centre.empty() || origin.size() != 2 || std::sscanf(centre.c_str(), "%d,%d", &x, &y) != 2)
        return false;
    if (xdotool({"mousemove", "--sync", std::to_string(origin[0] + x), std::to_string(origin[1] + y)}) != 0)
        return false;
    const bool catching = pump_until([&] {
        Result<std::optional<bool>> passing = windows::read_widget_pass_through(label);
        return passing.ok() && passing->has_value() && !**passing;
    });
    return catching && xdotool({"click", "1"}) == 0;
}

// A picture of the screen once the page has painted its last change, and a copy cut to the
// window's frame for looking at.
bool screenshot_window(RealShell& shell, const std::string& label, const std::string& name) {
    shell.wait_value(
        label, "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
    const std::string path = shell.screenshot(name + ".png");
    const std::vector<int> frame = shell.window_frame(label);
    if (path.empty() || frame.size() != 4) return false;
    const std::string window_path = path.substr(0, path.size() - 4) + "-window.png";
    const std::string crop = std::to_string(frame[2]) + "x" + std::to_string(frame[3]) + "+" +
                             std::to_string(frame[0]) + "+" + std::to_string(frame[1]);
    return std::system(("convert '" + path + "' -crop " + crop + " +repage '" + window_path + "'").c_str()) ==
           0;
}

constexpr std::array<BubbleCase, 6> bubbles{{
    {"todo", ".teroa-todo-panel", "할 일"},
    {"schedule", ".teroa-schedule-panel", "일정"},
    {"memo", ".teroa-memo-panel", "메모"},
    {"resource", ".teroa-resource-panel", "자료"},
    {"alert", ".teroa-alert-panel", "알림"},
    {"agent", ".teroa-agent-panel", "에이전트"},
}};

// "fits" when nothing of the bubble lies outside the window (rows inside a scrolling list aside)
// and no button's text is clipped; otherwise what does not fit.
constexpr const char* fits_script = R"JS((() => {
  const root = document.querySelector("[data-teroa-desktop-widget]");
  if (!root || !root.querySelector(".teroa-panel")) return false;
  const outside = [...root.querySelectorAll("*")].filter((element) => {
    const box = element.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) return false;
    if (element.closest(".teroa-panel-scroll") && !element.classList.contains("teroa-panel-scroll")) return false;
    return box.left < -0.5 || box.top < -0.5 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5;
  });
  const clipped = [...root.querySelectorAll("button, input")].filter((element) => element.scrollWidth > element.clientWidth + 1 && element.tagName === "BUTTON");
  const bad = [...outside, ...clipped];
  return bad.length === 0 ? "fits" : "cut: " + bad.map((element) => element.tagName + "." + element.className).join(", ");
})())JS";

constexpr const char* transparent_script =
    "getComputedStyle(document.documentElement).backgroundColor === 'rgba(0, 0, 0, 0)' && "
    "getComputedStyle(document.body).backgroundColor === 'rgba(0, 0, 0, 0)' && "
    "getComputedStyle(document.querySelector('[data-teroa-desktop-widget]')).backgroundColor === 'rgba(0, 0, "
    "0, 0)' "
    "&& getComputedStyle(document.querySelector('.teroa-bubble-shell')).borderTopLeftRadius !== '0px' && "
    "'clear'";

TEST(WidgetPanelsX11, EachBubbleOpensWithItsPanelAndATodoTypedInReachesTheService) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;

    for (const BubbleCase& item : bubbles) {
        SCOPED_TRACE(item.bubble);
        ASSERT_TRUE(shell.open_widget(item.bubble).ok());
        const std::string label = RealShell::widget_label(item.bubble);
        ASSERT_TRUE(shell.wait_selector(label, item.panel));
        EXPECT_EQ(shell.wait_value(label, "document.querySelector('.teroa-bubble-header h2')?.textContent"),
                  item.title);
        // The sample data has arrived: the loading text is gone.
        EXPECT_FALSE(shell.wait_value(label, "!document.body.textContent.includes('불러오는 중')").empty());
        EXPECT_EQ(shell.wait_value(label, fits_script), "fits");
        EXPECT_EQ(shell.wait_value(label, transparent_script), "clear");
        EXPECT_TRUE(screenshot_window(shell, label, std::string("widget-panel-") + item.bubble));

        if (std::string(item.bubble) == "todo") {
            ASSERT_TRUE(shell.wait_selector(label, ".teroa-todo-input"));
            ASSERT_TRUE(hover_and_click(shell, label, ".teroa-todo-input"));
            // The page has the keyboard, not only a focused field.
            ASSERT_FALSE(shell
                             .wait_value(label,
                                         "document.hasFocus() && "
                                         "document.activeElement?.classList.contains('teroa-todo-input')")
                             .empty());
            ASSERT_TRUE(shell.type("Todo from xdotool"));
            ASSERT_EQ(xdotool({"key", "Return"}), 0);
            bool posted = false;
            pump_until(
                [&] {
                    const std::string log = shell.service().request_log();
                    posted = log.find("\"path\":\"/api/tasks\"") != std::string::npos &&
                             log.find("\"title\":\"Todo from xdotool\"") != std::string::npos;
                    return posted;
                },
                generous_deadline, 200ms);
            EXPECT_TRUE(posted);
            EXPECT_FALSE(
                shell
                    .wait_value(label,
                                "[...document.querySelectorAll('.teroa-widget-row-label')].some((e) => "
                                "e.textContent === 'Todo from xdotool') && "
                                "document.querySelector('.teroa-todo-input').value === ''")
                    .empty());
            EXPECT_TRUE(screenshot_window(shell, label, "widget-panel-todo-added"));
        }
        // One bubble on the screen at a time: the next one opens where this one was.
        if (auto window = shell.app().get_window(label)) (void)window->destroy();
    }
}

TEST(WidgetPanelsX11, TheGhostFormKeepsTheShellsGhostSize) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    ASSERT_TRUE(shell.open_widget("todo").ok());
    const std::string label = RealShell::widget_label("todo");
    ASSERT_TRUE(shell.wait_selector(label, "[data-control='ghost']"));
    EXPECT_FALSE(shell.wait_value(label, "innerWidth === 368 && innerHeight === 404").empty());

    ASSERT_TRUE(hover_and_click(shell, label, "[data-control='ghost']"));
    EXPECT_FALSE(
        shell.wait_value(label, "document.querySelector('[data-mode=GHOST] .teroa-ghost') !== null").empty());
    // The page asked for the size its content measures and was refused: the shell's size stays.
    EXPECT_FALSE(shell.wait_value(label, "innerWidth === 288 && innerHeight === 300").empty());
    EXPECT_EQ(shell.wait_value(label, "document.querySelector('.teroa-ghost-summary')?.textContent"),
              "완료 0 · 남음 2");
    EXPECT_TRUE(screenshot_window(shell, label, "widget-panel-todo-ghost"));
    // The ghost's header still takes the pointer: the click lands in the bubble's window (the
    // fixture's click waits until the X server routes it there).
    EXPECT_TRUE(shell.click(label, "[data-mode=GHOST] .teroa-bubble-header h2"));
}

}  // namespace
}  // namespace teroa::testing

#endif
