// A real widget window on the GTK backend with the program's own hooks: hidden until its page
// reports ready, click-through following the rectangles the page reports, and a move by the
// window manager kept across a restart. A build without GTK compiles nothing here.
#if __has_include(<gtk/gtk.h>)

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/assembly.h"
#include "app/setup.h"
#include "config/app_config.h"
#include "platform/gtk/gtk_app.h"
#include "support/pump_until.h"
#include "support/virtual_display.h"
#include "support/x11_window_at.h"
#include "windows/pointer_poller.h"
#include "windows/widget_state.h"
#include "windows/widget_windows.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xlib.h>
#undef Status

namespace teroa::app {
namespace {

using namespace std::chrono_literals;
using teroa::testing::pump_until;

std::string title_at(int x, int y) { return teroa::testing::title_of_window_at(x, y); }

int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return teroa::testing::run_program(args);
}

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

class WidgetWindowsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        teroa::testing::shared_display();
        root_ = std::filesystem::temp_directory_path() / ("teroa-widget-x11-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        for (const char* dir : {"runtime", "data", "config", "home"})
            std::filesystem::create_directories(root_ / dir);
        for (const auto& [name, dir] :
             {std::pair{"XDG_RUNTIME_DIR", "runtime"}, std::pair{"XDG_DATA_HOME", "data"},
              std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"HOME", "home"}}) {
            const char* before = std::getenv(name);
            saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            setenv(name, (root_ / dir).c_str(), 1);
        }
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }
    void TearDown() override {
        stop_app();
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::filesystem::remove_all(root_);
    }

    void start_app() {
        platform::gtk::GtkAppConfig config;
        config.app_id = std::string(kAppIdentifier);
        config.serve = [](std::string_view path) {
            platform::gtk::PageResponse response;
            response.content_type = "text/html";
            const std::string page = path.starts_with("/desktop-widget/")
                                         ? std::string(widget_page)
                                         : std::string("<!doctype html><title>Teroa</title>");
            response.body.assign(page.begin(), page.end());
            return response;
        };
        auto created = platform::gtk::GtkApp::create(std::move(config));
        ASSERT_TRUE(created.ok()) << created.error();
        app_ = std::move(created).value();
        register_facilities(*app_);
        register_shared_state(*app_);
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
        if (auto widget = app_->get_window("teroa-widget-todo")) (void)widget->destroy();
        pump_until([] { return windows::running_widget_pointer_pollers() == 0; });
        app_.reset();
        for (int i = 0; i < 50; ++i)
            g_main_context_iteration(nullptr, FALSE);
    }

    // Opens the stored "todo" state, made visible, as the open command will.
    void open_todo() {
        auto store = app_->states().get<windows::SharedWidgetWindowStore>();
        auto monitors = app_->states().get<windows::SharedMonitorPreferenceStore>();
        windows::WidgetWindowState todo;
        {
            auto held = store->lock();
            windows::WidgetWindowState& state = (*held)->states["todo"];
            if (state.active_bubble.empty())
                state = windows::new_widget_window_state("todo", std::string("todo"));
            state.window_visible = true;
            todo = state;
        }
        Result<windows::WidgetWindowState> opened =
            windows::open_widget_window_instance(*app_, *monitors, todo);
        ASSERT_TRUE(opened.ok()) << opened.error();
    }

    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::unique_ptr<platform::gtk::GtkApp> app_;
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
