// The first run of a signed-in user in the real shell against the fake service: the main window asks
// for a role, which sets up the home board, shows the workspace tour, and at its end the shell opens
// the onboarding overlay window. Screenshots go to build/screenshots.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <string>

#include "support/pump_until.h"

namespace teroa::testing {
namespace {

// Two frames of the page have been drawn: what it shows is on the screen for a screenshot.
void settle(RealShell& shell, const std::string& label) {
    shell.wait_value(
        label, "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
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
    settle(shell, overlay);
    EXPECT_FALSE(shell.screenshot("first-run-overlay-x11-ko.png").empty());
    shell.run(overlay, "document.querySelector('.teroa-onboarding-skip')?.click();");
    EXPECT_TRUE(pump_until([&] { return shell.app().get_window(overlay) == nullptr; }));
}

}  // namespace
}  // namespace teroa::testing

#endif
