// The real widget page in a real widget window: signed in from the session the main window
// stored, it shows the cached summary at once and reports where it catches the pointer, and the
// window's click-through follows: in ghost mode the pointer on the bubble's header reaches the
// page, a click beside it reaches the window below. Needs the built pages (TEROA_WITH_WEB) and GTK.
#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/app_config.h"
#include "config/asset_table.h"
#include "config/linked_web_assets.h"
#include "config/page_policy.h"
#include "real_shell.h"
#include "support/pump_until.h"
#include "support/virtual_display.h"
#include "support/x11_window_at.h"
#include "windows/pointer_poller.h"
#include "windows/widget_state.h"
#include "x11_fixture.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xlib.h>
#undef Status

namespace teroa::app {
namespace {

using namespace std::chrono_literals;
using teroa::testing::pump_until;

constexpr const char* widget_label = "teroa-widget-todo";
// The name the shell gives a bubble's window on the X server.
constexpr const char* widget_window_name = "Teroa widget";

std::string title_at(int x, int y) { return teroa::testing::title_of_window_at(x, y); }

using teroa::testing::xdotool;
using testing::X11AppTest;

std::vector<windows::WidgetInteractiveRect> reported_rects() {
    auto held = windows::widget_pointer_states().lock();
    if (!held.ok()) return {};
    auto found = (*held)->entries.find(widget_label);
    return found == (*held)->entries.end() ? std::vector<windows::WidgetInteractiveRect>{}
                                           : found->second.rects;
}

bool pointer_seen() {
    auto held = windows::widget_pointer_states().lock();
    if (!held.ok()) return false;
    auto found = (*held)->entries.find(widget_label);
    return found != (*held)->entries.end() && found->second.pointer_seen_at.has_value();
}

class WidgetPageX11 : public X11AppTest {
protected:
    void SetUp() override {
        X11AppTest::SetUp();
        Result<EmbeddedAssetTable> table = EmbeddedAssetTable::load(linked_web_asset_bytes());
        ASSERT_TRUE(table.ok()) << table.error();
        assets_ = std::make_unique<EmbeddedAssetTable>(std::move(table).value());
        platform::WindowSpec main = testing::configured_main_window();
        main.url = "/login/";  // signed out, "/app/" would send it there and close the widgets
        main.title = "Teroa main";
        start_app(
            teroa::testing::linked_page_server(
                *assets_, page_content_security_policy(assets_->script_hashes(), service_addresses("", ""))),
            main);
    }

    void open_todo() {
        // As the open command does (a close-all at sign-out leaves the state minimised), in ghost
        // mode: only the bubble's header catches the pointer, the rest of its window not.
        Result<windows::WidgetWindowState> opened = open_widget("todo", windows::mode_ghost);
        ASSERT_TRUE(opened.ok()) << opened.error();
    }

    std::unique_ptr<EmbeddedAssetTable> assets_;
};

TEST_F(WidgetPageX11, ReportsItsRectsAndClickThroughFollowsThem) {
    // The main window signs in: a session in the shared storage and a cached summary in the shell.
    // The token names user-1, so the summary's cache key is "sub:user-1:context".
    ASSERT_TRUE(pump_until(
        [&] {
            run(std::string(kMainWindowLabel),
                R"JS(if (window.__TEROA__ && document.readyState === "complete") {
  localStorage.setItem("teroa-auth-session", JSON.stringify({ accessToken: "h.eyJzdWIiOiJ1c2VyLTEifQ.s",
    refreshToken: "refresh-x11", expiresAt: "2099-01-01T00:00:00Z", refreshTokenExpiresAt: "2099-02-01T00:00:00Z",
    tokenType: "Bearer", clientType: "TAURI" }));
  window.__TEROA__.invoke("store_widget_summary_cache", { input: { cacheKey: "sub:user-1:context", summaryJson: JSON.stringify({
    context: { mode: "PERSONAL", selectedRoomId: null }, bubbles: [],
    tasks: [{ id: "cached-1", title: "Task from the local cache", status: "TODO" }] }) } })
    .then(() => { document.title = "stored"; }, (error) => { document.title = "failed " + error; });
})JS");
            return title(std::string(kMainWindowLabel)) == "stored" ||
                   title(std::string(kMainWindowLabel)).starts_with("failed");
        },
        teroa::testing::generous_deadline, 200ms));
    ASSERT_EQ(title(std::string(kMainWindowLabel)), "stored");

    open_todo();
    std::shared_ptr<platform::Window> todo = app_->get_window(widget_label);
    ASSERT_TRUE(todo);
    ASSERT_TRUE(pump_until([&] { return todo->is_visible().ok() && *todo->is_visible(); }));

    // The bubble with its cached row is on the page; its rectangle reached the shell.
    ASSERT_TRUE(pump_until(
        [&] {
            run(widget_label,
                R"JS(if (document.querySelector(".teroa-ghost-rows .teroa-widget-row-label")) document.title = "Teroa widget page";)JS");
            return title(widget_label) == "Teroa widget page" && !reported_rects().empty();
        },
        teroa::testing::generous_deadline, 200ms));
    const std::vector<windows::WidgetInteractiveRect> rects = reported_rects();
    ASSERT_EQ(rects.size(), 1u);
    const windows::WidgetInteractiveRect bubble = rects.front();

    // Where the bubble's title sits, in the window.
    run(widget_label,
        R"JS(const box = document.querySelector(".teroa-bubble-header h2").getBoundingClientRect();
document.title = "row " + Math.round(box.left + box.width / 2) + " " + Math.round(box.top + box.height / 2);)JS");
    ASSERT_TRUE(pump_until([&] { return title(widget_label).starts_with("row "); }));
    int row_x = 0, row_y = 0;
    ASSERT_EQ(std::sscanf(title(widget_label).c_str(), "row %d %d", &row_x, &row_y), 2);
    run(widget_label, R"JS(document.title = "Teroa widget page";)JS");
    ASSERT_TRUE(pump_until([&] { return title(widget_label) == "Teroa widget page"; }));

    Result<platform::PhysicalPosition> at = todo->outer_position();
    ASSERT_TRUE(at.ok());
    Result<platform::PhysicalSize> size = todo->inner_size();
    ASSERT_TRUE(size.ok());
    // Beside the bubble, inside the window (below it, or right of it once the page has sized the
    // window to the bubble): the click goes to the window below.
    int beside_x = row_x;
    int beside_y = static_cast<int>(std::ceil(bubble.y + bubble.height)) + 20;
    if (beside_y >= static_cast<int>(size->height)) {
        beside_x = static_cast<int>(std::ceil(bubble.x + bubble.width)) + 20;
        beside_y = row_y;
    }
    ASSERT_LT(beside_x, static_cast<int>(size->width)) << "the bubble fills the window";
    ASSERT_LT(beside_y, static_cast<int>(size->height)) << "the bubble fills the window";
    ASSERT_EQ(xdotool({"mousemove", std::to_string(at->x + beside_x), std::to_string(at->y + beside_y)}), 0);
    ASSERT_TRUE(pump_until([&] { return title_at(at->x + beside_x, at->y + beside_y) != widget_window_name; },
                           teroa::testing::generous_deadline, 20ms));

    // On the title: the window takes input, and the page sees the pointer move there. Not a click:
    // a press on the header starts a window move, and when the button is up before the window
    // manager grabs the pointer, the window follows the pointer until the next click.
    ASSERT_EQ(xdotool({"mousemove", std::to_string(at->x + row_x), std::to_string(at->y + row_y)}), 0);
    ASSERT_TRUE(pump_until([&] { return title_at(at->x + row_x, at->y + row_y) == widget_window_name; },
                           teroa::testing::generous_deadline, 20ms));
    int nudge = 0;
    ASSERT_TRUE(pump_until(
        [&] {
            if (pointer_seen()) return true;
            // Another motion, in case the last one came before the window took input.
            const int x = at->x + row_x + (nudge++ % 2);
            (void)xdotool({"mousemove", std::to_string(x), std::to_string(at->y + row_y)});
            return false;
        },
        teroa::testing::generous_deadline, 50ms));

    // A reload of the page (a language change, say) reports the same rectangle again: beside it
    // clicks still pass, and on the title the window takes them.
    run(widget_label, "location.reload();");
    ASSERT_TRUE(pump_until(
        [&] {
            run(widget_label,
                R"JS(if (document.querySelector(".teroa-ghost-rows .teroa-widget-row-label")) document.title = "Teroa widget page reloaded";)JS");
            return title(widget_label) == "Teroa widget page reloaded";
        },
        teroa::testing::generous_deadline, 200ms));
    ASSERT_EQ(xdotool({"mousemove", std::to_string(at->x + beside_x), std::to_string(at->y + beside_y)}), 0);
    ASSERT_TRUE(pump_until([&] { return title_at(at->x + beside_x, at->y + beside_y) != widget_window_name; },
                           teroa::testing::generous_deadline, 20ms));
    ASSERT_EQ(xdotool({"mousemove", std::to_string(at->x + row_x), std::to_string(at->y + row_y)}), 0);
    EXPECT_TRUE(pump_until([&] { return title_at(at->x + row_x, at->y + row_y) == widget_window_name; },
                           teroa::testing::generous_deadline, 20ms))
        << "after the reload the title no longer takes the pointer";
}

}  // namespace
}  // namespace teroa::app

#endif
