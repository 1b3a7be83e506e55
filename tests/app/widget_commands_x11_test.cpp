// The widget commands on the GTK backend against a real X server with a window manager: the
// registered global shortcut toggles the widget (also with NumLock on), an always-on-top widget
// stays above a newly activated normal window in the server's stacking order, and a widget window
// asks for no taskbar or pager entry. A build without GTK compiles nothing here.
#if __has_include(<gtk/gtk.h>)

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "support/pump_until.h"
#include "support/virtual_display.h"
#include "windows/authenticated_surfaces.h"
#include "windows/widget_close.h"
#include "windows/widget_open.h"
#include "windows/widget_settings.h"
#include "windows/widget_state.h"
#include "x11_fixture.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

// Inputs name only the fields a case sets; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace teroa::app {
namespace {

using teroa::testing::pump_until;

using teroa::testing::xdotool;
using testing::X11AppTest;

// What the server and the window manager say about the client windows.
class ServerView {
public:
    ServerView() : display_(XOpenDisplay(nullptr)) {}
    ~ServerView() {
        if (display_) XCloseDisplay(display_);
    }
    ServerView(const ServerView&) = delete;
    ServerView& operator=(const ServerView&) = delete;

    // Client windows bottom to top, as the window manager stacks them.
    std::vector<::Window> stacking() {
        return window_list(DefaultRootWindow(display_), "_NET_CLIENT_LIST_STACKING");
    }

    std::string title(::Window window) {
        char* name = nullptr;
        std::string out;
        if (XFetchName(display_, window, &name) && name != nullptr) {
            out = name;
            XFree(name);
        }
        return out;
    }
    // The first client window with the title; 0 when there is none.
    ::Window find(const std::string& wanted) {
        for (::Window w : stacking())
            if (title(w) == wanted) return w;
        return 0;
    }
    // Position in the stacking order; -1 when not listed.
    int stack_index(::Window window) {
        const std::vector<::Window> order = stacking();
        auto found = std::find(order.begin(), order.end(), window);
        return found == order.end() ? -1 : static_cast<int>(found - order.begin());
    }
    // The server's modifier and lock state, as a key event would carry it.
    unsigned modifiers() {
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!display_) return 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return mask;
    }
    ::Window active() {
        std::vector<::Window> one = window_list(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
        return one.empty() ? 0 : one[0];
    }
    std::vector<std::string> wm_state(::Window window) {
        std::vector<std::string> names;
        for (unsigned long atom : property(window, "_NET_WM_STATE", XA_ATOM)) {
            char* name = XGetAtomName(display_, static_cast<Atom>(atom));
            if (name) {
                names.emplace_back(name);
                XFree(name);
            }
        }
        return names;
    }

private:
    std::vector<::Window> window_list(::Window window, const char* name) {
        std::vector<::Window> out;
        for (unsigned long id : property(window, name, XA_WINDOW))
            out.push_back(static_cast<::Window>(id));
        return out;
    }
    std::vector<unsigned long> property(::Window window, const char* name, Atom type) {
        std::vector<unsigned long> out;
        if (!display_) return out;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False, type,
                               &actual, &format, &count, &after, &data) == Success &&
            data != nullptr) {
            if (format == 32) {
                const auto* values = reinterpret_cast<const unsigned long*>(data);
                out.assign(values, values + count);
            }
            XFree(data);
        }
        return out;
    }
    Display* display_;
};

// A widget page that reports ready at load, so that its window is shown.
constexpr const char* widget_page = R"(<!doctype html><title>Teroa widget</title>
<body style="margin:0;background:transparent"><div style="width:100px;height:60px;background:red"></div>
<script>window.__TEROA__.invoke("app_ready", {});</script></body>)";

class WidgetCommandsX11 : public X11AppTest {
protected:
    void SetUp() override {
        X11AppTest::SetUp();
        if (auto held = windows::registered_widget_shortcut().lock(); held.ok()) (*held)->reset();
        start_app();
    }
    void TearDown() override {
        if (app_) {
            if (auto held = windows::registered_widget_shortcut().lock(); held.ok() && **held)
                (void)app_->shortcuts().unregister_shortcut(***held);
        }
        X11AppTest::TearDown();
        if (auto held = windows::registered_widget_shortcut().lock(); held.ok()) (*held)->reset();
    }

    void start_app() {
        X11AppTest::start_app([](std::string_view path) {
            return testing::html_response(
                path.starts_with("/desktop-widget/") ? widget_page : "<!doctype html><title>Teroa</title>");
        });
        ASSERT_TRUE(app_);
        store_ = app_->states().get<windows::SharedWidgetWindowStore>();
        monitors_ = app_->states().get<windows::SharedMonitorPreferenceStore>();
        flag_ = app_->states().get<windows::AuthenticatedSurfacesFlag>();
        ASSERT_TRUE(windows::set_authenticated_surfaces_enabled(*flag_, {true}).ok());
    }

    bool todo_shown() {
        std::shared_ptr<platform::Window> todo = app_->get_window("teroa-widget-todo");
        if (!todo) return false;
        Result<bool> visible = todo->is_visible();
        return visible.ok() && *visible;
    }

    std::shared_ptr<windows::SharedWidgetWindowStore> store_;
    std::shared_ptr<windows::SharedMonitorPreferenceStore> monitors_;
    std::shared_ptr<windows::AuthenticatedSurfacesFlag> flag_;
};

TEST_F(WidgetCommandsX11, RegisteredShortcutTogglesTheWidgetWithAndWithoutNumLock) {
    ASSERT_TRUE(app_);
    auto registered = windows::register_widget_shortcut(*app_, *store_, {"CommandOrControl+Shift+B"});
    ASSERT_TRUE(registered.ok()) << registered.error();
    EXPECT_EQ(registered->active_bubble, "todo");

    ASSERT_EQ(xdotool({"key", "ctrl+shift+b"}), 0);
    ASSERT_TRUE(pump_until([&] { return todo_shown(); }));

    ServerView server;
    ASSERT_EQ(xdotool({"key", "Num_Lock"}), 0);
    const bool num_lock_on = pump_until([&] { return (server.modifiers() & Mod2Mask) != 0; });
    if (!num_lock_on) (void)xdotool({"key", "Num_Lock"});
    ASSERT_TRUE(num_lock_on) << "NumLock did not lock Mod2 on this server";
    ASSERT_EQ(xdotool({"key", "ctrl+shift+b"}), 0);
    ASSERT_TRUE(pump_until([&] { return app_->get_window("teroa-widget-todo") == nullptr; }));
    EXPECT_FALSE((*store_->lock())->states.at("todo").window_visible);

    ASSERT_EQ(xdotool({"key", "ctrl+shift+b"}), 0);
    const bool shown_again = pump_until([&] { return todo_shown(); });
    ASSERT_EQ(xdotool({"key", "Num_Lock"}), 0);
    EXPECT_TRUE(pump_until([&] { return (server.modifiers() & Mod2Mask) == 0; }));
    EXPECT_TRUE(shown_again);
}

TEST_F(WidgetCommandsX11, AlwaysOnTopKeepsTheWidgetAboveANewlyActivatedWindowAndNoTaskbarEntry) {
    ASSERT_TRUE(app_);
    auto opened =
        windows::open_widget_window(*app_, *monitors_, *store_, *flag_,
                                    windows::WidgetWindowOpenInput{.bubble_type = std::string("todo")});
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_TRUE(pump_until([&] { return todo_shown(); }));
    ServerView server;
    ::Window widget = 0;
    ASSERT_TRUE(pump_until([&] { return (widget = server.find("Teroa widget")) != 0; }));
    ASSERT_TRUE(pump_until([&] {
        const std::vector<std::string> state = server.wm_state(widget);
        return std::count(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR") == 1 &&
               std::count(state.begin(), state.end(), "_NET_WM_STATE_SKIP_PAGER") == 1;
    })) << "the widget window asks for no taskbar or pager entry";
    const ::Window main = server.find(std::string(kProductName));
    ASSERT_NE(main, 0u);
    const std::vector<std::string> main_state = server.wm_state(main);
    EXPECT_EQ(std::count(main_state.begin(), main_state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), 0);

    platform::WindowSpec spec;
    spec.label = "probe";
    spec.title = "Probe window";
    spec.url = "/probe";
    spec.width = 1900;
    spec.height = 1000;
    spec.visible = true;
    ASSERT_TRUE(app_->create_window(spec).ok());
    ::Window probe = 0;
    ASSERT_TRUE(pump_until([&] { return (probe = server.find("Probe window")) != 0; }));
    const auto activate_probe = [&] {
        return xdotool({"windowactivate", "--sync", std::to_string(probe)}) == 0 &&
               pump_until([&] { return server.active() == probe; });
    };

    // Not on top: the activated window goes above the widget, so the order can tell.
    ASSERT_TRUE(activate_probe());
    ASSERT_TRUE(pump_until([&] { return server.stack_index(probe) > server.stack_index(widget); }));

    auto on_top = windows::set_widget_always_on_top(*app_, *monitors_, *store_,
                                                    {.bubble_type = std::string("todo"), .enabled = true});
    ASSERT_TRUE(on_top.ok()) << on_top.error();
    ASSERT_TRUE(pump_until([&] {
        const std::vector<std::string> state = server.wm_state(widget);
        return std::count(state.begin(), state.end(), "_NET_WM_STATE_ABOVE") == 1;
    }));
    // Activated once more (the window manager raises before it reports the activation), the
    // normal window still stays below the widget.
    ASSERT_TRUE(activate_probe());
    EXPECT_GT(server.stack_index(widget), server.stack_index(probe));
}

}  // namespace
}  // namespace teroa::app

#endif
