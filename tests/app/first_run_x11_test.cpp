// The first run of a signed-in user in the real shell against the fake service: the main window asks
// for a role, which sets up the home board, shows the workspace tour, and at its end the shell opens
// the onboarding overlay window. Screenshots go to build/screenshots.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/pump_until.h"

namespace teroa::testing {
namespace {

// Two frames of the page have been drawn: what it shows is on the screen for a screenshot.
void settle(RealShell& shell, const std::string& label) {
    shell.wait_value(
        label, "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
}

// The darkest value (0 to 1) of the screenshot's pixels in a box of the screen; -1 when unread.
double darkest_in(const std::string& shot, int x, int y, int width, int height) {
    const std::string command = "convert '" + shot + "' -crop " + std::to_string(width) + "x" + std::to_string(height) +
                                "+" + std::to_string(x) + "+" + std::to_string(y) +
                                " +repage -colorspace Gray -format '%[fx:minima]' info: 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[64] = {};
    const std::size_t got = fread(buffer, 1, sizeof buffer - 1, pipe);
    pclose(pipe);
    buffer[got] = '\0';
    char* end = nullptr;
    const double value = std::strtod(buffer, &end);
    return end == buffer ? -1 : value;
}

// Clicks an element in the page (the page's own click, not the pointer's).
void press(RealShell& shell, const std::string& selector) {
    shell.run("main", "document.querySelector('" + selector + "')?.click();");
}

TEST(FirstRunX11, TheRoleSetsUpTheBoardAndTheTourEndsInTheOverlayWindow) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko", .first_run = true});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    const std::string overlay = "onboarding-overlay";

    ASSERT_FALSE(
        shell
            .wait_value("main",
                        "document.querySelector('[data-first-run=role] h2')?.textContent === '어떤 일을 "
                        "주로 하세요?'")
            .empty());
    // The widget's launch after sign-in goes on beside it.
    EXPECT_EQ(
        shell.wait_value("main",
                         "window.__TEROA__.invoke('get_widget_window_state', { input: { bubbleType: 'menu', "
                         "windowId: 'menu' } }).then((state) => state.windowVisible === true)"),
        "true");
    press(shell, "[data-role=developer]");
    EXPECT_FALSE(
        shell
            .wait_value(
                "main",
                "document.querySelector('[data-role=developer]').getAttribute('aria-checked') === 'true'")
            .empty());
    settle(shell, "main");
    EXPECT_FALSE(shell.screenshot("first-run-role-x11-ko.png").empty());
    press(shell, "[data-first-run=role] .button.is-primary");

    // The developer's board, the stored role, then the tour.
    EXPECT_EQ(
        shell.wait_value("main",
                         "[...document.querySelectorAll('.dashboard-card')].map((card) => card.dataset.card)"
                         ".join() === 'today-todos,room-progress,schedule,focus-stats' && 'board'"),
        "board");
    EXPECT_EQ(shell.wait_value("main", "JSON.parse(localStorage.getItem('teroa.onboarding.v1')).role"),
              "developer");
    ASSERT_FALSE(
        shell.wait_value("main", "document.querySelector('[data-first-run=tour]') !== null").empty());
    press(shell, ".first-run-tour-next");
    ASSERT_FALSE(shell.wait_value("main", "document.querySelector('.first-run-tour-spot') !== null").empty());
    settle(shell, "main");
    EXPECT_FALSE(shell.screenshot("first-run-tour-x11-ko.png").empty());
    press(shell, ".first-run-tour-skip");

    // The tour's end opens the shell's overlay window; the page shows no dialog of its own for it.
    ASSERT_TRUE(pump_until([&] { return shell.app().get_window(overlay) != nullptr; }));
    ASSERT_TRUE(shell.wait_mounted(overlay));
    EXPECT_FALSE(
        shell
            .wait_value(
                overlay,
                "document.querySelector('.teroa-onboarding-progress')?.textContent === '7단계 중 1단계'")
            .empty());
    EXPECT_EQ(shell.wait_value("main", "document.querySelector('[role=dialog]') === null && 'none'"), "none");
    EXPECT_FALSE(
        shell
            .wait_value(
                "main",
                "Boolean(JSON.parse(localStorage.getItem('teroa.onboarding.v1')).widgetTutorialCompletedAt)")
            .empty());
    // The overlay draws its whole window: its card reaches every edge, so a band just inside the
    // window's edges is the card's white, not the page below, an unpainted ground or a cut shadow.
    EXPECT_EQ(shell.wait_value(overlay,
                               "(() => { const r = document.querySelector('.teroa-onboarding-card').getBoundingClientRect(); "
                               "return r.left <= 0 && r.top <= 0 && r.right >= innerWidth && r.bottom >= innerHeight && 'whole'; })()"),
              "whole");
    settle(shell, overlay);
    const std::vector<int> frame = shell.window_frame(overlay);
    ASSERT_EQ(frame.size(), 4u);
    const int inset = 3, band = 4;
    const struct {
        const char* edge;
        int x, y, width, height;
    } bands[] = {
        {"top", frame[0] + inset, frame[1] + inset, frame[2] - 2 * inset, band},
        {"bottom", frame[0] + inset, frame[1] + frame[3] - inset - band, frame[2] - 2 * inset, band},
        {"left", frame[0] + inset, frame[1] + inset, band, frame[3] - 2 * inset},
        {"right", frame[0] + frame[2] - inset - band, frame[1] + inset, band, frame[3] - 2 * inset},
    };
    // A see-through window reaches the screen through the compositor, some frames after its page
    // drew: the screen is read again until every band is white or the deadline passes.
    std::string shot;
    double darkest[std::size(bands)] = {};
    const auto every_band_white = [&] {
        shot = shell.screenshot("first-run-overlay-x11-ko.png");
        if (shot.empty()) return false;
        bool white = true;
        for (std::size_t i = 0; i < std::size(bands); ++i) {
            const auto& b = bands[i];
            darkest[i] = darkest_in(shot, b.x, b.y, b.width, b.height);
            white = white && darkest[i] > 0.97;
        }
        return white;
    };
    pump_until(every_band_white, generous_deadline, std::chrono::milliseconds(250));
    ASSERT_FALSE(shot.empty());
    for (std::size_t i = 0; i < std::size(bands); ++i) EXPECT_GT(darkest[i], 0.97) << bands[i].edge;
    shell.run(overlay, "document.querySelector('.teroa-onboarding-skip')?.click();");
    EXPECT_TRUE(pump_until([&] { return shell.app().get_window(overlay) == nullptr; }));
}

}  // namespace
}  // namespace teroa::testing

#endif
