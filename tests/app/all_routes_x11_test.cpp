// Every route of the pages in the real shell, signed in against the fake service, in Korean and in
// English: each page loads, mounts and is no wider than the window; a picture of each is kept
// (TEROA_SCREENSHOT_DIR) to be looked at.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace teroa::testing {
namespace {

struct Route {
    const char* path;
    const char* name;
};

const std::vector<Route> routes = {
    {"/", "landing"},
    {"/login/", "login"},
    {"/auth/callback/", "auth-callback"},
    {"/calendar/google/callback/", "calendar-callback"},
    {"/app/", "dashboard"},
    {"/app/agent/", "agent"},
    {"/app/agent-suggestions/", "agent-suggestions"},
    {"/app/calendar/", "calendar"},
    {"/app/chat/", "chat"},
    {"/app/project-rooms/", "project-rooms"},
    {"/app/project-rooms/new/", "project-room-new"},
    {"/app/project-room-work/?roomId=room-1", "project-room-work"},
    {"/app/project-room-resources/?roomId=room-1", "project-room-resources"},
    {"/app/resources/", "resources"},
    // The tab by its fragment first: from the page with a fragment, the plain address is a new load.
    {"/app/settings/#desktop", "settings-desktop"},
    {"/app/settings/", "settings"},
    {"/desktop-widget/onboarding/", "onboarding"},
    {"/_not-found/", "not-found"},
    {"/_global-error/", "global-error"},
};

class AllRoutesX11 : public ::testing::TestWithParam<const char*> {};

TEST_P(AllRoutesX11, EveryRouteLoadsAndFitsTheWindow) {
    const std::string locale = GetParam();
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    for (const Route& route : routes) {
        SCOPED_TRACE(route.path);
        // A mark on the old document tells when the new one has replaced it.
        shell.run("main",
                  std::string("window.__teroaOldPage = true; location.assign(\"") + route.path + "\");");
        const std::string landed =
            shell.wait_value("main",
                             "!window.__teroaOldPage && document.readyState === 'complete' && "
                             "document.body.childElementCount > 0 && location.pathname");
        ASSERT_FALSE(landed.empty()) << "did not load";
        ASSERT_TRUE(shell.wait_mounted("main"));
        // Settled: two frames drawn after the page's first answers.
        EXPECT_TRUE(shell.wait_painted("main"));
        EXPECT_EQ(shell.wait_value("main",
                                   "String(document.documentElement.scrollWidth <= "
                                   "document.documentElement.clientWidth + 1)"),
                  "true")
            << "wider than the window at " << landed;
        EXPECT_EQ(shell.wait_value("main", "document.documentElement.lang || 'none'"), locale) << landed;
        EXPECT_FALSE(shell.screenshot("route-" + locale + "-" + route.name + ".png").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, AllRoutesX11, ::testing::Values("ko", "en"));

}  // namespace
}  // namespace teroa::testing

#endif
