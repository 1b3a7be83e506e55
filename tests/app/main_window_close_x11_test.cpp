// Closing the main window on a real desktop, with and without a tray to hide it in. The program's
// own hooks and setup steps run on the GTK backend; a build without GTK compiles nothing here.
#if __has_include(<gtk/gtk.h>)

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/assembly.h"
#include "app/setup.h"
#include "app/tray.h"
#include "platform/gtk/gtk_app.h"
#include "support/pump_until.h"
#include "support/status_notifier_watcher.h"
#include "support/virtual_display.h"
#include "x11_fixture.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

extern char** environ;

namespace teroa::app {
namespace {

using namespace std::chrono_literals;
using teroa::testing::pump_until;

constexpr const char* main_title = "Teroa close test";
constexpr unsigned long page_colour = 0x2050a0;

platform::gtk::PageResponse serve_page(std::string_view) {
    static const std::string page = R"HTML(<!doctype html><html><head><title>main</title>
<style>html,body{margin:0;height:100%;background:#2050a0}</style></head><body></body></html>)HTML";
    platform::gtk::PageResponse response;
    response.content_type = "text/html";
    response.body.assign(page.begin(), page.end());
    return response;
}

// What a task bar and a window manager see of the desktop, through a connection of their own.
class Desktop {
public:
    Desktop() : display_(XOpenDisplay(nullptr)) {}
    ~Desktop() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool open() const { return display_ != nullptr; }

    // The managed window with this title, as a task bar lists it; 0 when none is listed.
    ::Window client(const std::string& title) {
        std::vector<::Window> clients = windows_of(DefaultRootWindow(display_), "_NET_CLIENT_LIST");
        for (::Window window : clients)
            if (name_of(window) == title) return window;
        return 0;
    }

    // WM_STATE: 1 normal, 3 iconic; -1 when the window has none (withdrawn).
    long wm_state(::Window window) {
        Atom state = XInternAtom(display_, "WM_STATE", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long value = -1;
        if (XGetWindowProperty(display_, window, state, 0, 2, False, state, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && count >= 1 && format == 32)
            value = reinterpret_cast<long*>(data)[0];
        if (data != nullptr) XFree(data);
        return value;
    }

    // The close button as a task bar or pager presses it: the window manager asks the window.
    void request_close(::Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2;  // from a pager
        XSendEvent(display_, DefaultRootWindow(display_), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display_);
    }

    unsigned long pixel(int x, int y) {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
        unsigned long value = image != nullptr ? XGetPixel(image, 0, 0) & 0xffffff : 0;
        if (image != nullptr) XDestroyImage(image);
        return value;
    }

    // The middle of a window on the screen.
    std::pair<int, int> centre(::Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), attributes.width / 2,
                              attributes.height / 2, &x, &y, &child);
        return {x, y};
    }

private:
    std::vector<::Window> windows_of(::Window window, const char* property) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<::Window> found;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1024, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            auto* windows = reinterpret_cast<::Window*>(data);
            found.assign(windows, windows + count);
        }
        if (data != nullptr) XFree(data);
        return found;
    }

    std::string name_of(::Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string name;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 256, False,
                               XInternAtom(display_, "UTF8_STRING", False), &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr)
            name.assign(reinterpret_cast<char*>(data), count);
        if (data != nullptr) XFree(data);
        return name;
    }

    Display* display_;
};

// A program of the desktop (a tray manager), ended by the test.
class Helper {
public:
    explicit Helper(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Helper() { stop(); }
    bool started() const { return pid_ > 0; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

class MainWindowClose : public testing::X11AppTest {
protected:
    void SetUp() override {
        X11AppTest::SetUp();
        // The desktop's own connection, to the display the fixture has just chosen.
        desktop_.emplace();
        ASSERT_TRUE(desktop_->open());
    }

    void TearDown() override {
        X11AppTest::TearDown();
        desktop_.reset();
    }

    // The program's hooks and setup steps over the GTK backend, up to Ready.
    void start() {
        platform::WindowSpec spec;
        spec.label = "main";
        spec.url = "/app/";
        spec.title = main_title;
        spec.width = 800;
        spec.height = 500;
        // The tray icon is a copy of the window icon: orange, so that a picture shows where it is.
        std::vector<std::uint8_t> orange;
        for (int i = 0; i < 16 * 16; ++i)
            orange.insert(orange.end(), {0xff, 0x80, 0x00, 0xff});
        start_app(serve_page, spec, {.app_id = "app.teroa.test", .window_icon = platform::Icon{orange, 16, 16}});
        if (HasFatalFailure()) return;
        ASSERT_TRUE(pump_until([&] { return shown_on_screen(); })) << "the main window never showed its page";
    }

    ::Window main_client() { return desktop_->client(main_title); }

    // Listed, in the normal state, and its page on the screen.
    bool shown_on_screen() {
        ::Window window = main_client();
        if (window == 0 || desktop_->wm_state(window) != 1) return false;
        auto [x, y] = desktop_->centre(window);
        return desktop_->pixel(x, y) == page_colour;
    }

    // Still in the task list, only iconified.
    bool iconified() {
        ::Window window = main_client();
        return window != 0 && desktop_->wm_state(window) == 3 && *app_->get_window("main")->is_minimized();
    }

    // Gone from the task list and from the screen; the window itself lives on.
    bool hidden() {
        std::shared_ptr<platform::Window> main = app_->get_window("main");
        return main != nullptr && main_client() == 0 && !*main->is_visible();
    }

    void close_main() {
        ::Window window = main_client();
        ASSERT_NE(window, 0u);
        desktop_->request_close(window);
    }

    void screenshot(const std::string& name) {
        const char* dir = std::getenv("TEROA_SCREENSHOT_DIR");
        if (dir == nullptr) return;
        EXPECT_EQ(teroa::testing::run_program({"import", "-window", "root", std::string(dir) + "/" + name}),
                  0);
    }

    std::optional<Desktop> desktop_;
};

TEST_F(MainWindowClose, WithNoTrayIconShownTheCloseButtonIconifiesAndTheTaskListBringsItBack) {
    start();
    ASSERT_FALSE(tray_icon_shown(*app_));
    close_main();
    ASSERT_TRUE(pump_until([&] { return iconified(); }));
    EXPECT_TRUE(*app_->get_window("main")->is_visible());
    screenshot("close-without-tray-iconified.png");

    // As a task bar entry does it: the window manager is asked to activate the window.
    ASSERT_EQ(teroa::testing::run_program({"xdotool", "windowactivate", std::to_string(main_client())}), 0);
    ASSERT_TRUE(pump_until([&] { return shown_on_screen(); }));
    EXPECT_FALSE(*app_->get_window("main")->is_minimized());
    screenshot("close-without-tray-back.png");
}

TEST_F(MainWindowClose, AStatusNotifierPanelTakesTheIconSoCloseHidesUntilThePanelGoes) {
    Result<std::unique_ptr<teroa::testing::SessionBus>> bus = teroa::testing::SessionBus::start();
    ASSERT_TRUE(bus.ok()) << bus.error();
    auto watcher = std::make_unique<teroa::testing::StatusNotifierWatcher>((*bus)->address());
    ASSERT_TRUE(watcher->owns_name());
    start();
    ASSERT_TRUE(tray_icon_shown(*app_));
    close_main();
    ASSERT_TRUE(pump_until([&] { return hidden(); }));
    EXPECT_FALSE(*app_->get_window("main")->is_minimized());
    screenshot("close-with-status-notifier-hidden.png");

    // The panel goes: the icon with it, and the next close keeps the window in the task list.
    handle_tray_menu_event(*app_, tray_show_item);
    ASSERT_TRUE(pump_until([&] { return shown_on_screen(); }));
    watcher.reset();
    ASSERT_TRUE(pump_until([&] { return !tray_icon_shown(*app_); }));
    close_main();
    ASSERT_TRUE(pump_until([&] { return iconified(); }));

    // A panel that comes back is given the icon again, and closing hides once more.
    watcher = std::make_unique<teroa::testing::StatusNotifierWatcher>((*bus)->address());
    ASSERT_TRUE(watcher->owns_name());
    ASSERT_TRUE(pump_until([&] { return tray_icon_shown(*app_) && watcher->registrations() == 1; }));
    handle_tray_menu_event(*app_, tray_show_item);
    ASSERT_TRUE(pump_until([&] { return shown_on_screen(); }));
    close_main();
    ASSERT_TRUE(pump_until([&] { return hidden(); }));
}

TEST_F(MainWindowClose, AnXEmbedTrayThatEmbedsTheIconMakesCloseHideUntilItQuits) {
    start();
    ASSERT_FALSE(tray_icon_shown(*app_));
    // A system tray that starts after the program still takes its icon.
    Helper tray({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "64",
                 "--height", "32", "--transparent", "false", "--tint", "0x303030", "--SetDockType", "true"});
    ASSERT_TRUE(tray.started());
    ASSERT_TRUE(pump_until([&] { return tray_icon_shown(*app_); }));
    close_main();
    ASSERT_TRUE(pump_until([&] { return hidden(); }));
    screenshot("close-with-xembed-tray-hidden.png");

    handle_tray_menu_event(*app_, tray_show_item);
    ASSERT_TRUE(pump_until([&] { return shown_on_screen(); }));
    tray.stop();
    ASSERT_TRUE(pump_until([&] { return !tray_icon_shown(*app_); }));
    close_main();
    ASSERT_TRUE(pump_until([&] { return iconified(); }));
}

}  // namespace
}  // namespace teroa::app

#endif  // __has_include(<gtk/gtk.h>)
