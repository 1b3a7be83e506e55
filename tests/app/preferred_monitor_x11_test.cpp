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
#include <thread>
#include <vector>

#include "app/assembly.h"
#include "app/setup.h"
#include "config/app_config.h"
#include "config/local_origin.h"
#include "platform/gtk/gtk_app.h"
#include "support/pump_until.h"
#include "support/virtual_display.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

extern char** environ;

namespace teroa::app {
namespace {

using namespace std::chrono_literals;
using teroa::testing::pump_until;

std::filesystem::path program_path() {
    if (const char* given = std::getenv("TEROA_EXECUTABLE")) return given;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "src" /
           "app" / "teroa";
}

// One CARDINAL list property of a window.
std::vector<unsigned long> cardinals(Display* display, Window window, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return values;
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
    for (unsigned long client : cardinals(display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        const Window window = static_cast<Window>(client);
        const std::vector<unsigned long> owner = cardinals(display, window, "_NET_WM_PID", XA_CARDINAL);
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
            cardinals(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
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

class PreferredMonitorX11 : public ::testing::Test {
protected:
    void SetUp() override {
        teroa::testing::shared_display();
        root_ =
            std::filesystem::temp_directory_path() / ("teroa-preferred-monitor-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        for (const char* dir : {"runtime", "data", "config", "home"})
            std::filesystem::create_directories(root_ / dir);
        environment_ = {
            "DISPLAY=" + teroa::testing::shared_display().name(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(), "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(), "HOME=" + (root_ / "home").string()};
        // This process's own run of the hooks finds its folders the same way.
        for (const std::string& entry : environment_) {
            const std::size_t equals = entry.find('=');
            saved_.emplace_back(entry.substr(0, equals), std::getenv(entry.substr(0, equals).c_str()));
            setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
        }
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }
    void TearDown() override {
        stop_app();
        if (program_ > 0) {
            kill(program_, SIGKILL);
            waitpid(program_, nullptr, 0);
        }
        for (const auto& [name, value] : saved_) {
            if (value != nullptr)
                setenv(name.c_str(), value, 1);
            else
                unsetenv(name.c_str());
        }
        std::filesystem::remove_all(root_);
    }

    // The program's hooks on the GTK backend, with a blank page in every window.
    void start_app() {
        platform::gtk::GtkAppConfig config;
        config.app_id = std::string(kAppIdentifier);
        config.serve = [](std::string_view) {
            platform::gtk::PageResponse response;
            response.content_type = "text/html";
            const std::string page = "<!doctype html><title>Teroa</title>";
            response.body.assign(page.begin(), page.end());
            return response;
        };
        Result<std::unique_ptr<platform::gtk::GtkApp>> created =
            platform::gtk::GtkApp::create(std::move(config));
        ASSERT_TRUE(created.ok()) << created.error();
        app_ = std::move(created).value();
        register_facilities(*app_);
        register_shared_state(*app_);
        // The configuration's main window.
        platform::WindowSpec main;
        main.label = std::string(kMainWindowLabel);
        main.url = std::string(kMainWindowUrl);
        main.title = std::string(kProductName);
        main.width = 1280;
        main.height = 820;
        ASSERT_TRUE(app_->start(application_hooks({main}, default_setup_steps())).ok());
    }
    void stop_app() {
        if (!app_) return;
        app_.reset();
        for (int i = 0; i < 50; ++i)
            g_main_context_iteration(nullptr, FALSE);
    }

    // A page call of the main window through the backend's channel, the loop running meanwhile.
    platform::CallOutcome call(const std::string& name, json::Value args = json::Object{}) {
        platform::CallOutcome outcome;
        bool answered = false;
        std::mutex mutex;
        platform::Responder responder([&](platform::CallOutcome result) {
            std::lock_guard<std::mutex> held(mutex);
            outcome = std::move(result);
            answered = true;
        });
        platform::PageCall page_call{name, CommandArgs{std::move(args)}, "main", std::string(kLocalOrigin)};
        std::thread caller(
            [&, page_call, responder] { platform::deliver_page_call(*app_, page_call, responder); });
        pump_until([&] {
            std::lock_guard<std::mutex> held(mutex);
            return answered;
        });
        caller.join();
        return outcome;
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

    std::filesystem::path root_;
    std::vector<std::string> environment_;
    std::vector<std::pair<std::string, const char*>> saved_;
    std::unique_ptr<platform::gtk::GtkApp> app_;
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
    std::vector<char*> env;
    for (std::string& entry : environment_)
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
