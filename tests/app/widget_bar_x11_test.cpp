// The real bar and the onboarding overlay in the real shell against the fake service, driven with
// the real pointer: the bar's chips, preview and menu in Korean and English, a drag of the bar by
// its nav, and the overlay's steps and choice. Screenshots go to build/screenshots.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/pump_until.h"
#include "support/virtual_display.h"
#include "support/x11_window_at.h"

namespace teroa::testing {
namespace {

const std::string bar = RealShell::widget_label("bar");

bool window_open(RealShell& shell, const std::string& label) {
    return shell.app().get_window(label) != nullptr;
}

// Closes a bubble through the close command, as its page's close control does: the command also
// marks the bubble hidden in the shell's widget store. A window destroyed by itself stays listed
// as shown there, and the next launch's reuse check then fails and closes every widget window.
void close_bubble(RealShell& shell, const std::string& bubble) {
    const std::string target = "{ input: { bubbleType: '" + bubble + "', windowId: '" + bubble + "' } }";
    EXPECT_EQ(shell.wait_value("main", "window.__TEROA__.invoke('close_widget_window', " + target +
                                           ").then((state) => state.windowVisible === false)"),
              "true")
        << bubble;
    EXPECT_TRUE(pump_until([&] { return !window_open(shell, RealShell::widget_label(bubble)); })) << bubble;
}

// What the launch after sign-in does first: widget windows may open.
void enable_widgets(RealShell& shell) {
    EXPECT_FALSE(
        shell
            .wait_value(
                "main",
                "window.__TEROA__.invoke('set_authenticated_surfaces_enabled', { input: { enabled: true } })"
                ".then(() => window.__TEROA__.invoke('get_authenticated_surfaces_enabled'))")
            .empty());
}

// The centre of an element on the screen.
std::vector<int> screen_centre(RealShell& shell, const std::string& label, const std::string& selector) {
    const std::string centre = shell.wait_value(
        label,
        "(() => { const e = document.querySelector('" + selector +
            "'); if (!e) return false; const r = e.getBoundingClientRect(); return Math.round(r.left + "
            "r.width / 2) + ',' + Math.round(r.top + r.height / 2); })()");
    const std::vector<int> origin = shell.content_origin(label);
    int x = 0, y = 0;
    if (origin.empty() || std::sscanf(centre.c_str(), "%d,%d", &x, &y) != 2) return {};
    return {origin[0] + x, origin[1] + y};
}

// When the unread count rises (the bar's first quick load knows of no alert, the next one of the
// service's), the bell's pop label shows for a few seconds and pushes the orb and the chips aside.
// Waits until the bell shows the service's count with no pop label, also once the effect that
// would pop it has had its turn (it runs after the count is drawn).
void wait_pop_label_gone(RealShell& shell, const std::string& label) {
    shell.run(label, R"JS((() => {
  const popped = () => document.querySelector(".teroa-bar-pop") !== null;
  const counted = () => document.querySelector(".teroa-bar-badge") !== null;
  window.__teroaPopGone = false;
  const look = () => {
    if (popped()) window.__teroaPopGone = false;
    if (popped() || !counted() || window.__teroaPopGone) return;
    const after = (frames, then) => requestAnimationFrame(() => (frames > 1 ? after(frames - 1, then) : setTimeout(then, 0)));
    after(3, () => { if (!popped() && counted()) window.__teroaPopGone = true; });
  };
  new MutationObserver(look).observe(document.body, { subtree: true, childList: true });
  look();
})();)JS");
    EXPECT_FALSE(shell.wait_value(label, "window.__teroaPopGone === true").empty());
}

// Two frames of the page have been drawn: what it shows is on the screen for a screenshot.
void settle(RealShell& shell, const std::string& label) {
    shell.wait_value(
        label, "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
}

// True when every element the selector finds lies inside the window's page.
std::string inside_window(const std::string& selector) {
    return "[...document.querySelectorAll('" + selector +
           "')].every((e) => { const r = e.getBoundingClientRect(); return r.width > 0 && r.left >= 0 && "
           "r.top >= "
           "0 && r.right <= innerWidth && r.bottom <= innerHeight; })";
}

TEST(WidgetBarX11, ChipsPreviewMenuAndDragInKoreanAndEnglish) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    enable_widgets(shell);
    ASSERT_TRUE(shell.open_widget("bar").ok());
    wait_pop_label_gone(shell, bar);

    // Every bubble parked: the bar gets its items through the shell's event.
    shell.run(bar, "window.__TEROA__.invoke('seed_widget_bar_items', { input: { selectedRoomId: null } });");
    EXPECT_EQ(
        shell.wait_value(
            bar,
            "[...document.querySelectorAll('.teroa-bar-chip')].map((c) => c.dataset.bubble).sort().join() "
            "=== 'chat,memo,schedule,timer,todo' && 'chips'"),
        "chips");
    EXPECT_EQ(shell.wait_value(bar, "document.querySelector('.teroa-bar-orb').getAttribute('aria-label')"),
              "테로아 메뉴 열기");
    EXPECT_FALSE(shell.wait_value(bar, inside_window(".teroa-bar-nav")).empty());
    settle(shell, bar);
    EXPECT_FALSE(shell.screenshot("widget-bar-ko.png").empty());

    // Hovering a chip with the real pointer shows its preview. On a loaded machine the first hover's
    // preview was once gone before it was seen (a crossing event while the input shape changed under
    // the pointer, not yet explained): the pointer goes to another chip and back, at most twice more.
    bool previewed = false;
    for (int attempt = 0; attempt < 3 && !previewed; ++attempt) {
        if (attempt > 0) {
            ASSERT_TRUE(shell.point_at(bar, ".teroa-bar-chip[data-bubble=\"todo\"]"));
        }
        ASSERT_TRUE(shell.point_at(bar, ".teroa-bar-chip[data-bubble=\"memo\"]"));
        previewed = shell.wait_selector(bar, ".teroa-bar-preview");
    }
    EXPECT_TRUE(previewed);
    EXPECT_FALSE(shell.wait_value(bar, inside_window(".teroa-bar-preview")).empty());
    settle(shell, bar);
    EXPECT_FALSE(shell.screenshot("widget-bar-preview-ko.png").empty());

    // The brand orb opens the menu; its bubble shortcut opens the memo window.
    ASSERT_TRUE(shell.click(bar, ".teroa-bar-orb"));
    ASSERT_TRUE(shell.wait_selector(bar, "[role=menu]"));
    EXPECT_FALSE(shell.wait_value(bar, inside_window(".teroa-bar-menu")).empty());
    EXPECT_FALSE(
        shell
            .wait_value(bar,
                        "document.querySelector('[role=menu]').textContent.includes('개인 모드') || "
                        "document.querySelector('[role=menu]').textContent.includes('프로젝트룸으로 전환')")
            .empty());
    settle(shell, bar);
    EXPECT_FALSE(shell.screenshot("widget-bar-menu-ko.png").empty());
    ASSERT_TRUE(shell.click(bar, "[role=menu] [data-bubble=\"memo\"]"));
    EXPECT_TRUE(pump_until([&] { return window_open(shell, RealShell::widget_label("memo")); }));
    EXPECT_FALSE(shell.wait_value(bar, "document.querySelector('[role=menu]') === null").empty());
    close_bubble(shell, "memo");
    const std::shared_ptr<platform::Window> bar_window = shell.app().get_window(bar);

    // The same bar in English.
    shell.set_locale("en");
    EXPECT_EQ(shell.wait_value(bar, "document.querySelector('.teroa-bar-orb')?.getAttribute('aria-label')"),
              "Open Teroa menu");
    EXPECT_FALSE(shell
                     .wait_value(bar,
                                 "document.querySelector('.teroa-bar-chip[data-bubble=\"todo\"]')?."
                                 "textContent.startsWith('To-do')")
                     .empty());
    wait_pop_label_gone(shell, bar);
    // The launch after the main window's reload kept the widget windows it found.
    EXPECT_EQ(shell.app().get_window(bar), bar_window);
    settle(shell, bar);
    EXPECT_FALSE(shell.screenshot("widget-bar-en.png").empty());
    // After a reload the page's first report of where it takes the pointer is not in force (the
    // pointer passes through the nav); opening the menu from the page makes it report again.
    shell.run(bar, "document.querySelector('.teroa-bar-orb').click();");
    ASSERT_TRUE(shell.wait_selector(bar, "[role=menu]"));
    EXPECT_FALSE(shell.wait_value(bar, inside_window(".teroa-bar-menu")).empty());
    EXPECT_FALSE(
        shell.wait_value(bar, "document.querySelector('[role=menu]').textContent.includes('Quit Teroa')")
            .empty());
    settle(shell, bar);
    EXPECT_FALSE(shell.screenshot("widget-bar-menu-en.png").empty());
    ASSERT_TRUE(shell.click(bar, ".teroa-bar-orb"));
    ASSERT_FALSE(shell.wait_value(bar, "document.querySelector('[role=menu]') === null").empty());

    // A drag by the divider between the orb and the chips moves the window with the pointer across
    // the screen (1080 pixels high): from the lower half to the top, where the preview opens below
    // the nav, or from the upper half to the bottom, where it opens above.
    shell.run(bar,
              "document.addEventListener('pointerup', (e) => { window.__release = [e.clientX, e.clientY]; }, "
              "true);");
    const std::vector<int> before = shell.window_frame(bar);
    const std::vector<int> grip = screen_centre(shell, bar, ".teroa-bar-divider");
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(grip.size(), 2u);
    ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(grip[0]), std::to_string(grip[1])}), 0);
    ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
    // The window manager's move begins only once the page has seen the pointer go 4 pixels with the
    // button down and asked for it, from wherever the pointer is then; moves made before that are
    // lost, so the pointer goes 6 pixels to and fro until the window follows it.
    int nudges = 0;
    std::vector<int> start;
    ASSERT_TRUE(pump_until(
        [&] {
            start = shell.window_frame(bar);
            if (start.size() == 4 && start != before) return true;
            xdotool({"mousemove", std::to_string(grip[0] + 6 * (++nudges % 2)), std::to_string(grip[1])});
            return false;
        },
        generous_deadline, std::chrono::milliseconds(50)));
    const int at_x = grip[0] + 6 * (nudges % 2);
    const int steps = 40;
    const bool upwards = grip[1] > 540;
    const int dx = 3, dy = ((upwards ? 60 : 1020) - grip[1]) / steps;
    for (int step = 1; step <= steps; ++step)
        xdotool({"mousemove", std::to_string(at_x + step * dx), std::to_string(grip[1] + step * dy)});
    EXPECT_TRUE(pump_until([&] {
        const std::vector<int> now = shell.window_frame(bar);
        return now.size() == 4 && now[0] >= start[0] + steps * dx - 8 &&
               (upwards ? now[1] < start[1] - 200 : now[1] > start[1] + 200);
    }));
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
    EXPECT_FALSE(
        shell
            .wait_value(bar,
                        std::string("document.querySelector('.teroa-bar-root').dataset.placement === '") +
                            (upwards ? "below" : "above") + "'")
            .empty());
    EXPECT_FALSE(shell.wait_value(bar, inside_window(".teroa-bar-nav")).empty());
    // The nav stayed under the pointer when it moved to the other edge: the release landed on it.
    EXPECT_FALSE(
        shell
            .wait_value(
                bar,
                "(() => { const r = document.querySelector('.teroa-bar-nav').getBoundingClientRect(); "
                "const [x, y] = window.__release || []; return x >= r.left && x <= r.right && y >= r.top && "
                "y <= r.bottom; })()")
            .empty());
    settle(shell, bar);
    EXPECT_FALSE(shell.screenshot("widget-bar-dragged-en.png").empty());
}

// A box of the screen: x, y, width, height.
using Box = std::vector<int>;

// The box an element takes on the screen, once it is drawn; empty when there is none.
Box screen_box(RealShell& shell, const std::string& label, const std::string& selector) {
    const std::string box = shell.wait_value(
        label, "(() => { const e = document.querySelector('" + selector +
                   "'); if (!e) return false; const r = e.getBoundingClientRect(); return r.width > 0 && "
                   "[Math.floor(r.left), Math.floor(r.top), Math.ceil(r.width), Math.ceil(r.height)].join(','); "
                   "})()");
    const std::vector<int> origin = shell.content_origin(label);
    int x = 0, y = 0, w = 0, h = 0;
    if (origin.size() != 2 || std::sscanf(box.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) != 4) return {};
    return {origin[0] + x, origin[1] + y, w, h};
}

// The share of the pixels of `box` that differ (beyond a little colour noise) between two
// screenshots, leaving out the `masks` (other windows that came between); 1 when it cannot tell.
double changed_share(const std::string& before, const std::string& after, const Box& box,
                     const std::vector<Box>& masks = {}) {
    const std::string geometry = std::to_string(box[2]) + "x" + std::to_string(box[3]) + "+" +
                                 std::to_string(box[0]) + "+" + std::to_string(box[1]);
    std::vector<std::string> paint;
    for (const Box& mask : masks) {
        paint.insert(paint.end(), {"-fill", "black", "-draw",
                                   "rectangle " + std::to_string(mask[0] - box[0]) + "," +
                                       std::to_string(mask[1] - box[1]) + " " +
                                       std::to_string(mask[0] - box[0] + mask[2]) + "," +
                                       std::to_string(mask[1] - box[1] + mask[3])});
    }
    const auto crop = [&](const std::string& from, const std::string& to) {
        std::vector<std::string> argv = {"convert", from, "-crop", geometry, "+repage"};
        argv.insert(argv.end(), paint.begin(), paint.end());
        argv.push_back(to);
        return run_program(argv) == 0;
    };
    const std::string a = before + ".box.png", b = after + ".box.png";
    if (!crop(before, a) || !crop(after, b)) return 1;
    // compare prints the number of differing pixels on standard error.
    const std::string command = "compare -metric AE -fuzz 6% '" + a + "' '" + b + "' null: 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 1;
    char buffer[128] = {};
    const std::size_t got = fread(buffer, 1, sizeof buffer - 1, pipe);
    pclose(pipe);
    buffer[got] = '\0';
    char* end = nullptr;
    const double differing = std::strtod(buffer, &end);
    if (end == buffer) return 1;
    return differing / (static_cast<double>(box[2]) * box[3]);
}

// A point of the main window's page that takes the pointer and lies outside the bar window.
std::vector<int> point_on_main_window(RealShell& shell) {
    const std::vector<int> main = shell.window_frame("main");
    const std::vector<int> bar_frame = shell.window_frame(bar);
    if (main.size() != 4 || bar_frame.size() != 4) return {};
    for (int y = main[1] + 120; y < main[1] + main[3] - 20; y += 60)
        for (int x = main[0] + 40; x < main[0] + main[2] - 20; x += 80) {
            const bool in_bar = x >= bar_frame[0] && x < bar_frame[0] + bar_frame[2] && y >= bar_frame[1] &&
                                y < bar_frame[1] + bar_frame[3];
            if (!in_bar && title_of_window_at(x, y) == kMainWindowTitle) return {x, y};
        }
    return {};
}

// The real pointer leaving the bar for another window takes the chip's preview away, on the
// screen too; a bubble chosen in the menu closes the menu at once, before its window comes.
TEST(WidgetBarX11, PreviewGoesWithThePointerAndTheMenuClosesOnItsBubble) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    // A page that stays still under the bar's see-through parts.
    ASSERT_TRUE(shell.navigate_main("/app/settings/#account"));
    enable_widgets(shell);
    ASSERT_TRUE(shell.open_widget("bar").ok());
    wait_pop_label_gone(shell, bar);
    shell.run(bar, "window.__TEROA__.invoke('seed_widget_bar_items', { input: { selectedRoomId: null } });");
    ASSERT_FALSE(shell.wait_value(bar, "document.querySelector('.teroa-bar-chip[data-bubble=\"memo\"]') !== null").empty());
    const std::vector<int> away = point_on_main_window(shell);
    ASSERT_EQ(away.size(), 2u) << "no point of the main window outside the bar";
    ASSERT_EQ(xdotool({"mousemove", std::to_string(away[0]), std::to_string(away[1])}), 0);
    settle(shell, bar);
    const std::string at_rest = shell.screenshot("widget-bar-at-rest-ko.png");
    ASSERT_FALSE(at_rest.empty());

    // Hovered, the chip's preview is drawn over what lay there.
    bool previewed = false;
    for (int attempt = 0; attempt < 3 && !previewed; ++attempt) {
        if (attempt > 0) {
            ASSERT_TRUE(shell.point_at(bar, ".teroa-bar-chip[data-bubble=\"todo\"]"));
        }
        ASSERT_TRUE(shell.point_at(bar, ".teroa-bar-chip[data-bubble=\"memo\"]"));
        previewed = shell.wait_selector(bar, ".teroa-bar-preview");
    }
    ASSERT_TRUE(previewed);
    const Box preview = screen_box(shell, bar, ".teroa-bar-preview");
    ASSERT_EQ(preview.size(), 4u);
    settle(shell, bar);
    const std::string hovered = shell.screenshot("widget-bar-preview-hover-ko.png");
    EXPECT_GT(changed_share(at_rest, hovered, preview), 0.2);

    // The pointer goes to the main window: the preview leaves the page and the screen.
    ASSERT_EQ(xdotool({"mousemove", std::to_string(away[0]), std::to_string(away[1])}), 0);
    EXPECT_TRUE(pump_until([&] { return pointer_is_at(away[0], away[1]); }));
    EXPECT_FALSE(shell.wait_value(bar, "document.querySelector('.teroa-bar-preview') === null").empty());
    std::string left;
    double left_share = 1;
    EXPECT_TRUE(pump_until([&] {
        left = shell.screenshot("widget-bar-preview-left-ko.png");
        left_share = !left.empty() ? changed_share(at_rest, left, preview) : 1;
        return left_share < 0.02;
    })) << "the preview's pixels stayed: " << left_share << " of them differ from the bar at rest";

    // The orb opens the menu; its memo shortcut closes it, on the screen too (the memo window that
    // opens meanwhile left out of the comparison).
    ASSERT_TRUE(shell.click(bar, ".teroa-bar-orb"));
    ASSERT_TRUE(shell.wait_selector(bar, "[role=menu]"));
    const Box menu = screen_box(shell, bar, ".teroa-bar-menu");
    ASSERT_EQ(menu.size(), 4u);
    settle(shell, bar);
    const std::string opened = shell.screenshot("widget-bar-menu-open-ko.png");
    // A light panel over a light page: less of it differs than of the preview over the desktop.
    EXPECT_GT(changed_share(at_rest, opened, menu), 0.06);
    ASSERT_TRUE(shell.click(bar, "[role=menu] [data-bubble=\"memo\"]"));
    EXPECT_FALSE(shell.wait_value(bar, "document.querySelector('[role=menu]') === null").empty());
    const std::string memo = RealShell::widget_label("memo");
    EXPECT_TRUE(pump_until([&] { return window_open(shell, memo); }));
    std::string closed;
    double closed_share = 1;
    EXPECT_TRUE(pump_until([&] {
        std::vector<Box> masks;
        if (std::vector<int> frame = shell.window_frame(memo); frame.size() == 4) masks.push_back(frame);
        closed = shell.screenshot("widget-bar-menu-closed-ko.png");
        closed_share = !closed.empty() ? changed_share(at_rest, closed, menu, masks) : 1;
        return closed_share < 0.02;
    })) << "the menu's pixels stayed: " << closed_share << " of them differ from the bar at rest";
    close_bubble(shell, "memo");
}

// A chip clicked with the real pointer opens its bubble and leaves the bar; its preview goes with
// it at once, from the page and from the screen, though the pointer never left the bar.
TEST(WidgetBarX11, ThePreviewOfAClickedChipGoesWithTheChipInKoreanAndEnglish) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    ASSERT_TRUE(shell.navigate_main("/app/settings/#account"));
    enable_widgets(shell);
    ASSERT_TRUE(shell.open_widget("bar").ok());
    const std::string memo = RealShell::widget_label("memo");
    for (const std::string locale : {"ko", "en"}) {
        if (locale != "ko") shell.set_locale(locale, false);
        wait_pop_label_gone(shell, bar);
        shell.run(bar, "window.__TEROA__.invoke('seed_widget_bar_items', { input: { selectedRoomId: null } });");
        ASSERT_FALSE(
            shell.wait_value(bar, "document.querySelector('.teroa-bar-chip[data-bubble=\"memo\"]') !== null").empty())
            << locale;
        const std::vector<int> away = point_on_main_window(shell);
        ASSERT_EQ(away.size(), 2u) << "no point of the main window outside the bar";
        ASSERT_EQ(xdotool({"mousemove", std::to_string(away[0]), std::to_string(away[1])}), 0);
        settle(shell, bar);
        const std::string at_rest = shell.screenshot("widget-bar-chip-at-rest-" + locale + ".png");
        ASSERT_FALSE(at_rest.empty());

        bool previewed = false;
        for (int attempt = 0; attempt < 3 && !previewed; ++attempt) {
            if (attempt > 0) {
                ASSERT_TRUE(shell.point_at(bar, ".teroa-bar-chip[data-bubble=\"todo\"]"));
            }
            ASSERT_TRUE(shell.point_at(bar, ".teroa-bar-chip[data-bubble=\"memo\"]"));
            previewed = shell.wait_selector(bar, ".teroa-bar-preview");
        }
        ASSERT_TRUE(previewed) << locale;
        const Box preview = screen_box(shell, bar, ".teroa-bar-preview");
        ASSERT_EQ(preview.size(), 4u);
        settle(shell, bar);
        EXPECT_FALSE(shell.screenshot("widget-bar-chip-hovered-" + locale + ".png").empty());

        ASSERT_TRUE(shell.click(bar, ".teroa-bar-chip[data-bubble=\"memo\"]"));
        EXPECT_TRUE(pump_until([&] { return window_open(shell, memo); })) << locale;
        EXPECT_FALSE(
            shell
                .wait_value(bar, "document.querySelector('.teroa-bar-chip[data-bubble=\"memo\"]') === null && "
                                 "document.querySelector('.teroa-bar-preview') === null")
                .empty())
            << locale;
        std::string gone;
        double gone_share = 1;
        EXPECT_TRUE(pump_until([&] {
            std::vector<Box> masks;
            if (std::vector<int> frame = shell.window_frame(memo); frame.size() == 4) masks.push_back(frame);
            gone = shell.screenshot("widget-bar-chip-clicked-" + locale + ".png");
            gone_share = !gone.empty() ? changed_share(at_rest, gone, preview, masks) : 1;
            return gone_share < 0.02;
        })) << locale << ": the preview's pixels stayed: " << gone_share << " of them differ from the bar at rest";
        close_bubble(shell, "memo");
        EXPECT_TRUE(pump_until([&] { return !window_open(shell, memo); }));
    }
}

TEST(OnboardingOverlayX11, StepsOpenDemonstrationsAndTheBoardChoiceOpensFourBubbles) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    enable_widgets(shell);
    // The launch after sign-in is over once its menu shows: until then it may still close every
    // widget window, the overlay with them, as it lays out the start-up windows anew.
    ASSERT_EQ(
        shell.wait_value("main",
                         "window.__TEROA__.invoke('get_widget_window_state', { input: { bubbleType: 'menu', "
                         "windowId: 'menu' } }).then((state) => state.windowVisible === true)"),
        "true");
    // The bar's and the menu's windows are larger than what they draw, and a widget window that is
    // already passing the pointer through as the window manager takes it on still has its frame take
    // the clicks there. Moved to the other monitor, they stay clear of the overlay's controls.
    for (const auto& [bubble, x] : {std::pair{"bar", 2000}, std::pair{"menu", 2700}})
        shell.run(
            "main",
            std::string("window.__TEROA__.invoke('set_widget_window_position', { input: { bubbleType: '") +
                bubble + "', windowId: '" + bubble + "', x: " + std::to_string(x) + ", y: 100 } });");
    EXPECT_TRUE(pump_until([&] {
        for (const char* bubble : {"bar", "menu"}) {
            const std::vector<int> frame = shell.window_frame(RealShell::widget_label(bubble));
            if (frame.size() != 4 || frame[0] < 1920) return false;
        }
        return true;
    }));
    const std::string overlay = "onboarding-overlay";
    shell.run("main", R"JS(localStorage.setItem("teroa.onboarding.v1", JSON.stringify({
  userId: "user-1", completedAt: "2026-12-01T00:00:00Z", role: "pm", tutorialCompletedAt: "2026-12-01T00:00:00Z" }));
window.__TEROA__.invoke("open_onboarding_overlay");)JS");
    ASSERT_TRUE(pump_until([&] { return window_open(shell, overlay); }));
    ASSERT_TRUE(shell.wait_mounted(overlay));
    EXPECT_FALSE(
        shell
            .wait_value(
                overlay,
                "document.querySelector('.teroa-onboarding-progress')?.textContent === '7단계 중 1단계'")
            .empty());
    EXPECT_FALSE(
        shell
            .wait_value(
                overlay,
                inside_window(".teroa-onboarding-card, .teroa-onboarding-next, .teroa-onboarding-skip"))
            .empty());
    settle(shell, overlay);
    EXPECT_FALSE(shell.screenshot("onboarding-1-ko.png").empty());

    // The second step shows the menu orb as its demonstration.
    ASSERT_TRUE(shell.click(overlay, ".teroa-onboarding-next"));
    ASSERT_FALSE(shell.wait_value(overlay, "document.querySelector('main').dataset.step === '2'").empty());
    EXPECT_TRUE(pump_until([&] { return window_open(shell, RealShell::widget_label("menu")); }));
    for (int step = 3; step <= 6; ++step) {
        ASSERT_TRUE(shell.click(overlay, ".teroa-onboarding-next"));
        ASSERT_FALSE(shell
                         .wait_value(overlay, "document.querySelector('main').dataset.step === '" +
                                                  std::to_string(step) + "'")
                         .empty());
    }
    ASSERT_TRUE(shell.click(overlay, "[data-mode=\"board\"]"));
    EXPECT_FALSE(
        shell
            .wait_value(overlay,
                        "document.querySelector('[data-mode=board]').getAttribute('aria-checked') === 'true'")
            .empty());
    EXPECT_FALSE(shell
                     .wait_value(overlay, inside_window(
                                              "[role=radio], .teroa-onboarding-next, .teroa-onboarding-back"))
                     .empty());
    settle(shell, overlay);
    EXPECT_FALSE(shell.screenshot("onboarding-6-ko.png").empty());
    ASSERT_TRUE(shell.click(overlay, ".teroa-onboarding-next"));
    ASSERT_FALSE(shell.wait_value(overlay, "document.querySelector('main').dataset.step === '7'").empty());
    ASSERT_TRUE(shell.click(overlay, ".teroa-onboarding-next"));

    // The overlay goes last, after the board's bubbles opened and its own demonstration closed.
    EXPECT_TRUE(pump_until([&] { return !window_open(shell, overlay); }));
    for (const char* bubble : {"todo", "agent", "schedule", "timer"})
        EXPECT_TRUE(window_open(shell, RealShell::widget_label(bubble))) << bubble;
    // The menu stays: the launch after sign-in opened it before the overlay showed it, and the
    // overlay closes only what it opened itself.
    EXPECT_EQ(
        shell.wait_value("main",
                         "window.__TEROA__.invoke('get_widget_window_state', { input: { bubbleType: 'menu', "
                         "windowId: 'menu' } }).then((state) => String(state.windowVisible))"),
        "true");
    EXPECT_EQ(
        shell.wait_value("main",
                         "JSON.parse(localStorage.getItem('teroa.onboarding.v1')).desktopWidgetStartup.mode"),
        "board");
    settle(shell, RealShell::widget_label("todo"));
    EXPECT_FALSE(shell.screenshot("onboarding-finished-board.png").empty());
    for (const char* bubble : {"todo", "agent", "schedule", "timer"})
        close_bubble(shell, bubble);
}

}  // namespace
}  // namespace teroa::testing

#endif
