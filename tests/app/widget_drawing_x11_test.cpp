// A transparent widget window shows only its page's current frame: a patch that the bar page moves
// ten times is on the screen once, where the page last put it, and everywhere else that the page
// leaves empty the window below shows through unchanged. Screenshots go to build/screenshots.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/pump_until.h"

namespace teroa::testing {
namespace {

using namespace std::chrono_literals;

// The colour of one pixel of a picture, "r,g,b".
std::string pixel(const std::string& picture, int x, int y) {
    const std::string command = "convert '" + picture + "' -crop 1x1+" + std::to_string(x) + "+" +
                                std::to_string(y) + " -depth 8 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return "";
    std::array<char, 64> buffer{};
    std::string text;
    while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) text += buffer.data();
    return text;
}

TEST(WidgetDrawingX11, TheBarShowsOnlyItsCurrentFrameOverWhatIsBelow) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    const std::string bar = RealShell::widget_label("bar");
    ASSERT_TRUE(shell.open_widget("bar").ok());
    ASSERT_TRUE(shell.wait_mounted(bar));

    // Below the bar: the main window, one plain green over all of it. The window manager moves it
    // a while after it is asked to.
    const std::vector<int> frame = shell.window_frame(bar);
    ASSERT_EQ(frame.size(), 4u);
    std::shared_ptr<platform::Window> main = shell.app().get_window("main");
    ASSERT_TRUE(main->set_position(platform::PhysicalPosition{std::max(0, frame[0] - 100), std::max(0, frame[1] - 300)}).ok());
    // The spots where the page puts the patch, on the screen, and whether the main window's page
    // lies below all of them.
    std::vector<int> origin;
    const auto spot = [&](int move) { return std::pair{origin[0] + move * 20 + 8, origin[1] + 4 + 8}; };
    const auto main_below = [&] {
        origin = shell.content_origin(bar);
        const std::vector<int> page = shell.content_origin("main"), outer = shell.window_frame("main");
        if (origin.size() != 2 || page.size() != 2 || outer.size() != 4) return false;
        const auto [first_x, y] = spot(0);
        const int last_x = spot(9).first;
        return page[0] <= first_x && page[1] <= y && outer[0] + outer[2] > last_x + 20 && outer[1] + outer[3] > y + 20;
    };
    const std::shared_ptr<platform::Window> bar_window = shell.app().get_window(bar);
    const auto geometry = [&] {
        const std::vector<int> page = shell.content_origin("main"), bar_now = shell.window_frame(bar);
        std::string text = "main window's page at";
        for (int value : page) text += " " + std::to_string(value);
        text += ", bar at";
        for (int value : bar_now) text += " " + std::to_string(value);
        const std::shared_ptr<platform::Window> now = shell.app().get_window(bar);
        const Result<bool> shown = now ? now->is_visible() : Result<bool>(false);
        text += now == bar_window ? ", the same bar window" : ", another bar window";
        text += shown.ok() && *shown ? ", shown" : ", not shown";
        return text;
    };
    ASSERT_TRUE(pump_until(main_below)) << geometry();
    shell.run("main", R"JS((() => {
  const cover = document.createElement("div");
  cover.id = "green-cover";
  cover.style.cssText = "position:fixed;inset:0;background:rgb(0,128,0);z-index:2147483647";
  document.body.append(cover);
})())JS");
    ASSERT_TRUE(shell.wait_selector("main", "#green-cover"));

    // The bar's own content gives way to one red patch that moves ten times, a frame each.
    shell.run(bar, R"JS((() => {
  const style = document.createElement("style");
  style.textContent = "body > *:not(#patch) { visibility: hidden !important; } html, body { background: transparent !important; }";
  document.head.append(style);
  const patch = document.createElement("div");
  patch.id = "patch";
  patch.style.cssText = "position:fixed;top:4px;left:0;width:16px;height:16px;background:rgb(255,0,0);z-index:2147483647";
  document.body.append(patch);
  window.__moves = 0;
  const step = () => {
    patch.style.left = (window.__moves * 20) + "px";
    window.__moves++;
    if (window.__moves < 10) requestAnimationFrame(() => requestAnimationFrame(step));
  };
  step();
})())JS");
    ASSERT_FALSE(shell.wait_value(bar, "window.__moves === 10").empty())
        << shell.wait_value(bar, "JSON.stringify({ moves: window.__moves ?? null, visibility: document.visibilityState, url: location.href })")
        << "; " << geometry();
    // The page's last frame reaches the screen some frames after the page drew it, later still on a
    // loaded machine: the picture is the first one that shows the patch where the page last put it.
    std::string picture;
    EXPECT_TRUE(pump_until(
        [&] {
            picture = shell.screenshot("widget-bar-frames.png");
            if (picture.empty() || !main_below()) return false;
            const auto [x, y] = spot(9);
            return pixel(picture, x, y) == "255,0,0";
        },
        generous_deadline, 250ms))
        << "the patch's last place never showed it; " << geometry();
    ASSERT_FALSE(picture.empty());
    ASSERT_EQ(origin.size(), 2u);
    for (int move = 0; move < 10; ++move) {
        const auto [x, y] = spot(move);
        EXPECT_EQ(pixel(picture, x, y), move == 9 ? "255,0,0" : "0,128,0") << "where the patch was at move " << move << "; " << geometry();
    }
}

}  // namespace
}  // namespace teroa::testing

#endif
