// The home dashboard, the AI inbox, the calendar and the sign-in pages in the real shell against
// the fake service, in Korean and in English: each route opened, its content shown without
// spilling out of the window, and a real user's clicks and typing reaching the service.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace teroa::testing {
namespace {

struct Route {
    std::string path;
    // Shows once the page has its data.
    std::string ready_selector;
    // The middle of the screenshot's file name: "dashboard" run in Korean is saved as
    // pages-a-dashboard-ko.png, so two routes with the same value would share one name.
    std::string shot;
};

// Opened in this order, in one signed-in shell per language. A route added here is covered in both
// languages, provided its selector matches only once data has been drawn.
const std::vector<Route> kMemberRoutes = {
    {"/app/", "[data-card='focus-stats'] .dashboard-figure", "dashboard"},
    {"/app/agent/", ".agent-inbox-item", "agent"},
    {"/app/calendar/", ".calendar-entry", "calendar"},
};

// Compares widths only, so a page may still be taller than the window. String() turns the boolean
// into text: content 1300 wide in a window 1280 wide gives "false", which the tests compare with
// "true".
const char* kFits = "String(document.documentElement.scrollWidth <= window.innerWidth)";

// The parameter is the locale. It starts the shell, is the expected lang of the document and ends
// the screenshot names.
class PagesAX11 : public ::testing::TestWithParam<std::string> {};

TEST_P(PagesAX11, EachRouteShowsItsDataInsideTheWindow) {
    const std::string locale = GetParam();
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    // Comes before the first navigation below, so each route is opened after the service was
    // reset.
    ASSERT_TRUE(shell.service().reset().ok());

    for (const Route& route : kMemberRoutes) {
        // The same assertions run for each route; the trace puts the path into a failure's
        // message.
        SCOPED_TRACE(route.path);
        ASSERT_TRUE(shell.navigate_main(route.path));
        // Waiting for the data first matters: measured or captured earlier, the page could pass
        // while still empty.
        ASSERT_TRUE(shell.wait_selector("main", route.ready_selector));
        EXPECT_EQ(shell.wait_value("main", "document.documentElement.lang"), locale);
        EXPECT_EQ(shell.wait_value("main", kFits), "true");
        EXPECT_FALSE(shell.screenshot("pages-a-" + route.shot + "-" + locale + ".png").empty());
    }
}

// Signed in, the shell leaves these pages for "/app/": they are seen signed out.
TEST_P(PagesAX11, SignInAndReturnPagesShowWhenSignedOut) {
    const std::string locale = GetParam();
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale, .signed_in = false});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    ASSERT_TRUE(shell.navigate_main("/login/"));
    ASSERT_TRUE(shell.wait_selector("main", ".sign-in-card .teroa-auth-google"));
    EXPECT_EQ(shell.wait_value("main", "document.documentElement.lang"), locale);
    EXPECT_EQ(shell.wait_value("main", "document.querySelector('.teroa-auth-google').textContent"),
              locale == "ko" ? "구글로 로그인" : "Log in with Google");
    EXPECT_EQ(shell.wait_value("main", kFits), "true");
    EXPECT_FALSE(shell.screenshot("pages-a-login-" + locale + ".png").empty());

    // The browser's return from Google Calendar, reached without a code.
    ASSERT_TRUE(shell.navigate_main("/calendar/google/callback/"));
    ASSERT_TRUE(shell.wait_selector("main", ".sign-in-card [role='alert']"));
    // The attribute value has no quotes here because the selector already sits inside a
    // single-quoted script string.
    EXPECT_EQ(shell.wait_value("main", "document.querySelector('.sign-in-card [role=alert] p').textContent"),
              locale == "ko" ? "구글에서 연결 코드를 받지 못했습니다."
                             : "No connection code was returned from Google.");
    EXPECT_FALSE(shell.screenshot("pages-a-calendar-return-" + locale + ".png").empty());
}

// Runs each TEST_P above once per locale, every run with a shell of its own.
INSTANTIATE_TEST_SUITE_P(Languages, PagesAX11, ::testing::Values("ko", "en"));

TEST(PagesAX11Input, RealClicksAndTypingAddAnEventAndApproveASuggestion) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "en"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    ASSERT_TRUE(shell.service().reset().ok());

    ASSERT_TRUE(shell.navigate_main("/app/calendar/"));
    ASSERT_TRUE(shell.wait_selector("main", ".calendar-entry"));
    ASSERT_TRUE(shell.click("main", ".calendar-day-head .button"));
    ASSERT_TRUE(shell.wait_selector("main", "[role='dialog'] input"));
    // The title field has focus as the editor opens.
    EXPECT_EQ(shell.wait_value(
                  "main", "String(document.activeElement === document.querySelector('[role=dialog] input'))"),
              "true");
    // No field is named, so the keys go to whatever has focus; this depends on the focus checked
    // just above.
    ASSERT_TRUE(shell.type("Dentist", "main"));
    ASSERT_TRUE(shell.click("main", "[role='dialog'] button[type='submit']"));
    EXPECT_FALSE(shell.wait_value("main", "document.querySelector('[role=dialog]') === null").empty());
    const std::string posted = shell.wait_value(
        "main", "fetch('" + shell.service().origin() +
                    "/__control/requests').then((r) => r.json()).then((b) => b.data.find((e) => e.method === "
                    "'POST' && e.path === '/api/schedules')?.body?.title ?? '')");
    EXPECT_EQ(posted, "Dentist");

    ASSERT_TRUE(shell.navigate_main("/app/agent/"));
    ASSERT_TRUE(shell.wait_selector("main", ".agent-inbox-item .button.is-primary"));
    ASSERT_TRUE(shell.click("main", ".agent-inbox-item .button.is-primary"));
    // The path is matched by its prefix, so whichever suggestion the click reached counts; the
    // first such PATCH supplies the action.
    const std::string approved = shell.wait_value(
        "main", "fetch('" + shell.service().origin() +
                    "/__control/requests').then((r) => r.json()).then((b) => b.data.find((e) => e.method === "
                    "'PATCH' && e.path.startsWith('/api/agent/suggestions/'))?.body?.action ?? '')");
    EXPECT_EQ(approved, "APPROVE");
    EXPECT_FALSE(shell.screenshot("pages-a-agent-approved-en.png").empty());
}

}  // namespace
}  // namespace teroa::testing

#endif
