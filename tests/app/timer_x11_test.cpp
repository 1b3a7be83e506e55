// The timer bubble in the real shell against the fake service: the work timer started and paused
// with real clicks reaches the service and the shell's timer record, and the bubble reads in Korean
// and in English. Screenshots go to the screenshot folder for a look.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <string>

namespace teroa::testing {
namespace {

const std::string timer_label = RealShell::widget_label("timer");

// The button's text and the shown value, read from the page.
std::string button_text(RealShell& shell, const std::string& wanted) {
    return shell.wait_value(timer_label, "(() => { const b = document.querySelector('[data-testid=work-timer-button]');"
                                         " return b && b.textContent === '" + wanted + "' ? b.textContent : ''; })()");
}

bool logged(RealShell& shell, const std::string& method, const std::string& path_part) {
    // The log is read until the entry shows up: the click's request may still be on its way.
    const std::string found = shell.wait_value(
        "main", "fetch('" + shell.service().origin() +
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
    // Personal scope: the kind starts on the stopwatch unless stored; the work kind is chosen by hand.
    ASSERT_TRUE(shell.click(timer_label, ".teroa-timer-kinds [data-tab=work]"));
    EXPECT_FALSE(button_text(shell, "시작").empty());
    EXPECT_FALSE(shell.screenshot("timer-bubble-ko.png").empty());

    ASSERT_TRUE(shell.click(timer_label, "[data-testid=work-timer-button]"));
    EXPECT_TRUE(logged(shell, "POST", "/api/time-logs/start")) << shell.service().request_log();
    EXPECT_FALSE(button_text(shell, "일시정지").empty());
    // The value moves on by itself while it runs.
    EXPECT_FALSE(shell
                     .wait_value(timer_label,
                                 "document.querySelector('[data-testid=work-timer-value]').textContent !== '00:00'")
                     .empty());
    // The shell keeps the running timer, for taking it up after a restart.
    EXPECT_EQ(shell.wait_value(timer_label,
                               "window.__TEROA__.invoke('recover_timer_state').then((r) => r.recoveryRequired"
                               " && r.serverTimeLogId.startsWith('time-log-') ? 'kept' : '')"),
              "kept");
    EXPECT_FALSE(shell.screenshot("timer-bubble-running-ko.png").empty());

    ASSERT_TRUE(shell.click(timer_label, "[data-testid=work-timer-button]"));
    EXPECT_TRUE(logged(shell, "PATCH", "/pause")) << shell.service().request_log();
    EXPECT_FALSE(button_text(shell, "다시 시작").empty());
    EXPECT_FALSE(shell.wait_value(timer_label, "document.body.textContent.includes('일시정지됨')").empty());

    // In English after a reload: the paused timer comes back from the service.
    shell.set_locale("en");
    ASSERT_TRUE(shell.wait_selector(timer_label, "[data-testid=work-timer-button]"));
    EXPECT_FALSE(button_text(shell, "Resume").empty());
    EXPECT_FALSE(shell.wait_value(timer_label, "document.body.textContent.includes('Paused')").empty());
    EXPECT_FALSE(shell.screenshot("timer-bubble-en.png").empty());

    ASSERT_TRUE(shell.click(timer_label, "[data-tab=pomodoro]"));
    EXPECT_FALSE(shell.wait_value(timer_label, "document.body.textContent.includes('Cycles done 0')").empty());
    EXPECT_FALSE(shell.screenshot("timer-bubble-pomodoro-en.png").empty());
}

}  // namespace
}  // namespace teroa::testing

#endif
