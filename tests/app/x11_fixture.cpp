/*
 * Runs the real GTK app for the X server tests, with folders and environment of its own for each
 * case. SetUp redirects the user folders before an app exists, start_app builds and starts one
 * with the given page server, and stop_app takes it down in the order its pollers need. A case may
 * stop and start again over the same folders to test a restart. The helpers act on the running
 * app: they open widgets, call commands as the main page would and run scripts in a window.
 */
#include "x11_fixture.h"

#if __has_include(<gtk/gtk.h>)

#include <glib.h>
#include <unistd.h>

#include <cstdlib>

#include "app/assembly.h"
#include "app/setup.h"
#include "config/app_config.h"
#include "config/local_origin.h"
#include "platform/gtk/gtk_window.h"
#include "support/page_call.h"
#include "support/pump_until.h"
#include "support/virtual_display.h"
#include "windows/pointer_poller.h"
#include "windows/widget_windows.h"

namespace teroa::app::testing {

using teroa::testing::pump_until;

platform::WindowSpec configured_main_window() {
    platform::WindowSpec main;
    main.label = std::string(kMainWindowLabel);
    main.url = std::string(kMainWindowUrl);
    main.title = std::string(kProductName);
    main.width = 1280;
    main.height = 820;
    return main;
}

platform::gtk::PageResponse html_response(std::string_view html) {
    platform::gtk::PageResponse response;
    response.content_type = "text/html";
    response.body.assign(html.begin(), html.end());
    return response;
}

// Works from the stored state of the bubble, so a widget opened after a restart gets the position
// saved in the earlier run.
Result<windows::WidgetWindowState> open_widget_window(platform::App& app, const std::string& bubble,
                                                      std::string_view mode) {
    auto store = app.states().get<windows::SharedWidgetWindowStore>();
    auto monitors = app.states().get<windows::SharedMonitorPreferenceStore>();
    windows::WidgetWindowState state;
    {
        auto held = store->lock();
        if (!held.ok()) return held.failure();
        // The lookup adds an empty entry for an unknown bubble. An empty active_bubble marks such
        // an entry, which is then filled with the defaults; a restored one is left as it is.
        windows::WidgetWindowState& stored = (*held)->states[bubble];
        if (stored.active_bubble.empty()) stored = windows::new_widget_window_state(bubble, bubble);
        // A window the store holds hidden is closed when its page reports ready.
        stored.window_visible = true;
        // An empty mode keeps the stored one.
        if (!mode.empty()) stored.mode = std::string(mode);
        state = stored;
    }
    return windows::open_widget_window_instance(app, *monitors, state);
}

void X11AppTest::SetUp() {
    teroa::testing::shared_display();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite, the case and the process id make the folder unique, so runs side by side don't
    // share data.
    root_ = std::filesystem::temp_directory_path() / ("teroa-x11-" + std::string(info->test_suite_name()) +
                                                      "-" + info->name() + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    for (const auto& [name, dir] :
         {std::pair{"XDG_RUNTIME_DIR", "runtime"}, std::pair{"XDG_DATA_HOME", "data"},
          std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_CACHE_HOME", "cache"},
          std::pair{"HOME", "home"}, std::pair{"DBUS_SESSION_BUS_ADDRESS", ""}}) {
        const char* before = std::getenv(name);
        // Saved before it is changed. An unset variable is kept as nullopt, apart from one set to
        // empty text, so that TearDown can restore either.
        saved_environment_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        // A desktop without a panel or notifications, unless a case starts a bus of its own.
        if (*dir == '\0') {
            unsetenv(name);
            continue;
        }
        std::filesystem::create_directories(root_ / dir);
        setenv(name, (root_ / dir).c_str(), 1);
    }
    // Settings stay in the memory of the process and don't touch the user's own.
    setenv("GSETTINGS_BACKEND", "memory", 1);
}

void X11AppTest::TearDown() {
    // The app goes first, while its folders and environment are still in place.
    stop_app();
    for (const auto& [name, value] : saved_environment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    saved_environment_.clear();
    std::filesystem::remove_all(root_);
}

void X11AppTest::start_app(platform::gtk::PageServer serve, platform::WindowSpec main) {
    start_app(std::move(serve), std::move(main), X11AppOptions{});
}

void X11AppTest::start_app(platform::gtk::PageServer serve, platform::WindowSpec main, X11AppOptions options) {
    platform::gtk::GtkAppConfig config;
    // An empty id means the program's usual one.
    config.app_id = options.app_id.empty() ? std::string(kAppIdentifier) : std::move(options.app_id);
    config.serve = std::move(serve);
    config.default_window_icon = std::move(options.window_icon);
    Result<std::unique_ptr<platform::gtk::GtkApp>> created = platform::gtk::GtkApp::create(std::move(config));
    ASSERT_TRUE(created.ok()) << created.error();
    app_ = std::move(created).value();
    // The services and the shared state are registered before start, whose setup steps run against
    // them.
    register_facilities(*app_);
    register_shared_state(*app_);
    Status started = app_->start(application_hooks({std::move(main)}, default_setup_steps()));
    ASSERT_TRUE(started.ok()) << started.error();
}

void X11AppTest::stop_app() {
    // TearDown calls this too, so a second call after a case has stopped its app does nothing.
    if (!app_) return;
    for (const std::string& label : app_->window_labels())
        if (label != kMainWindowLabel)
            if (auto window = app_->get_window(label)) (void)window->destroy();
    // A poller ends with its window, so the widget windows are destroyed first and the app is kept
    // until none runs.
    pump_until([] { return windows::running_widget_pointer_pollers() == 0; });
    app_.reset();
    // Handles events left over from the closed windows without blocking, so the next app does not
    // meet them.
    for (int i = 0; i < 50; ++i)
        g_main_context_iteration(nullptr, FALSE);
}

// The caller is the main window at the local origin, so a command that depends on its calling
// window sees main.
platform::CallOutcome X11AppTest::call(const std::string& name, json::Value args) {
    return teroa::testing::call_as_page(*app_, std::string(kMainWindowLabel), std::string(kLocalOrigin), name,
                                        std::move(args));
}

void X11AppTest::run(const std::string& label, const std::string& script) {
    std::shared_ptr<platform::gtk::GtkWebWindow> window = app_->gtk_window(label);
    ASSERT_NE(window, nullptr) << label;
    // Success means that the script was accepted; its effect on the page has to be waited for.
    ASSERT_TRUE(window->eval(script).ok());
}

std::string X11AppTest::title(const std::string& label) {
    std::shared_ptr<platform::gtk::GtkWebWindow> window = app_->gtk_window(label);
    // A window that does not exist gives an empty title, so a polling caller can simply try again.
    return window != nullptr ? window->page_title_for_test() : "";
}

}  // namespace teroa::app::testing

#endif
