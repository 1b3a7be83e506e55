// The activity consent in the real shell against the fake service: while it is off, the capture
// loop runs and captures nothing; once the user turns it on in the privacy tab, the loop captures
// the window in front (one of this program's own) and the capture shows in the activity panel.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "store/local_db.h"
#include "store/sqlite.h"
#include "support/wait_until.h"

namespace teroa::testing {
namespace {

const std::string main_label = "main";

// What the shell answers a command, as JSON text.
std::string invoke(RealShell& shell, const std::string& command, const std::string& args) {
    return shell.wait_value(main_label, "window.__TEROA__.invoke(\"" + command + "\", " + args +
                                            ").then((reply) => JSON.stringify(reply ?? null))");
}

// Rows of a table of the live local database, or -1 when it cannot be read.
std::int64_t row_count(RealShell& shell, const std::string& table, const std::string& where = "1") {
    Result<std::filesystem::path> data = shell.app().data_dir();
    if (!data.ok()) return -1;
    Result<sqlite::Connection> db =
        sqlite::Connection::open((*data / std::string(store::local_db_file_name)).string());
    if (!db.ok()) return -1;
    Result<sqlite::Statement> query = db->prepare("SELECT count(*) FROM " + table + " WHERE " + where);
    if (!query.ok()) return -1;
    Result<bool> row = query->step();
    if (!row.ok() || !*row) return -1;
    Result<std::int64_t> count = query->integer(0);
    return count.ok() ? *count : -1;
}

// The capture loop records only dwell it has seen grow between two of its passes, 30 s apart, so
// the first record comes a minute or more after the consent: this waits longer than one deadline.
std::string wait_long(RealShell& shell, const std::string& expression) {
    const auto deadline = std::chrono::steady_clock::now() + 4 * generous_deadline;
    std::string value;
    while (value.empty() && std::chrono::steady_clock::now() < deadline)
        value = shell.wait_value(main_label, expression);
    return value;
}

const std::string activity_switch = "[data-consent='activityDetectionEnabled'] button[role='switch']";

TEST(ActivityConsentX11, NothingIsCapturedWithoutConsentAndCapturesShowOnceItIsGiven) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "en"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    ASSERT_TRUE(shell.navigate_main("/app/settings/#privacy"));
    ASSERT_FALSE(
        shell
            .wait_value(main_label,
                        "document.querySelector('[role=tab][aria-selected=true]')?.id === "
                        "'settings-tab-privacy' && document.querySelector('.activity-panel') !== null")
            .empty());

    // The panel lists the service's sample of today; a capture here is of this program itself.
    const std::string app_name = std::filesystem::read_symlink("/proc/self/exe").stem().string();
    const std::string own_row =
        "[...document.querySelectorAll('.activity-row')].find((row) => "
        "row.querySelector('.activity-app')?.textContent === \"" +
        app_name + "\")";

    // Consent off: the loop's pass has run (it says it attempted a capture) and stopped short.
    const std::string off_line = shell.wait_value(
        main_label,
        "(() => { const line = document.querySelector('.activity-capture-line')?.textContent ?? ''; "
        "const badge = document.querySelector('[data-capture-badge]')?.textContent ?? ''; "
        "return line === 'Last auto capture was attempted.' && badge === 'Auto capture off' ? line : ''; "
        "})()");
    ASSERT_FALSE(off_line.empty()) << "the capture loop did not run its pass";
    EXPECT_EQ(shell.wait_value(main_label, "document.querySelector(\"" + activity_switch +
                                               "\")?.getAttribute('aria-checked')"),
              "false");
    // Nothing was captured or buffered, and nothing reached the service.
    const std::string staged = invoke(shell, "stage_activity_contexts_for_sync", "{ input: { limit: 100 } }");
    EXPECT_NE(staged.find("\"activities\":[]"), std::string::npos) << staged;
    EXPECT_EQ(row_count(shell, "local_activity_focus"), 0);
    EXPECT_EQ(row_count(shell, "local_activity_buffer"), 0);
    EXPECT_EQ(shell.service().request_log().find("/api/activity/current-app"), std::string::npos);
    EXPECT_FALSE(shell
                     .wait_value(main_label, "document.querySelector('.activity-row') !== null && " +
                                                 own_row + " === undefined")
                     .empty());
    EXPECT_FALSE(shell.screenshot("activity-consent-off-en.png").empty());

    // Consent on with a real click: the service stores it and the loop captures this program's
    // window in front, which shows as a row of today's activity.
    ASSERT_FALSE(
        shell
            .wait_value(main_label, "document.querySelector(\"" + activity_switch + "\")?.disabled === false")
            .empty());
    ASSERT_TRUE(shell.click(main_label, activity_switch));
    EXPECT_EQ(shell.wait_value(main_label,
                               "(() => { const on = document.querySelector(\"" + activity_switch +
                                   "\")?.getAttribute('aria-checked'); return on === 'true' ? on : ''; })()"),
              "true");
    const std::string row = wait_long(shell, own_row + "?.textContent");
    ASSERT_FALSE(row.empty()) << "no capture reached the activity panel";
    EXPECT_NE(shell.service().request_log().find("ACTIVITY_CONTEXT"), std::string::npos);
    EXPECT_NE(shell.service().request_log().find("/api/activity/current-app"), std::string::npos);
    EXPECT_EQ(row_count(shell, "local_activity_focus", "app_name = '" + app_name + "'"), 1);
    EXPECT_GE(row_count(shell, "local_activity_buffer", "sync_status = 'SYNCED'"), 1);
    const std::string line = shell.wait_value(
        main_label,
        "(() => { const line = document.querySelector('.activity-capture-line')?.textContent ?? ''; "
        "return line.startsWith('Last record: ') ? line : ''; })()");
    EXPECT_NE(line.find(app_name), std::string::npos) << line;
    EXPECT_FALSE(shell.screenshot("activity-consent-on-en.png").empty());

    // The same panel in Korean, after the reload: the capture is still listed.
    shell.set_locale("ko");
    EXPECT_FALSE(
        shell
            .wait_value(main_label, "document.documentElement.lang === 'ko' && " + own_row + " !== undefined")
            .empty());
    // The reloaded page's loop reads the stored consent and goes on capturing.
    EXPECT_FALSE(shell
                     .wait_value(main_label,
                                 "(() => { const line = "
                                 "document.querySelector('.activity-capture-line')?.textContent ?? ''; "
                                 "return line !== '' && line !== '아직 자동 캡처 결과가 없습니다.'; })()")
                     .empty());
    EXPECT_FALSE(shell.screenshot("activity-consent-on-ko.png").empty());
}

}  // namespace
}  // namespace teroa::testing

#endif
