// The fixture that drives the real pages: signed in, the main window's pages and a widget reach the
// fake service, and a real click reaches a page's control.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

namespace teroa::testing {
namespace {

TEST(RealShellX11, SignedInPagesReachTheFakeServiceAndTakeRealClicks) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "en"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;

    // The page's own service client went to the fake service with the session's token.
    EXPECT_FALSE(shell.wait_value("main", "document.documentElement.lang === 'en'").empty());
    const std::string me =
        shell.wait_value("main", "fetch('" + shell.service().origin() +
                                     "/api/me').then((r) => r.json()).then((b) => b.data.name)");
    EXPECT_EQ(me, "Sample User");

    // A real click on a control of the page.
    shell.run("main", R"JS(const button = document.createElement("button");
button.id = "probe-button"; button.textContent = "probe";
button.style.cssText = "position:fixed;left:40px;top:40px;width:120px;height:40px;z-index:99999";
button.addEventListener("click", () => { window.__clicked = true; });
document.body.append(button);)JS");
    ASSERT_TRUE(shell.wait_selector("main", "#probe-button"));
    ASSERT_TRUE(shell.click("main", "#probe-button"));
    EXPECT_FALSE(shell.wait_value("main", "window.__clicked === true").empty());

    ASSERT_TRUE(shell.open_widget("todo").ok());
    // The widget's data load asked the fake service for the tasks.
    EXPECT_FALSE(
        shell.wait_value(RealShell::widget_label("todo"), "document.querySelector('[data-bubble]') !== null")
            .empty());
    bool asked = false;
    for (int i = 0; i < 600 && !asked; ++i) {
        asked = shell.service().request_log().find("/api/tasks") != std::string::npos;
        if (!asked) shell.wait_value("main", "new Promise((done) => setTimeout(() => done(true), 100))");
    }
    EXPECT_TRUE(asked) << shell.service().request_log();
    EXPECT_FALSE(shell.screenshot("real-shell-smoke.png").empty());
}

}  // namespace
}  // namespace teroa::testing

#endif
