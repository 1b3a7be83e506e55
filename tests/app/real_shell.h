#pragma once

// The real program's pages in the real shell against the fake service, for x11 tests that drive a
// page as a user would: the pages are served as the program serves them, except that they are
// pointed at the fake service (its origin replaces the shipped service origin in the scripts, and
// the page policy allows it). Needs the built pages (TEROA_WITH_WEB) and GTK.
#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/asset_table.h"
#include "core/result.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "support/virtual_display.h"

namespace teroa::testing {

// The fake service (web/tools/fake-service) in a process of its own, on a free port.
class FakeServiceProcess {
public:
    FakeServiceProcess();
    ~FakeServiceProcess();
    FakeServiceProcess(const FakeServiceProcess&) = delete;
    FakeServiceProcess& operator=(const FakeServiceProcess&) = delete;

    // "http://127.0.0.1:<port>", empty when it did not start.
    const std::string& origin() const { return origin_; }

    // A plain HTTP request to the service (its control API under "/__control/" or any route); the
    // response body. The envelope's data of "/__control/requests" is the request log.
    Result<std::string> request(const std::string& method, const std::string& path,
                                const std::string& json_body = "") const;
    // The request log as JSON text (each entry has method, path and body).
    std::string request_log() const;
    Status reset() const;

private:
    pid_t pid_ = -1;
    std::string origin_;
};

// One per test process, started on first use.
FakeServiceProcess& shared_fake_service();

// The linked pages as the program serves them, under the page policy `policy`; with
// `service_origin`, the scripts name that origin in place of the shipped service origin.
platform::gtk::PageServer linked_page_server(const EmbeddedAssetTable& assets, std::string policy,
                                             std::string service_origin = "");

struct RealShellOptions {
    // "ko", "en" or "ja": stored as the chosen language before the first member page loads.
    std::string locale = "ko";
    // Sign the main window in (a session in the shared storage, then "/app/").
    bool signed_in = true;
    // Leaves the first run to the test: otherwise the signed-in user's onboarding is stored as done
    // before the member pages load, so no role question, tour or overlay covers them.
    bool first_run = false;
    // Leaves the GSettings backend to the program, as a run without a session bus has it;
    // otherwise it is fixed to memory, whatever bus the machine has.
    bool program_settings_backend = false;
    int width = 1280;
    int height = 820;
};

class RealShell {
public:
    static Result<std::unique_ptr<RealShell>> start(RealShellOptions options = {});
    ~RealShell();
    RealShell(const RealShell&) = delete;
    RealShell& operator=(const RealShell&) = delete;

    platform::gtk::GtkApp& app() { return *app_; }
    FakeServiceProcess& service() { return shared_fake_service(); }
    // This shell's private data, settings and cache folders live under here.
    const std::filesystem::path& root() const { return root_; }

    // Runs a script in a window's page (nothing happens when the window is gone).
    void run(const std::string& label, const std::string& script);
    std::string title(const std::string& label);
    // Waits until the page's title is `expected`, or starts with it when `prefix`.
    bool wait_title(const std::string& label, const std::string& expected, bool prefix = false);
    // Evaluates a JavaScript expression in the page, again and again until it is truthy (a
    // promise is awaited), and returns its String() value; empty after the deadline. The page's
    // title carries the answer and is left as the page had it.
    std::string wait_value(const std::string& label, const std::string& expression);
    // Waits until a CSS selector matches in the page.
    bool wait_selector(const std::string& label, const std::string& selector);
    // Waits for two animation frames: what the page shows has been drawn to the screen.
    bool wait_painted(const std::string& label);
    // Rests the real pointer on the centre of the element the selector finds, once the X server
    // routes input there to this window and the page has seen the pointer over that element;
    // false when there is no such element.
    bool point_at(const std::string& label, const std::string& selector);
    // Clicks the element the selector finds with the real pointer (point_at, then xdotool's click).
    bool click(const std::string& label, const std::string& selector);
    // Clicks a pointer button (8 and 9 are the side buttons, back and forward) where the real
    // pointer rests.
    bool click_button(int button);
    // Presses a key combination with the real keyboard ("alt+Left") into the main window, made the
    // active one first.
    bool press_keys(const std::string& combination);
    // Types text with the real keyboard into whatever has focus. With a label, returns once that
    // window's page has seen every key (the main window is made the active one first: a widget
    // window may have taken the focus).
    bool type(const std::string& text, const std::string& label = "");

    // Moves the main window to a path of the pages ("/app/calendar/") and waits for the page.
    bool navigate_main(const std::string& path);
    // Opens a widget window as the open command does ("todo", "bar", "timer", ...) and waits until
    // its page has mounted; its label is "teroa-widget-<bubble>" ("teroa-widget-bar" for the bar).
    Status open_widget(const std::string& bubble);
    static std::string widget_label(const std::string& bubble);
    // Waits until the page has mounted: its gates are in place.
    bool wait_mounted(const std::string& label);
    // Sets the chosen language and reloads every open page (the widget windows only, when not
    // `reload_main`: a reload of the main window launches the widget's start-up windows again).
    void set_locale(const std::string& locale, bool reload_main = true);

    // The window's frame on the screen: x, y, width, height.
    std::vector<int> window_frame(const std::string& label);
    // Where the page's top left corner is on the screen: x, y.
    std::vector<int> content_origin(const std::string& label);
    // A picture of the whole screen, written to $TEROA_SCREENSHOT_DIR/<name> (default
    // build/screenshots under the working folder); its path, or empty when it failed.
    std::string screenshot(const std::string& name);

private:
    RealShell() = default;
    Status sign_in();
    // The name the window has on the X server.
    std::string x_window_title(const std::string& label) const;

    std::filesystem::path root_;
    std::unique_ptr<EmbeddedAssetTable> assets_;
    std::unique_ptr<platform::gtk::GtkApp> app_;
    std::vector<std::string> widgets_;
    int probe_ = 0;
};

inline constexpr const char* kMainWindowTitle = "Teroa main";

}  // namespace teroa::testing

#endif
