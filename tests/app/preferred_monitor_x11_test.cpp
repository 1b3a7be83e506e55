// The preferred monitor on a real desktop of two monitors: the program's own hooks on the GTK
// backend in this process, then the real program started afresh over the same folders. A build
// without GTK compiles nothing here.
#if __has_include(<gtk/gtk.h>)

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/pump_until.h"
#include "support/virtual_display.h"
#include "support/x11_window_at.h"
#include "x11_fixture.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

extern char** environ;

namespace teroa::app {
namespace {

using namespace std::chrono_literals;
using teroa::testing::pump_until;
using teroa::testing::window_property_items;
using testing::X11AppTest;

std::filesystem::path program_path() {
    if (const char* given = std::getenv("TEROA_EXECUTABLE")) return given;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "src" /
           "app" / "teroa";
}

struct Frame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The frame (the window with the window manager's decorations) of the visible 1280 x 820 window
// of process `pid`, as the X server has it; none while there is no such window.
std::optional<Frame> main_window_frame(pid_t pid) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    const Window root = DefaultRootWindow(display);
    std::optional<Frame> found;
    for (unsigned long client : window_property_items(display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        const Window window = static_cast<Window>(client);
        const std::vector<unsigned long> owner =
            window_property_items(display, window, "_NET_WM_PID", XA_CARDINAL);
        if (owner.empty() || owner[0] != static_cast<unsigned long>(pid)) continue;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0) continue;
        if (attributes.map_state != IsViewable || attributes.width != 1280 || attributes.height != 820)
            continue;
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        Frame frame{x, y, attributes.width, attributes.height};
        const std::vector<unsigned long> extents =
            window_property_items(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (extents.size() == 4) {
            frame.x -= static_cast<int>(extents[0]);
            frame.y -= static_cast<int>(extents[2]);
            frame.width += static_cast<int>(extents[0] + extents[1]);
            frame.height += static_cast<int>(extents[2] + extents[3]);
        }
        found = frame;
    }
    XCloseDisplay(display);
    return found;
}

class PreferredMonitorX11 : public X11AppTest {
protected:
    void TearDown() override {
        if (program_ > 0) {
            kill(program_, SIGKILL);
            waitpid(program_, nullptr, 0);
        }
        X11AppTest::TearDown();
    }

    // The program's hooks on the GTK backend, with a blank page in every window.
    void start_app() {
        X11AppTest::start_app(
            [](std::string_view) { return testing::html_response("<!doctype html><title>Teroa</title>"); });
    }

    // Waits until the frame is centred on the monitor (at its corner when larger than it).
    ::testing::AssertionResult centred_on(pid_t pid, const platform::Monitor& monitor) {
        std::optional<Frame> last;
        const auto centred = [&] {
            last = main_window_frame(pid);
            if (!last) return false;
            const int x =
                monitor.position.x + std::max(static_cast<int>(monitor.size.width) - last->width, 0) / 2;
            const int y =
                monitor.position.y + std::max(static_cast<int>(monitor.size.height) - last->height, 0) / 2;
            return last->x == x && last->y == y;
        };
        if (pump_until(centred)) return ::testing::AssertionSuccess();
        if (!last) return ::testing::AssertionFailure() << "no main window of process " << pid;
        return ::testing::AssertionFailure()
               << "frame " << last->width << "x" << last->height << " at " << last->x << "," << last->y
               << " is not centred on " << *monitor.name;
    }

    pid_t program_ = -1;
};

TEST_F(PreferredMonitorX11, ChosenMonitorHoldsTheMainWindowAndSurvivesARestart) {
    ASSERT_EQ(teroa::testing::shared_display().monitors(), 2) << "needs Xorg with the dummy driver";
    ASSERT_TRUE(std::filesystem::exists(program_path())) << program_path();
    start_app();
    ASSERT_TRUE(app_);

    // Both monitors, DUMMY0 the primary; their work areas as the desktop reports them.
    platform::CallOutcome listed = call("list_app_monitors");
    ASSERT_TRUE(listed.ok) << listed.body;
    EXPECT_EQ(listed.body,
              R"({"monitors":[{"id":"DUMMY0","isPrimary":true,"name":"DUMMY0","position":{"x":0,"y":0},)"
              R"("scaleFactor":1.0,"size":{"height":1080,"width":1920}},{"id":"DUMMY1","isPrimary":false,)"
              R"("name":"DUMMY1","position":{"x":1920,"y":0},"scaleFactor":1.0,"size":{"height":1024,)"
              R"("width":1280}}],"preferredMonitorId":"primary"})");
    Result<std::vector<platform::Monitor>> monitors = app_->monitors();
    ASSERT_TRUE(monitors.ok() && monitors->size() == 2u);
    EXPECT_EQ((*monitors)[0].work_area, (platform::Rect{{0, 0}, {1920, 1080}}));
    EXPECT_EQ((*monitors)[1].work_area, (platform::Rect{{1920, 0}, {1280, 1024}}));

    // At start the main window is centred on the primary monitor.
    EXPECT_TRUE(centred_on(getpid(), (*monitors)[0]));

    // Choosing the other monitor moves it there.
    platform::CallOutcome chosen =
        call("set_preferred_app_monitor", json::Object{{"input", json::Object{{"monitorId", "DUMMY1"}}}});
    ASSERT_TRUE(chosen.ok) << chosen.body;
    EXPECT_NE(chosen.body.find(R"("preferredMonitorId":"DUMMY1")"), std::string::npos);
    EXPECT_TRUE(centred_on(getpid(), (*monitors)[1]));
    stop_app();

    // The real program, started afresh over the same folders, opens its main window there.
    std::vector<std::string> environment = {"DISPLAY=" + teroa::testing::shared_display().name()};
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
        environment.push_back(std::string(name) + "=" + std::getenv(name));
    std::vector<char*> env;
    for (std::string& entry : environment)
        env.push_back(entry.data());
    env.push_back(nullptr);
    std::string path = program_path().string();
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&program_, path.c_str(), &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_TRUE(centred_on(program_, (*monitors)[1]));
}

}  // namespace
}  // namespace teroa::app

#endif
