// The main window's moves between its pages in the real shell against the fake service: with two
// bubbles open, five navigation items clicked with the real pointer change the page in the same
// document, and the bubble, bar and menu windows are the same X windows, still mapped, with their
// pages never loaded again. Screenshots go to build/screenshots.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "support/pump_until.h"

namespace teroa::testing {
namespace {

const std::vector<std::string> widgets = {"bar", "menu", "todo", "timer"};

// The ids of the viewable X windows with exactly this name, as xdotool lists them.
std::string viewable_x_windows(const std::string& name) {
    const std::string command = "xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    return out;
}

std::string x_name(RealShell& shell, const std::string& label) {
    auto window = shell.app().gtk_window(label);
    return window != nullptr ? window->window_title_for_test() : "";
}

// The launch after sign-in is over once its menu shows.
bool launch_done(RealShell& shell) {
    return !shell
                .wait_value("main",
                            "window.__TEROA__.invoke('get_widget_window_state', { input: { bubbleType: 'menu', "
                            "windowId: 'menu' } }).then((state) => state.windowVisible === true)")
                .empty();
}

// Every widget window on the other monitor, clear of the main window's navigation.
void move_widgets_aside(RealShell& shell) {
    int y = 40;
    for (const std::string& bubble : widgets) {
        shell.run("main", "window.__TEROA__.invoke('set_widget_window_position', { input: { bubbleType: '" + bubble +
                              "', windowId: '" + bubble + "', x: 1980, y: " + std::to_string(y) + " } });");
        y += 220;
    }
    const auto aside = [&] {
        for (const std::string& bubble : widgets) {
            const std::vector<int> frame = shell.window_frame(RealShell::widget_label(bubble));
            if (frame.size() != 4 || frame[0] < 1920) return false;
        }
        return true;
    };
    if (pump_until(aside)) return;
    for (const std::string& bubble : widgets) {
        const std::vector<int> frame = shell.window_frame(RealShell::widget_label(bubble));
        ADD_FAILURE() << bubble << " is at " << (frame.size() == 4 ? std::to_string(frame[0]) + "," + std::to_string(frame[1]) : "nowhere");
    }
}

// Two frames of the page have been drawn: what it shows is on the screen for a screenshot.
void settle(RealShell& shell, const std::string& label) {
    shell.wait_value(label,
                     "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
}

// The rooms the service's widget context was set to, in the order the writes came ("null" for none).
std::vector<std::string> widget_context_writes(RealShell& shell) {
    std::vector<std::string> rooms;
    Result<json::Value> log = json::parse(shell.service().request_log());
    const json::Value* data = log.ok() ? log->find("data") : nullptr;
    const json::Array* entries = data != nullptr ? data->as_array() : nullptr;
    if (entries == nullptr) return rooms;
    for (const json::Value& entry : *entries) {
        const json::Value* method = entry.find("method");
        const json::Value* path = entry.find("path");
        if (method == nullptr || path == nullptr || method->as_string() == nullptr || path->as_string() == nullptr) continue;
        if (*method->as_string() != "PATCH" || *path->as_string() != "/api/widget/context") continue;
        const json::Value* body = entry.find("body");
        const json::Value* room = body != nullptr ? body->find("selectedRoomId") : nullptr;
        rooms.push_back(room != nullptr && room->as_string() != nullptr ? *room->as_string() : "null");
    }
    return rooms;
}

// The main window's page once a move has taken it to `path`, in the same document.
std::string shown_after_step(RealShell& shell, const std::string& path, const std::string& heading) {
    return shell.wait_value("main", "location.pathname === '" + path + "' && document.querySelector('h1#" + heading +
                                        "') !== null && (window.__teroaDocumentKept === true ? 'kept' : 'reloaded')");
}

struct NavigationStep {
    const char* tour_mark;
    const char* path;
    const char* heading;
};

TEST(PageMovesX11, NavigationClicksKeepTheBubbleBarAndMenuWindows) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    ASSERT_TRUE(launch_done(shell));
    ASSERT_TRUE(shell.open_widget("todo").ok());
    ASSERT_TRUE(shell.open_widget("timer").ok());
    move_widgets_aside(shell);

    std::map<std::string, std::string> x_windows;
    for (const std::string& bubble : widgets) {
        const std::string label = RealShell::widget_label(bubble);
        x_windows[bubble] = viewable_x_windows(x_name(shell, label));
        ASSERT_FALSE(x_windows[bubble].empty()) << bubble << " is not mapped";
        shell.run(label, "window.__teroaDocumentKept = true;");
    }
    ASSERT_TRUE(shell.wait_selector("main", "h1#dashboard-title"));
    shell.run("main", "window.__teroaDocumentKept = true;");

    const std::vector<NavigationStep> steps = {
        {"nav-calendar", "/app/calendar", "calendar-title"},
        {"nav-resources", "/app/resources", "resources-title"},
        {"nav-chat", "/app/chat", "chat-page-title"},
        {"nav-agent", "/app/agent", "agent-inbox-title"},
        {"nav-settings", "/app/settings", "settings-title"},
    };
    for (const NavigationStep& step : steps) {
        ASSERT_TRUE(shell.click("main", std::string("a.app-nav-item[data-tour='") + step.tour_mark + "']")) << step.path;
        EXPECT_EQ(shown_after_step(shell, step.path, step.heading), "kept") << step.path;
    }

    for (const std::string& bubble : widgets) {
        const std::string label = RealShell::widget_label(bubble);
        EXPECT_EQ(viewable_x_windows(x_name(shell, label)), x_windows[bubble]) << bubble;
        EXPECT_EQ(shell.wait_value(label, "window.__teroaDocumentKept === true ? 'kept' : 'reloaded'"), "kept")
            << bubble;
    }
    settle(shell, "main");
    EXPECT_FALSE(shell.screenshot("page-moves-settings-ko.png").empty());

    // The start chose the one room and sent it once, though the shell told the main window and
    // every widget window of it; the moves chose none.
    EXPECT_EQ(widget_context_writes(shell), std::vector<std::string>{"room-1"});
}

TEST(PageMovesX11, AltArrowsAndThePointersSideButtonsMoveTheMainWindowBackAndForwardButNoWidgetWindow) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "en"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    ASSERT_TRUE(launch_done(shell));
    ASSERT_TRUE(shell.open_widget("todo").ok());
    ASSERT_TRUE(shell.open_widget("timer").ok());
    move_widgets_aside(shell);
    ASSERT_TRUE(shell.wait_selector("main", "h1#dashboard-title"));
    shell.run("main", "window.__teroaDocumentKept = true;");
    ASSERT_TRUE(shell.click("main", "a.app-nav-item[data-tour='nav-calendar']"));
    ASSERT_EQ(shown_after_step(shell, "/app/calendar", "calendar-title"), "kept");
    ASSERT_TRUE(shell.click("main", "a.app-nav-item[data-tour='nav-resources']"));
    ASSERT_EQ(shown_after_step(shell, "/app/resources", "resources-title"), "kept");

    ASSERT_TRUE(shell.press_keys("alt+Left"));
    EXPECT_EQ(shown_after_step(shell, "/app/calendar", "calendar-title"), "kept") << "Alt+Left";
    ASSERT_TRUE(shell.press_keys("alt+Right"));
    EXPECT_EQ(shown_after_step(shell, "/app/resources", "resources-title"), "kept") << "Alt+Right";
    ASSERT_TRUE(shell.point_at("main", "h1#resources-title"));
    ASSERT_TRUE(shell.click_button(8));
    EXPECT_EQ(shown_after_step(shell, "/app/calendar", "calendar-title"), "kept") << "back button";
    ASSERT_TRUE(shell.point_at("main", "h1#calendar-title"));
    ASSERT_TRUE(shell.click_button(9));
    EXPECT_EQ(shown_after_step(shell, "/app/resources", "resources-title"), "kept") << "forward button";

    // A bubble with a step of history of its own stays where it is under the back button; the main
    // window's next step back shows that the press was over.
    const std::string todo = RealShell::widget_label("todo");
    shell.run(todo, "window.__teroaDocumentKept = true; history.pushState(null, '', location.href + '#kept');");
    ASSERT_FALSE(shell.wait_value(todo, "location.hash === '#kept'").empty());
    ASSERT_TRUE(shell.point_at(todo, "[data-teroa-interactive]"));
    ASSERT_TRUE(shell.click_button(8));
    ASSERT_TRUE(shell.point_at("main", "h1#resources-title"));
    ASSERT_TRUE(shell.click_button(8));
    EXPECT_EQ(shown_after_step(shell, "/app/calendar", "calendar-title"), "kept");
    EXPECT_EQ(shell.wait_value(todo, "location.hash === '#kept' && window.__teroaDocumentKept === true && 'stayed'"),
              "stayed");
    settle(shell, "main");
    EXPECT_FALSE(shell.screenshot("page-moves-back-button-en.png").empty());
}

}  // namespace
}  // namespace teroa::testing

#endif
