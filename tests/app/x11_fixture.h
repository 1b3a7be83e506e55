#pragma once

// The program's own hooks on the GTK backend on the test display, for x11 tests that serve pages of
// their own: the display, private folders, the application and the helpers those tests share.
#if __has_include(<gtk/gtk.h>)

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "platform/command_channel.h"
#include "platform/gtk/gtk_app.h"
#include "windows/widget_state.h"

namespace teroa::app::testing {

// The configuration's main window: "main" at "/app/", 1280 x 820, titled with the product's name.
platform::WindowSpec configured_main_window();

// One HTML page as the page server's answer.
platform::gtk::PageResponse html_response(std::string_view html);

// Opens a widget window as the open command does: the stored state of `bubble` (a new one when
// none is stored), made visible, in `mode` when one is given.
Result<windows::WidgetWindowState> open_widget_window(platform::App& app, const std::string& bubble,
                                                      std::string_view mode = {});

// What a test may change of the application start_app makes.
struct X11AppOptions {
    // The application's identifier; a test of the desktop's view of the program may want its own.
    std::string app_id;
    // The icon of every window, and so of the tray's.
    std::optional<platform::Icon> window_icon;
};

class X11AppTest : public ::testing::Test {
protected:
    // The shared display, and folders of this test's own in XDG_RUNTIME_DIR, XDG_DATA_HOME,
    // XDG_CONFIG_HOME, XDG_CACHE_HOME and HOME, with no session bus; all put back at the end.
    void SetUp() override;
    void TearDown() override;

    // The program's hooks and setup steps, every page answered by `serve`, with one main window.
    void start_app(platform::gtk::PageServer serve, platform::WindowSpec main = configured_main_window());
    // The same with options: empty ones are the configuration's.
    void start_app(platform::gtk::PageServer serve, platform::WindowSpec main, X11AppOptions options);
    // Closes the windows but the main one, waits for the widgets' pointer pollers, drops the
    // application and lets GTK finish what it still has queued. Nothing when none runs.
    void stop_app();

    // open_widget_window in this test's application.
    Result<windows::WidgetWindowState> open_widget(const std::string& bubble, std::string_view mode = {}) {
        return open_widget_window(*app_, bubble, mode);
    }

    // A page call of the main window through the backend's channel, the loop running meanwhile.
    platform::CallOutcome call(const std::string& name, json::Value args = json::Object{});

    // Runs a script in a window's page.
    void run(const std::string& label, const std::string& script);
    std::string title(const std::string& label);

    std::filesystem::path root_;
    std::unique_ptr<platform::gtk::GtkApp> app_;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_environment_;
};

}  // namespace teroa::app::testing

#endif
