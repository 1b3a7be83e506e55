// Placing real widget windows on a desktop of two monitors with the program's own hooks: an
// arrangement, a move of the whole widget to the second monitor and the onboarding overlay, each
// checked against the positions the X server holds. A build without GTK compiles nothing here.
#if __has_include(<gtk/gtk.h>)

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/pump_until.h"
#include "support/virtual_display.h"
#include "support/x11_window_at.h"
#include "windows/widget_state.h"
#include "x11_fixture.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

namespace teroa::app {
namespace {

using namespace std::chrono_literals;
using teroa::testing::pump_until;
using teroa::testing::window_property_items;
using testing::X11AppTest;

// Each widget page paints its bubble as a coloured card named after it, and reports ready.
constexpr const char* widget_page = R"(<!doctype html><title>Teroa widget</title>
<body style="margin:0;background:transparent;font:bold 28px sans-serif">
<div id="card" style="position:absolute;inset:0;border-radius:18px;color:white;padding:16px;box-sizing:border-box"></div>
<script>
const type = new URLSearchParams(location.search).get("bubble") || "?";
const colours = {bar: "#334", todo: "#d33", agent: "#393", chat: "#36c", timer: "#c80", memo: "#939"};
const card = document.getElementById("card");
card.textContent = type;
card.style.background = colours[type] || "#777";
if (type === "bar") { card.style.inset = "auto 220px 4px 220px"; card.style.height = "40px"; card.style.padding = "4px 12px"; }
window.__TEROA__.invoke("app_ready", {});
</script></body>)";

// The paragraph has a solid colour while the body is translucent, so its pixels read back as
// exactly e0a020 whatever lies below. Its box starts at 40,40 and the text is short, so a point
// further right shows plain background.
constexpr const char* onboarding_page = R"(<!doctype html><title>Teroa onboarding</title>
<body style="margin:0;background:rgba(20,20,40,0.85);color:white;font:bold 40px sans-serif">
<p style="margin:40px;padding:20px;background:#e0a020">Onboarding</p></body>)";

// One window as the server reports it: the corner in root coordinates, so on the second monitor x
// starts at 1920, and the size of the client area. A window that is known but not mapped keeps
// viewable false.
struct ServerFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

// Returns an empty string when the property is absent or is not 8-bit text. The length of 256
// counts 32-bit units, so up to 1024 bytes of a role are read.
std::string role_of(Display* display, ::Window window) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string role;
    if (XGetWindowProperty(display, window, XInternAtom(display, "WM_WINDOW_ROLE", False), 0, 256, False,
                           XA_STRING, &actual, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8)
        role.assign(reinterpret_cast<const char*>(data), count);
    // The buffer belongs to Xlib and is released even when its format was not the wanted one.
    if (data != nullptr) XFree(data);
    return role;
}

// The top-level windows of this process by their role (the window label), as the server has them.
std::map<std::string, ServerFrame> server_frames() {
    std::map<std::string, ServerFrame> frames;
    // Each snapshot has a connection of its own, apart from the one GTK uses. If it can't be
    // opened the map is empty, which callers see as windows that are not there yet.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return frames;
    const ::Window root = DefaultRootWindow(display);
    // The window manager maintains this list, so a window appears here once it is managed, not as
    // soon as it is created.
    for (unsigned long client : window_property_items(display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        const auto window = static_cast<::Window>(client);
        const std::vector<unsigned long> owner =
            window_property_items(display, window, "_NET_WM_PID", XA_CARDINAL);
        // Other programs on the same display have windows in the list too. One without a process
        // id can't be told apart from those, so it is skipped as well.
        if (owner.empty() || owner[0] != static_cast<unsigned long>(getpid())) continue;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0) continue;
        ServerFrame frame;
        ::Window child = 0;
        // The attributes give x and y relative to the parent, which may be a frame of the window
        // manager. Translating the window's own 0,0 to the root gives the desktop position
        // instead.
        XTranslateCoordinates(display, window, root, 0, 0, &frame.x, &frame.y, &child);
        frame.width = attributes.width;
        frame.height = attributes.height;
        frame.viewable = attributes.map_state == IsViewable;
        // The role is the key, so of two windows with the same role the later one in the list is
        // kept.
        frames[role_of(display, window)] = frame;
    }
    XCloseDisplay(display);
    return frames;
}

// Reads the root window, so the result is what is visible at that point, including a window that
// covers the expected one. A failed read gives 0, the same as black, so black can't serve as an
// expected colour.
unsigned long screen_pixel(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    // The mask keeps the 24 colour bits, so that the value compares with a plain RRGGBB number.
    unsigned long pixel = image != nullptr ? XGetPixel(image, 0, 0) & 0xffffff : 0;
    if (image != nullptr) XDestroyImage(image);
    XCloseDisplay(display);
    return pixel;
}

// Whether the window's page shows its colour on the screen at one of a few points inside it (other
// windows may cover some of them).
bool shows_colour(const ServerFrame& frame, unsigned long colour, int inset_bottom = 20) {
    // The points stay at least 20 px from the edges of a card, beyond its 18 px rounded corners,
    // and those at y 60 lie below the single line of text. One match is enough.
    const int points[][2] = {{frame.width / 2, frame.height / 2},
                             {40, 60},
                             {frame.width - 20, 60},
                             {frame.width / 2, frame.height - inset_bottom},
                             {40, frame.height - inset_bottom}};
    for (const auto& point : points)
        if (screen_pixel(frame.x + point[0], frame.y + point[1]) == colour) return true;
    return false;
}

class WidgetPlacementX11 : public X11AppTest {
protected:
    void start_app() {
        // The helper has the same name as the fixture's method and hides it, so the call has to
        // name the base class.
        X11AppTest::start_app([](std::string_view path) {
            // The onboarding path also begins with /desktop-widget/, so it must be tested before
            // the general prefix or the overlay would get the widget page.
            if (path.starts_with("/desktop-widget/onboarding"))
                return testing::html_response(onboarding_page);
            if (path.starts_with("/desktop-widget/")) return testing::html_response(widget_page);
            return testing::html_response(
                "<!doctype html><title>Teroa</title><body style='background:#ddd'>");
        });
    }

    void open(const std::string& type) {
        Result<windows::WidgetWindowState> opened = open_widget(type);
        // A failed assertion here leaves only this helper, and the test goes on to wait for the
        // window.
        ASSERT_TRUE(opened.ok()) << opened.error();
    }

    // Waits until the server shows each label's window with its top-left corner at the point.
    ::testing::AssertionResult placed_at(const std::map<std::string, std::pair<int, int>>& wanted) {
        // Kept outside the lambda so that a failure describes the last snapshot that was polled.
        std::map<std::string, ServerFrame> last;
        const auto matches = [&] {
            last = server_frames();
            for (const auto& [label, point] : wanted) {
                auto found = last.find(label);
                if (found == last.end() || !found->second.viewable || found->second.x != point.first ||
                    found->second.y != point.second)
                    return false;
            }
            return true;
        };
        if (pump_until(matches, teroa::testing::generous_deadline, 20ms))
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure();
        // Lists each wanted label, also those in place, so that one message shows the whole
        // arrangement.
        for (const auto& [label, point] : wanted) {
            auto found = last.find(label);
            failure << label << " wanted " << point.first << "," << point.second << " is ";
            if (found == last.end())
                failure << "missing; ";
            else
                failure << found->second.x << "," << found->second.y
                        << (found->second.viewable ? "; " : " unmapped; ");
        }
        return failure;
    }

    // Waits until every window's page is painted where the server has the window.
    ::testing::AssertionResult painted(const std::map<std::string, unsigned long>& colours) {
        std::string missing;
        const auto all = [&] {
            const auto frames = server_frames();
            for (const auto& [label, colour] : colours) {
                auto found = frames.find(label);
                // The bar's card is a strip 40 px high that ends 4 px above the bottom edge. A
                // point 24 px up is in its middle, and at half the width it is clear of the 220 px
                // margins.
                const bool bar = label == "teroa-widget-bar";
                if (found == frames.end() || !shows_colour(found->second, colour, bar ? 24 : 20)) {
                    missing = label;
                    return false;
                }
            }
            return true;
        };
        if (pump_until(all, teroa::testing::generous_deadline, 50ms)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << missing << " is not painted";
    }

    // scripts/screenshot-widget asks for pictures of the desktop along the way.
    void screenshot(const char* name) {
        // Without the variable nothing is captured and the test needs no import program.
        const char* dir = std::getenv("TEROA_SCREENSHOT_DIR");
        if (dir == nullptr) return;
        const std::string path = (std::filesystem::path(dir) / name).string();
        EXPECT_EQ(teroa::testing::run_program({"import", "-window", "root", path}), 0);
    }
};

TEST_F(WidgetPlacementX11, ArrangeMoveToTheSecondMonitorAndTheOverlay) {
    ASSERT_EQ(teroa::testing::shared_display().monitors(), 2) << "needs Xorg with the dummy driver";
    start_app();
    // An assertion that fails inside start_app does not end the test, so the pointer is checked
    // before its first use.
    ASSERT_TRUE(app_);
    const std::vector<std::string> bubbles = {"todo", "agent", "chat"};
    open("bar");
    for (const std::string& type : bubbles)
        open(type);
    // A widget window is shown once its page has reported ready, so this waits for four loaded
    // pages before anything is arranged.
    ASSERT_TRUE(pump_until([&] {
        const auto frames = server_frames();
        for (const char* label :
             {"teroa-widget-bar", "teroa-widget-todo", "teroa-widget-agent", "teroa-widget-chat"})
            if (!frames.contains(label) || !frames.at(label).viewable) return false;
        return true;
    }));
    // The page's short CSS colours written out: #d33 becomes dd3333 and #334 becomes 333344.
    const std::map<std::string, unsigned long> colours = {{"teroa-widget-bar", 0x333344},
                                                          {"teroa-widget-todo", 0xdd3333},
                                                          {"teroa-widget-agent", 0x339933},
                                                          {"teroa-widget-chat", 0x3366cc}};
    EXPECT_TRUE(painted(colours));
    screenshot("widget-before-arrange.png");

    // Rows on the 1920 x 1080 primary, as the row layout lays 368, 376 and 380 px wide windows.
    platform::CallOutcome rows =
        call("arrange_widget_windows", json::Object{{"input", json::Object{{"layout", "row"}}}});
    ASSERT_TRUE(rows.ok) << rows.body;
    // Each x is the previous one plus that window's width and a gap of 24: 24 + 368 + 24 = 416,
    // then 416 + 376 + 24 = 816.
    EXPECT_TRUE(placed_at({{"teroa-widget-todo", {24, 24}},
                           {"teroa-widget-agent", {416, 24}},
                           {"teroa-widget-chat", {816, 24}}}));

    // A cascade: four stacks fit, each 72 px lower and one column further left.
    platform::CallOutcome cascade =
        call("arrange_widget_windows", json::Object{{"input", json::Object{{"layout", "cascade"}}}});
    ASSERT_TRUE(cascade.ok) << cascade.body;
    // The numbers fit windows set 24 px from the right edge and then moved left by 404 px a step:
    // 1920 - 24 - 368 = 1528, 1920 - 24 - 376 - 404 = 1116 and 1920 - 24 - 380 - 808 = 708.
    EXPECT_TRUE(placed_at({{"teroa-widget-todo", {1528, 24}},
                           {"teroa-widget-agent", {1116, 96}},
                           {"teroa-widget-chat", {708, 168}}}));
    // Taken once the cascade has settled; the bar's x in it later proves that the move brought the
    // bar over.
    const std::map<std::string, ServerFrame> before_move = server_frames();
    EXPECT_TRUE(painted(colours));
    screenshot("widget-after-arrange.png");

    // The whole widget to the 1280 x 1024 monitor at x 1920: bubbles keep their offsets as far as
    // they fit, the bar (never placed) takes its default place there.
    platform::CallOutcome moved = call("move_widget_windows_to_monitor",
                                       json::Object{{"input", json::Object{{"monitorId", "DUMMY1"}}}});
    ASSERT_TRUE(moved.ok) << moved.body;
    // An offset is cut to the monitor's width less the window's: 1528 becomes 1280 - 368 = 912 and
    // 1116 becomes 1280 - 376 = 904. Chat keeps 708, as 708 + 380 is within 1280.
    EXPECT_TRUE(placed_at({{"teroa-widget-todo", {1920 + 912, 24}},
                           {"teroa-widget-agent", {1920 + 904, 96}},
                           {"teroa-widget-chat", {1920 + 708, 168}}}));
    const auto on_second = [] {
        for (const auto& [label, frame] : server_frames())
            if (label.starts_with("teroa-widget-") && (frame.x < 1920 || frame.x + frame.width > 3200 ||
                                                       frame.y < 0 || frame.y + frame.height > 1024))
                return false;
        return true;
    };
    // This covers the bar, for which no exact point is given: its whole frame must lie within x
    // 1920 to 3200 and y 0 to 1024.
    EXPECT_TRUE(pump_until(on_second, teroa::testing::generous_deadline, 20ms));
    EXPECT_LT(before_move.at("teroa-widget-bar").x, 1920);
    EXPECT_TRUE(painted(colours));
    screenshot("widget-on-second-monitor.png");

    // The overlay: 760 x 720, centred on the preferred monitor (now the second), then closed.
    platform::CallOutcome overlay = call("open_onboarding_overlay");
    ASSERT_TRUE(overlay.ok) << overlay.body;
    std::map<std::string, ServerFrame> frames;
    ASSERT_TRUE(pump_until(
        [&] {
            frames = server_frames();
            return frames.contains("onboarding-overlay") && frames.at("onboarding-overlay").viewable;
        },
        teroa::testing::generous_deadline, 20ms));
    // Centred: (1280 - 760) / 2 = 260 and (1024 - 720) / 2 = 152.
    EXPECT_TRUE(placed_at({{"onboarding-overlay", {1920 + 260, 152}}}));
    frames = server_frames();
    EXPECT_EQ(frames.at("onboarding-overlay").width, 760);
    EXPECT_EQ(frames.at("onboarding-overlay").height, 720);
    const int overlay_x = frames.at("onboarding-overlay").x, overlay_y = frames.at("onboarding-overlay").y;
    // A point on the page's coloured paragraph, to the right of its text. The window can be mapped
    // before the page has painted, hence the wait.
    EXPECT_TRUE(pump_until([&] { return screen_pixel(overlay_x + 450, overlay_y + 60) == 0xe0a020; },
                           teroa::testing::generous_deadline, 50ms));
    screenshot("onboarding-overlay.png");
    platform::CallOutcome closed = call("close_onboarding_overlay");
    ASSERT_TRUE(closed.ok) << closed.body;
    // Both sides have to let go of the window: the app's own list and, possibly a little later,
    // the server's.
    EXPECT_TRUE(pump_until([&] {
        return !app_->get_window("onboarding-overlay") && !server_frames().contains("onboarding-overlay");
    }));
}

}  // namespace
}  // namespace teroa::app

#endif
