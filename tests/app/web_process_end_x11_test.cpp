// The web process that draws the pages is killed as a crash would end it: every window comes back by
// itself as the user left it (the widget windows in their places and modes, a running timer still
// running), and a third end within a minute shows one notice, in the main window, in the user's
// language, whose button brings every window back. Screenshots go to build/screenshots.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/pump_until.h"
#include "support/x11_window_at.h"
#include "windows/pointer_poller.h"
#include "windows/widget_state.h"

namespace teroa::testing {
namespace {

const std::string bar = RealShell::widget_label("bar");

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;
};

std::vector<ProcessEntry> processes() {
    std::vector<ProcessEntry> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        ProcessEntry process;
        process.pid = std::stoi(name);
        process.name = text.substr(open + 1, close - open - 1);
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        rest >> state >> process.parent;
        found.push_back(process);
    }
    return found;
}

// The web processes that this test process started, at any depth below it.
std::vector<pid_t> own_web_processes() {
    const std::vector<ProcessEntry> all = processes();
    std::set<pid_t> ours{getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const ProcessEntry& process : all)
            if (ours.count(process.parent) != 0 && ours.insert(process.pid).second) grew = true;
    }
    std::vector<pid_t> web;
    for (const ProcessEntry& process : all)
        if (process.pid != getpid() && ours.count(process.pid) != 0 &&
            process.name.rfind("WebKitWebProces", 0) == 0)
            web.push_back(process.pid);
    return web;
}

// Marks both pages, kills their web processes and waits until both windows show a page again that
// was loaded after the kill and matches `shown`. The seconds it took.
double kill_web_processes_and_wait(RealShell& shell, const std::string& shown) {
    for (const std::string& label : {std::string("main"), bar}) {
        shell.run(label, "window.__beforeEnd = true");
        EXPECT_FALSE(shell.wait_value(label, "window.__beforeEnd === true").empty()) << label;
    }
    const std::vector<pid_t> web = own_web_processes();
    EXPECT_FALSE(web.empty());
    const auto killed = std::chrono::steady_clock::now();
    for (pid_t pid : web) ::kill(pid, SIGKILL);
    for (const std::string& label : {std::string("main"), bar})
        EXPECT_FALSE(shell.wait_value(label, "window.__beforeEnd !== true && (" + shown + ")").empty()) << label;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
}

const std::string mounted_page = R"JS((() => {
  if (document.readyState !== "complete" || !document.body || document.body.childElementCount === 0) return false;
  const probe = new KeyboardEvent("keydown", { key: "F12", cancelable: true });
  window.dispatchEvent(probe);
  return probe.defaultPrevented;
})())JS";

// Two frames of every page have been drawn since: what they show is on the screen.
void settle(RealShell& shell, const std::vector<std::string>& labels = {"main", bar}) {
    for (const std::string& label : labels) shell.wait_painted(label);
}

bool visible(RealShell& shell, const std::string& label) {
    std::shared_ptr<platform::Window> window = shell.app().get_window(label);
    if (!window) return false;
    Result<bool> shown = window->is_visible();
    return shown.ok() && *shown;
}

std::string notice_showing(const std::string& button) {
    return "document.getElementById('retry') !== null && document.getElementById('retry').textContent === '" +
           button + "'";
}

TEST(WebProcessEndX11, PagesComeBackAndAThirdEndWithinAMinuteShowsTheNotice) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    ASSERT_TRUE(shell.wait_mounted("main"));
    ASSERT_TRUE(shell.open_widget("bar").ok());
    ASSERT_TRUE(shell.wait_mounted(bar));

    for (int end = 1; end <= 2; ++end) {
        const double seconds = kill_web_processes_and_wait(shell, mounted_page);
        std::printf("end %d: the main page and the bar were back after %.1f s\n", end, seconds);
        EXPECT_TRUE(shell.wait_selector(bar, ".teroa-bar-nav"));
    }
    settle(shell);
    EXPECT_FALSE(shell.screenshot("web-process-reloaded-ko.png").empty());

    // The third end within the minute: the notice, in Korean, in the main window only; the bar waits
    // hidden, so that nothing is left on the screen that cannot be pressed.
    shell.run("main", "window.__beforeEnd = true");
    ASSERT_FALSE(shell.wait_value("main", "window.__beforeEnd === true").empty());
    for (pid_t pid : own_web_processes()) ::kill(pid, SIGKILL);
    EXPECT_FALSE(shell.wait_value("main", notice_showing("다시 시도")).empty());
    EXPECT_EQ(shell.wait_value("main", "document.documentElement.lang"), "ko");
    EXPECT_TRUE(pump_until([&] { return !visible(shell, bar); }));
    settle(shell, {"main"});
    EXPECT_FALSE(shell.screenshot("web-process-notice-ko.png").empty());

    // Its button loads the page again, and the bar's.
    ASSERT_TRUE(shell.click("main", "#retry"));
    EXPECT_FALSE(shell.wait_value("main", "document.getElementById('retry') === null && " + mounted_page).empty());
    EXPECT_TRUE(shell.wait_selector(bar, ".teroa-bar-nav"));
    EXPECT_TRUE(pump_until([&] { return visible(shell, bar); }));

    // Another end in the same minute shows the notice again, in the language chosen meanwhile.
    shell.set_locale("en", false);
    shell.run("main", "window.__beforeEnd = true");
    ASSERT_FALSE(shell.wait_value("main", "window.__beforeEnd === true").empty());
    for (pid_t pid : own_web_processes()) ::kill(pid, SIGKILL);
    EXPECT_FALSE(shell.wait_value("main", notice_showing("Try again")).empty());
    settle(shell, {"main"});
    EXPECT_FALSE(shell.screenshot("web-process-notice-en.png").empty());
}

// --- every window as the user left it ---

const std::vector<std::string> bubbles = {"todo", "timer", "schedule", "agent"};
const std::string timer = RealShell::widget_label("timer");

std::vector<std::string> widget_labels() {
    std::vector<std::string> labels = {bar, RealShell::widget_label("menu")};
    for (const std::string& bubble : bubbles) labels.push_back(RealShell::widget_label(bubble));
    return labels;
}

// What a person sees of one widget window, and what the shell holds of it.
struct Shown {
    bool exists = false;
    bool visible = false;
    std::vector<int> frame;
    std::string mode;
    bool window_visible = false;
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    out << (shown.exists ? "" : "gone ") << (shown.visible ? "shown" : "hidden") << " at";
    for (int n : shown.frame) out << " " << n;
    return out << ", " << shown.mode << (shown.window_visible ? "" : " (not visible in the store)");
}

Shown shown(RealShell& shell, const std::string& label) {
    Shown now;
    std::shared_ptr<platform::Window> window = shell.app().get_window(label);
    now.exists = window != nullptr;
    if (window) {
        Result<bool> visible = window->is_visible();
        now.visible = visible.ok() && *visible;
        now.frame = shell.window_frame(label);
    }
    auto store = shell.app().states().get<windows::SharedWidgetWindowStore>();
    if (auto held = store->lock(); held.ok())
        for (const auto& [key, state] : (*held)->states)
            if (RealShell::widget_label(state.active_bubble) == label) {
                now.mode = state.mode;
                now.window_visible = state.window_visible;
            }
    return now;
}

std::map<std::string, Shown> shown_widgets(RealShell& shell) {
    std::map<std::string, Shown> all;
    for (const std::string& label : widget_labels()) all[label] = shown(shell, label);
    return all;
}

// Every widget window shows as it did, by label, place and mode.
bool widgets_as(RealShell& shell, const std::map<std::string, Shown>& before) {
    return pump_until([&] { return shown_widgets(shell) == before; });
}

std::string js_text(const std::string& text) { return "'" + text + "'"; }

// Calls a shell command once from a page, as the page does; "done" or the failure.
std::string invoke_once(RealShell& shell, const std::string& label, const std::string& command,
                        const std::string& input) {
    shell.run(label, "window.__invoked = ''; window.__TEROA__.invoke('" + command + "', { input: " + input +
                         " }).then(() => { window.__invoked = 'done'; }, (e) => { window.__invoked = 'failed: ' + e; });");
    return shell.wait_value(label, "window.__invoked");
}

// The number of differing pixels of two pictures over a region (x, y, width, height), colours
// within a tenth counting as the same; -1 when they cannot be compared.
long differing_pixels(const std::string& a, const std::string& b, const std::vector<int>& region) {
    const std::string crop = std::to_string(region[2]) + "x" + std::to_string(region[3]) + "+" +
                             std::to_string(region[0]) + "+" + std::to_string(region[1]);
    const std::string command = "compare -metric AE -fuzz 10% '" + a + "[" + crop + "]' '" + b + "[" + crop +
                                "]' null: 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return -1;
    std::array<char, 128> buffer{};
    std::string text;
    while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) text += buffer.data();
    try {
        return static_cast<long>(std::stod(text));
    } catch (...) {
        return -1;
    }
}

// The picture after shows every widget window as the one before did: within each window's frame
// at most a twentieth of the pixels differ (the timer's digits move on meanwhile).
void expect_same_picture(const std::string& before, const std::string& after,
                         const std::map<std::string, Shown>& widgets) {
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    for (const auto& [label, kept] : widgets) {
        if (kept.frame.size() != 4 || kept.frame[2] <= 0 || kept.frame[3] <= 0) continue;
        const long differing = differing_pixels(before, after, kept.frame);
        const long area = static_cast<long>(kept.frame[2]) * kept.frame[3];
        EXPECT_GE(differing, 0) << label;
        EXPECT_LT(differing, area / 20) << label << ": " << differing << " of " << area << " pixels differ";
    }
}

bool clickable(RealShell& shell, const std::string& label) {
    return pump_until([&] {
        auto window = shell.app().get_window(label);
        if (!window) return false;
        Result<bool> visible = window->is_visible();
        if (!visible.ok() || !*visible) return false;
        auto held = windows::widget_pointer_states().lock();
        if (!held.ok()) return false;
        auto found = (*held)->entries.find(label);
        return found != (*held)->entries.end() && !found->second.rects.empty();
    });
}

const std::string timer_value = "document.querySelector('[data-testid=work-timer-value]')?.textContent ?? ''";
const std::string timer_button = "document.querySelector('[data-testid=work-timer-button]')?.textContent ?? ''";

// The timer's shown value moves on past `after`, as a running timer's does.
bool timer_runs_past(RealShell& shell, const std::string& after) {
    return !shell
                .wait_value(timer, "(() => { const v = " + timer_value + "; return /^\\d\\d:\\d\\d$/.test(v) && v > " +
                                       js_text(after) + " ? v : ''; })()")
                .empty();
}

struct Scene {
    std::map<std::string, Shown> widgets;
    std::string main_path;
    std::string pause_label;  // the timer's button while it runs
    std::string value;        // the timer's value when the scene was taken
    std::string picture;
};

// Signed in (the bar and the menu launched by themselves), the main window on the calendar, four
// bubbles opened and laid out as a board, the agent as a ghost and the schedule translucent, and the
// work timer started with real clicks.
Scene set_the_scene(RealShell& shell, const std::string& locale) {
    Scene scene;
    const std::string menu = RealShell::widget_label("menu");
    EXPECT_TRUE(shell.wait_mounted(bar));
    EXPECT_TRUE(shell.wait_mounted(menu));
    // The launch after sign-in has laid out its windows: it closes none of the bubbles opened after.
    EXPECT_FALSE(shell.wait_value("main", "window.__TEROA__.invoke('get_widget_window_state', { input: { bubbleType: "
                                          "'menu', windowId: 'menu' } }).then((s) => s.windowVisible === true)")
                     .empty());
    EXPECT_TRUE(shell.navigate_main("/app/calendar/"));
    // In the room the main window works in, as the bar opens them.
    const std::string room = shell.wait_value(
        "main", "window.__TEROA__.invoke('read_active_project_room').then((r) => (r && r.roomId) || 'none')");
    EXPECT_NE(room, "none");
    std::string windows;
    for (const std::string& bubble : bubbles)
        windows += std::string(windows.empty() ? "" : ", ") + "{ bubbleType: '" + bubble + "', windowId: '" + bubble +
                   "', mode: 'DEFAULT', selectedRoomId: '" + room + "', clearSelectedRoomId: false }";
    EXPECT_EQ(invoke_once(shell, "main", "open_widget_windows", "{ windows: [" + windows + "] }"), "done");
    for (const std::string& bubble : bubbles) {
        const std::string label = RealShell::widget_label(bubble);
        EXPECT_TRUE(pump_until([&] { return shell.app().get_window(label) != nullptr; })) << label;
        EXPECT_TRUE(shell.wait_mounted(label)) << label;
    }
    EXPECT_EQ(invoke_once(shell, "main", "arrange_widget_windows", "{ layout: 'board' }"), "done");
    for (const auto& [bubble, mode] : std::vector<std::pair<std::string, std::string>>{{"agent", "GHOST"},
                                                                                      {"schedule", "TRANSLUCENT"}}) {
        const std::string label = RealShell::widget_label(bubble);
        EXPECT_EQ(invoke_once(shell, label, "set_widget_window_mode",
                              "{ bubbleType: '" + bubble + "', clearSelectedRoomId: false, mode: '" + mode +
                                  "', selectedRoomId: '" + room + "', windowId: '" + bubble + "' }"),
                  "done");
        EXPECT_TRUE(shell.wait_selector(label, ".teroa-bubble-" + std::string(mode == "GHOST" ? "ghost" : "translucent")))
            << label;
    }

    EXPECT_TRUE(shell.wait_selector(timer, "[data-testid=work-timer-button]"));
    EXPECT_TRUE(clickable(shell, timer));
    EXPECT_TRUE(shell.click(timer, ".teroa-timer-kinds [data-tab=work]"));
    EXPECT_FALSE(shell.wait_value(timer, "document.querySelector('.teroa-timer-kinds [data-tab=work][aria-selected=true]')"
                                         " !== null").empty());
    const std::string start_label = shell.wait_value(timer, timer_button);
    EXPECT_TRUE(shell.click(timer, "[data-testid=work-timer-button]"));
    scene.pause_label = shell.wait_value(timer, "(() => { const t = " + timer_button + "; return t && t !== " +
                                                    js_text(start_label) + " ? t : ''; })()");
    EXPECT_EQ(scene.pause_label, locale == "ko" ? "일시정지" : "Pause");
    EXPECT_TRUE(timer_runs_past(shell, "00:00"));

    // Everything has settled where it goes: the board's places, the modes' sizes.
    EXPECT_TRUE(pump_until([&] {
        const auto first = shown_widgets(shell);
        for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
        return first == shown_widgets(shell);
    }));
    scene.widgets = shown_widgets(shell);
    for (const auto& [label, kept] : scene.widgets) {
        EXPECT_TRUE(kept.exists && kept.visible && kept.window_visible) << label << ": " << kept;
    }
    scene.main_path = shell.wait_value("main", "location.pathname");
    scene.value = shell.wait_value(timer, timer_value);
    return scene;
}

std::string picture(RealShell& shell, const std::string& name) {
    // The pointer off the windows, so that no hover or tooltip differs, and the main window the
    // active one (its title bar shows through the translucent bubbles), as a click in it leaves it.
    xdotool({"mousemove", "1900", "1060"});
    xdotool({"search", "--name", "^Teroa main$", "windowactivate", "--sync"});
    for (const std::string& label : widget_labels()) shell.wait_painted(label);
    shell.wait_painted("main");
    return shell.screenshot(name);
}

// Every window is back as the scene had it: by label, place and mode, the main page where it was and
// still signed in, the timer still running.
void expect_scene_back(RealShell& shell, const Scene& scene) {
    for (const std::string& label : widget_labels())
        EXPECT_FALSE(shell.wait_value(label, "window.__beforeEnd !== true && (" + mounted_page + ")").empty()) << label;
    EXPECT_FALSE(shell.wait_value("main", "window.__beforeEnd !== true && (" + mounted_page + ")").empty());
    EXPECT_TRUE(widgets_as(shell, scene.widgets));
    for (const auto& [label, kept] : scene.widgets)
        EXPECT_EQ(shown(shell, label), kept) << label;
    EXPECT_TRUE(shell.wait_selector(RealShell::widget_label("agent"), ".teroa-bubble-ghost"));
    EXPECT_TRUE(shell.wait_selector(RealShell::widget_label("schedule"), ".teroa-bubble-translucent"));
    EXPECT_EQ(shell.wait_value("main", "localStorage.getItem('teroa-auth-session') !== null && location.pathname"),
              scene.main_path);
    EXPECT_EQ(shell.wait_value(timer, "(() => { const t = " + timer_button + "; return t === " +
                                          js_text(scene.pause_label) + " ? t : ''; })()"),
              scene.pause_label);
    EXPECT_TRUE(timer_runs_past(shell, scene.value));
}

void mark_pages(RealShell& shell, const std::vector<std::string>& labels) {
    for (const std::string& label : labels) {
        shell.run(label, "window.__beforeEnd = true");
        EXPECT_FALSE(shell.wait_value(label, "window.__beforeEnd === true").empty()) << label;
    }
}

void kill_web_processes() {
    const std::vector<pid_t> web = own_web_processes();
    EXPECT_FALSE(web.empty());
    for (pid_t pid : web) ::kill(pid, SIGKILL);
}

std::vector<std::string> every_label() {
    std::vector<std::string> labels = widget_labels();
    labels.push_back("main");
    return labels;
}

class WebProcessEndWindowsX11 : public ::testing::TestWithParam<std::string> {};

TEST_P(WebProcessEndWindowsX11, EveryWindowComesBackAsTheUserLeftIt) {
    const std::string locale = GetParam();
    ASSERT_TRUE(shared_fake_service().reset().ok());
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    Scene scene = set_the_scene(shell, locale);
    ASSERT_FALSE(HasFailure());
    scene.picture = picture(shell, "web-process-windows-before-" + locale + ".png");

    mark_pages(shell, every_label());
    kill_web_processes();
    expect_scene_back(shell, scene);
    expect_same_picture(scene.picture, picture(shell, "web-process-windows-after-" + locale + ".png"),
                        scene.widgets);
}

TEST_P(WebProcessEndWindowsX11, AThirdEndWithinAMinuteShowsOneNoticeWhoseButtonBringsEveryWindowBack) {
    const std::string locale = GetParam();
    ASSERT_TRUE(shared_fake_service().reset().ok());
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    Scene scene = set_the_scene(shell, locale);
    ASSERT_FALSE(HasFailure());
    scene.picture = picture(shell, "web-process-retry-before-" + locale + ".png");

    for (int end = 1; end <= 2; ++end) {
        mark_pages(shell, every_label());
        kill_web_processes();
        expect_scene_back(shell, scene);
        ASSERT_FALSE(HasFailure()) << "after end " << end;
        scene.value = shell.wait_value(timer, timer_value);
    }

    // The third: the notice in the main window alone, every widget window hidden until it is pressed.
    mark_pages(shell, every_label());
    kill_web_processes();
    const std::string button = locale == "ko" ? "다시 시도" : "Try again";
    EXPECT_FALSE(shell.wait_value("main", notice_showing(button)).empty());
    for (const std::string& label : widget_labels())
        EXPECT_TRUE(pump_until([&] { return !shown(shell, label).visible; })) << label;
    // Where the bar and each bubble were, a click reaches what lies below.
    const std::vector<int> main_frame = shell.window_frame("main");
    for (const auto& [label, kept] : scene.widgets) {
        const int x = kept.frame[0] + kept.frame[2] / 2, y = kept.frame[1] + kept.frame[3] / 2;
        // Below the main window's title bar, which is the window manager's.
        const bool over_main = x >= main_frame[0] && x < main_frame[0] + main_frame[2] && y >= main_frame[1] + 40 &&
                               y < main_frame[1] + main_frame[3];
        if (over_main) {
            EXPECT_TRUE(pump_until([&] { return title_of_window_at(x, y) == kMainWindowTitle; })) << label;
        }
    }
    // One notice on the screen: the hidden windows show nothing.
    int notices = 0;
    for (const std::string& label : every_label())
        if (visible(shell, label) && shell.wait_value(label, "String(document.getElementById('retry') !== null)") == "true")
            ++notices;
    EXPECT_EQ(notices, 1);
    xdotool({"mousemove", "1900", "1060"});
    shell.wait_painted("main");
    EXPECT_FALSE(shell.screenshot("web-process-one-notice-" + locale + ".png").empty());

    // Its button, pressed with the real pointer, brings back every window.
    ASSERT_TRUE(shell.click("main", "#retry"));
    expect_scene_back(shell, scene);
    expect_same_picture(scene.picture, picture(shell, "web-process-retry-after-" + locale + ".png"), scene.widgets);
}

INSTANTIATE_TEST_SUITE_P(Languages, WebProcessEndWindowsX11, ::testing::Values("ko", "en"));

}  // namespace
}  // namespace teroa::testing

#endif
