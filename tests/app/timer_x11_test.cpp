// The timer bubble in the real shell against the fake service: the work timer started and paused
// with real clicks reaches the service and the shell's timer record, the running timer parked from
// the bubble's header counts on in the bar's chip, and both read in Korean and in English.
// Screenshots go to the screenshot folder for a look.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <string>

#include "support/pump_until.h"
#include "windows/pointer_poller.h"

namespace teroa::testing {
namespace {

const std::string timer_label = RealShell::widget_label("timer");

// The button's text and the shown value, read from the page.
std::string button_text(RealShell& shell, const std::string& wanted) {
    return shell.wait_value(timer_label,
                            "(() => { const b = document.querySelector('[data-testid=work-timer-button]');"
                            " return b && b.textContent === '" +
                                wanted + "' ? b.textContent : ''; })()");
}

// Shown, and its page has told the shell where it takes the pointer: a real click then reaches it.
bool clickable(RealShell& shell) {
    return pump_until([&] {
        auto window = shell.app().get_window(timer_label);
        if (!window) return false;
        Result<bool> visible = window->is_visible();
        if (!visible.ok() || !*visible) return false;
        auto held = windows::widget_pointer_states().lock();
        if (!held.ok()) return false;
        auto found = (*held)->entries.find(timer_label);
        return found != (*held)->entries.end() && !found->second.rects.empty();
    });
}

bool selected(RealShell& shell, const std::string& tab_selector) {
    return !shell
                .wait_value(timer_label,
                            "document.querySelector('" + tab_selector + "[aria-selected=true]') !== null")
                .empty();
}

// The pointer off the bubble, so that no tooltip covers it in a screenshot.
std::string screenshot(RealShell& shell, const std::string& name) {
    xdotool({"mousemove", "10", "1000"});
    return shell.screenshot(name);
}

bool logged(RealShell& shell, const std::string& method, const std::string& path_part) {
    // The log is read until the entry shows up: the click's request may still be on its way.
    const std::string found = shell.wait_value(
        "main",
        "fetch('" + shell.service().origin() +
            "/__control/requests').then((r) => r.json()).then((b) => b.data.some((e) => e.method === '" +
            method + "' && e.path.includes('" + path_part + "')))");
    return found == "true";
}

TEST(TimerBubbleX11, StartsAndPausesTheWorkTimerWithRealClicksInKoreanAndEnglish) {
    ASSERT_TRUE(shared_fake_service().reset().ok());
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;

    ASSERT_TRUE(shell.open_widget("timer").ok());
    ASSERT_TRUE(shell.wait_selector(timer_label, "[data-testid=work-timer-button]"));
    ASSERT_TRUE(clickable(shell));
    // Personal scope: the kind starts on the stopwatch unless stored; the work kind is chosen by hand.
    ASSERT_TRUE(shell.click(timer_label, ".teroa-timer-kinds [data-tab=work]"));
    ASSERT_TRUE(selected(shell, ".teroa-timer-kinds [data-tab=work]"));
    EXPECT_FALSE(button_text(shell, "시작").empty());
    EXPECT_FALSE(screenshot(shell, "timer-bubble-ko.png").empty());

    ASSERT_TRUE(shell.click(timer_label, "[data-testid=work-timer-button]"));
    ASSERT_TRUE(logged(shell, "POST", "/api/time-logs/start")) << shell.service().request_log();
    EXPECT_FALSE(button_text(shell, "일시정지").empty());
    // The value moves on by itself while it runs.
    EXPECT_FALSE(
        shell
            .wait_value(timer_label,
                        "document.querySelector('[data-testid=work-timer-value]').textContent !== '00:00'")
            .empty());
    // The shell keeps the running timer, for taking it up after a restart.
    EXPECT_EQ(shell.wait_value(timer_label,
                               "window.__TEROA__.invoke('recover_timer_state').then((r) => r.recoveryRequired"
                               " && r.serverTimeLogId.startsWith('time-log-') ? 'kept' : '')"),
              "kept");
    EXPECT_FALSE(screenshot(shell, "timer-bubble-running-ko.png").empty());

    // Parked from its own header, the running timer counts on in the bar's chip.
    const std::string bar = RealShell::widget_label("bar");
    ASSERT_TRUE(shell.open_widget("bar").ok());
    ASSERT_TRUE(shell.click(timer_label, ".teroa-bubble-header [data-control=minimize]"));
    const std::string chip = "document.querySelector('.teroa-bar-chip[data-bubble=timer]')";
    const std::string value = "(" + chip + "?.querySelector('.teroa-bar-chip-value')?.textContent ?? '')";
    const std::string first =
        shell.wait_value(bar, "(() => { const v = " + value +
                                  "; return /^\\d\\d:\\d\\d$/.test(v) && v !== '00:00' ? v : ''; })()");
    ASSERT_FALSE(first.empty());
    EXPECT_FALSE(shell.wait_value(bar, value + " > '" + first + "'").empty());
    EXPECT_EQ(shell.wait_value(bar, chip + ".getAttribute('aria-label').startsWith('타이머 ') && 'ko'"),
              "ko");
    EXPECT_FALSE(screenshot(shell, "timer-bar-chip-ko.png").empty());
    // The language chosen in the main window reaches the bar without a reload.
    shell.run("main", "localStorage.setItem('teroa-locale', 'en');");
    EXPECT_EQ(shell.wait_value(bar, chip + "?.getAttribute('aria-label').startsWith('Timer ') && 'en'"),
              "en");
    EXPECT_FALSE(screenshot(shell, "timer-bar-chip-en.png").empty());
    shell.run("main", "localStorage.setItem('teroa-locale', 'ko');");
    EXPECT_EQ(shell.wait_value(bar, chip + "?.getAttribute('aria-label').startsWith('타이머 ') && 'ko'"),
              "ko");
    // The chip brings the bubble back, still running.
    ASSERT_TRUE(shell.click(bar, ".teroa-bar-chip[data-bubble=timer]"));
    ASSERT_TRUE(shell.wait_selector(timer_label, "[data-testid=work-timer-button]"));
    ASSERT_TRUE(clickable(shell));
    EXPECT_FALSE(button_text(shell, "일시정지").empty());

    ASSERT_TRUE(shell.click(timer_label, "[data-testid=work-timer-button]"));
    EXPECT_TRUE(logged(shell, "PATCH", "/pause")) << shell.service().request_log();
    EXPECT_FALSE(button_text(shell, "다시 시작").empty());
    EXPECT_FALSE(shell.wait_value(timer_label, "document.body.textContent.includes('일시정지됨')").empty());

    // In English after a reload: the paused timer comes back from the service.
    shell.set_locale("en", /*reload_main=*/false);
    ASSERT_TRUE(shell.wait_selector(timer_label, "[data-testid=work-timer-button]"));
    ASSERT_TRUE(clickable(shell));
    EXPECT_FALSE(button_text(shell, "Resume").empty());
    EXPECT_FALSE(shell.wait_value(timer_label, "document.body.textContent.includes('Paused')").empty());
    EXPECT_FALSE(screenshot(shell, "timer-bubble-en.png").empty());

    ASSERT_TRUE(shell.click(timer_label, "[data-tab=pomodoro]"));
    ASSERT_TRUE(selected(shell, "[data-tab=pomodoro]"));
    // Shown now, at rest: a whole focus phase to go.
    const std::string pomodoro =
        shell.wait_value(timer_label,
                         "(() => { const shown = document.querySelector('.teroa-timer-pomodoro');"
                         " return shown && shown.offsetParent !== null ? shown.textContent : ''; })()");
    EXPECT_TRUE(pomodoro.starts_with("25:00Focus")) << pomodoro;
    EXPECT_NE(pomodoro.find("Cycles done 0"), std::string::npos) << pomodoro;
    EXPECT_FALSE(screenshot(shell, "timer-bubble-pomodoro-en.png").empty());

    // The ghost form of the timer: the paused value alone, as the panel showed it.
    ASSERT_TRUE(shell.click(timer_label, ".teroa-timer-modes [data-tab=work]"));
    ASSERT_TRUE(selected(shell, ".teroa-timer-modes [data-tab=work]"));
    const std::string paused =
        shell.wait_value(timer_label, "document.querySelector('[data-testid=work-timer-value]').textContent");
    shell.run(timer_label,
              R"JS(window.__TEROA__.invoke("set_widget_window_mode", { input: { bubbleType: "timer",
  clearSelectedRoomId: true, mode: "GHOST", selectedRoomId: null, windowId: "timer" } });)JS");
    EXPECT_EQ(shell.wait_value(timer_label,
                               "(() => { const ghost = document.querySelector('[data-testid=ghost-value]');"
                               " return ghost ? ghost.textContent : ''; })()"),
              paused);
    EXPECT_FALSE(
        shell.wait_value(timer_label, "document.body.textContent.includes('General timer')").empty());
    EXPECT_FALSE(screenshot(shell, "timer-bubble-ghost-en.png").empty());
}

}  // namespace
}  // namespace teroa::testing

#endif
