// A signed-in run in the real shell against the fake service with no session bus, as on a bare X
// server: several pages, widget windows whose pages play their sounds as notifications arrive,
// a bubble closed with its own button, the folder picker opened and cancelled, and the main window
// closed (iconified, with no tray icon shown) and brought back. Standard error then holds only the lines the
// README promises (the tray's fallback, the missing compositor, a web process's end), nothing from the
// toolkit or the settings store, and from the web engine only its one warning for each window that
// plays a sound without a session bus.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/pump_until.h"
#include "support/virtual_display.h"

// Last: Xlib's macros would break the headers above.
#include <gdk/gdkx.h>

namespace teroa::testing {
namespace {

using namespace std::chrono_literals;

const std::string main_label = "main";
const std::string bar = RealShell::widget_label("bar");

// Everything written to file descriptor 2 (by this process and every process it starts from now
// on, the web processes among them) goes to a file until `release`.
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(std::filesystem::path path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        if (saved_ >= 0 && file >= 0) dup2(file, 2);
        if (file >= 0) close(file);
    }
    ~StandardErrorCapture() { release(); }
    // Stops capturing and gives back what was captured.
    std::string release() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path path_;
    int saved_ = -1;
};

// The lines the README documents for a run like this one.
bool documented(const std::string& line) {
    static const std::vector<std::regex> allowed = {
        std::regex(R"(^tray: .+; using an XEmbed status icon$)"),
        std::regex(R"(^no compositing manager: transparent windows are shown opaque$)"),
        std::regex(R"(^web process ended \((crashed|out of memory|terminated|unknown reason)\); )"
                   R"((reloading \d+ windows?|showing the retry notice in \d+ windows?)"
                   R"((, hiding \d+ windows? until it is pressed)?)$)"),
    };
    for (const std::regex& pattern : allowed)
        if (std::regex_match(line, pattern)) return true;
    return false;
}

// The web engine's one warning when a window first plays a sound with no session bus to offer it
// on as a media player (the README says so too).
bool media_player_warning(const std::string& line) {
    static const std::regex pattern(
        R"(^\*\* \(WebKitWebProcess:\d+\): WARNING \*\*: [0-9:.]+: Unable to get session D-Bus address: .*$)");
    return std::regex_match(line, pattern);
}

struct StandardErrorLines {
    std::vector<std::string> undocumented;
    int media_player_warnings = 0;
};

StandardErrorLines sort_lines(const std::string& text) {
    StandardErrorLines sorted;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || documented(line)) continue;
        if (media_player_warning(line))
            sorted.media_player_warnings += 1;
        else
            sorted.undocumented.push_back(line);
    }
    return sorted;
}

// The shell's folder picker, a dialog of this process, while it is on the screen.
GtkWindow* folder_picker() {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const char* title = gtk_window_get_title(window);
        if (title != nullptr && std::string(title) == "Select managed folder" &&
            gtk_widget_get_mapped(GTK_WIDGET(window)))
            found = window;
    }
    g_list_free(windows);
    return found;
}

// Pushes a realtime notification until a page took it; how many pages did.
int push_notification(RealShell& shell, const std::string& id, const std::string& title) {
    const std::string body = R"({"destination":"/user/queue/notifications","body":{"id":")" + id +
                             R"(","sourceType":"FRIEND_REQUEST","title":")" + title +
                             R"(","body":"wants to be your friend"}})";
    int delivered = 0;
    pump_until(
        [&] {
            Result<std::string> reply = shell.service().request("POST", "/__control/realtime", body);
            if (!reply.ok()) return false;
            std::smatch count;
            if (std::regex_search(*reply, count, std::regex(R"re("delivered"\s*:\s*(\d+))re")))
                delivered = std::stoi(count[1]);
            return delivered > 0;
        },
        generous_deadline, 250ms);
    return delivered;
}

TEST(QuietStandardErrorX11, ASignedInRunWithoutASessionBusWritesOnlyTheDocumentedLines) {
    // The X servers, their window managers and the fake service write to their own logs; they
    // start before the capture so that only this program's output and its web processes' is read.
    // The run is on a plain Xvfb of its own, which then stands in DISPLAY for the shared one.
    shared_display();
    Result<std::unique_ptr<VirtualDisplay>> xvfb = VirtualDisplay::start({.monitors = 1});
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    ASSERT_FALSE(shared_fake_service().origin().empty()) << "the fake service did not start";
    // No session bus anywhere: neither named nor found in the runtime folder.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::filesystem::path runtime =
        std::filesystem::temp_directory_path() / ("teroa-quiet-runtime-" + std::to_string(getpid()));
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    StandardErrorCapture capture(runtime / "stderr.log");
    std::string captured;
    int windows_seen = 0;
    {
        Result<std::unique_ptr<RealShell>> started =
            RealShell::start({.locale = "en", .program_settings_backend = true});
        ASSERT_TRUE(started.ok()) << capture.release() << started.error();
        RealShell& shell = **started;

        // A key typed into the main window: pages make sounds only after the user's first input.
        ASSERT_TRUE(shell.type("a", main_label)) << capture.release();
        for (const char* path : {"/app/calendar/", "/app/chat/", "/app/resources/", "/app/settings/"})
            ASSERT_TRUE(shell.navigate_main(path)) << capture.release() << path;

        ASSERT_TRUE(shell.open_widget("bar").ok()) << capture.release();
        ASSERT_TRUE(shell.open_widget("todo").ok()) << capture.release();
        // Two notifications, each with its sound in the bar and in the main window.
        for (const std::string id : {"stderr-1", "stderr-2"}) {
            EXPECT_GT(push_notification(shell, id, "Friend " + id), 0) << id;
            EXPECT_FALSE(shell
                             .wait_value(bar,
                                         "[...document.querySelectorAll('.teroa-bar-toast')].some((toast) => "
                                         "toast.textContent.includes('Friend " +
                                             id + "'))")
                             .empty())
                << id;
        }

        // The to-do bubble closed with its own close button and the real pointer.
        const std::string todo = RealShell::widget_label("todo");
        windows_seen = static_cast<int>(shell.app().window_labels().size());
        ASSERT_TRUE(shell.click(todo, "[data-control='close']")) << capture.release();
        ASSERT_TRUE(pump_until([&] { return shell.app().get_window(todo) == nullptr; })) << capture.release();

        // The folder picker as the settings page opens it, cancelled with the Escape key.
        shell.run(main_label,
                  "window.__pickReply = undefined; window.__TEROA__.invoke('select_managed_folder', {})"
                  ".then((reply) => { window.__pickReply = JSON.stringify(reply ?? null); },"
                  " (error) => { window.__pickReply = 'error: ' + String(error); });");
        ASSERT_TRUE(pump_until([] { return folder_picker() != nullptr; }, generous_deadline, 100ms))
            << capture.release();
        // Cancelled with the real pointer on its Cancel button, as a user does.
        const bool gone = pump_until(
            [&] {
                GtkWindow* picker = folder_picker();
                if (picker == nullptr) return true;
                GtkWidget* cancel =
                    gtk_dialog_get_widget_for_response(GTK_DIALOG(picker), GTK_RESPONSE_CANCEL);
                GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(picker));
                int x = 0, y = 0, left = 0, top = 0;
                if (cancel == nullptr || window == nullptr || !gtk_widget_get_mapped(cancel) ||
                    !gtk_widget_translate_coordinates(cancel, GTK_WIDGET(picker), 0, 0, &x, &y))
                    return false;
                gdk_window_get_origin(window, &left, &top);
                const int width = gtk_widget_get_allocated_width(cancel),
                          height = gtk_widget_get_allocated_height(cancel);
                xdotool({"mousemove", "--sync", std::to_string(left + x + width / 2),
                         std::to_string(top + y + height / 2), "click", "1"});
                return false;
            },
            generous_deadline, 500ms);
        ASSERT_TRUE(gone) << capture.release();
        const std::string reply = shell.wait_value(main_label, "window.__pickReply");
        EXPECT_NE(reply.find("folder selection cancelled"), std::string::npos) << reply;
        // The main window's close button with no tray icon shown iconifies it; the task list
        // brings it back.
        auto main = shell.app().get_window(main_label);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(pump_until(
            [&] {
                xdotool({"search", "--name", std::string("^") + kMainWindowTitle + "$", "windowactivate",
                         "--sync", "key", "--clearmodifiers", "alt+F4"});
                Result<bool> minimized = main->is_minimized();
                return minimized.ok() && *minimized;
            },
            generous_deadline, 500ms))
            << capture.release();
        ASSERT_TRUE(pump_until(
            [&] {
                xdotool({"search", "--name", std::string("^") + kMainWindowTitle + "$", "windowactivate",
                         "--sync"});
                Result<bool> minimized = main->is_minimized();
                return minimized.ok() && !*minimized;
            },
            generous_deadline, 500ms))
            << capture.release();
        // The main window again takes what the user types.
        ASSERT_TRUE(shell.type("b", main_label)) << capture.release();
        ASSERT_TRUE(shell.navigate_main("/app/")) << capture.release();
        windows_seen = std::max(windows_seen, static_cast<int>(shell.app().window_labels().size()));
    }
    // The shell has closed its windows and let its web processes go.
    captured = capture.release();
    std::filesystem::remove_all(runtime);

    const StandardErrorLines lines = sort_lines(captured);
    std::printf("%d media player warnings for %d windows\n", lines.media_player_warnings, windows_seen);
    std::string listed;
    for (const std::string& line : lines.undocumented)
        listed += "  " + line + "\n";
    EXPECT_TRUE(lines.undocumented.empty())
        << lines.undocumented.size() << " undocumented lines on standard error:\n"
        << listed;
    // At most once for each window, however many sounds it played.
    EXPECT_LE(lines.media_player_warnings, windows_seen)
        << "the web engine's media player warning, for " << windows_seen << " windows:\n"
        << captured;
}

}  // namespace
}  // namespace teroa::testing

#endif
