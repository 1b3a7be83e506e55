// A session lost in one window ends the signed-in surfaces of all of them: when a widget window
// removes the shared session (as a refused token refresh does there), the main window leaves for
// sign-in and every widget window closes. The real pages in the real shell against the fake
// service.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <string>

#include "support/pump_until.h"

namespace teroa::testing {
namespace {

constexpr const char* kMain = "main";

bool window_open(RealShell& shell, const std::string& bubble) {
    return shell.app().get_window(RealShell::widget_label(bubble)) != nullptr;
}

void remove_the_session_in_a_widget_window(const std::string& locale) {
    SCOPED_TRACE(locale);
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;

    // The widget opens by itself after sign-in: the bar and the menu of the default layout.
    ASSERT_TRUE(pump_until([&] { return window_open(shell, "bar") && window_open(shell, "menu"); }));
    ASSERT_TRUE(shell.wait_mounted(RealShell::widget_label("bar")));
    ASSERT_TRUE(shell.wait_mounted(RealShell::widget_label("menu")));

    // Only the storage event tells the main window: the bar's own page sends it nothing.
    shell.run(RealShell::widget_label("bar"), R"JS(localStorage.removeItem("teroa-auth-session");)JS");

    EXPECT_FALSE(shell.wait_value(kMain, "location.pathname.startsWith('/login')").empty());
    EXPECT_TRUE(pump_until([&] { return !window_open(shell, "bar") && !window_open(shell, "menu"); }));
    EXPECT_TRUE(shell.wait_selector(kMain, "button.teroa-auth-google"));
    EXPECT_FALSE(shell.screenshot("session-loss-signed-out-" + locale + ".png").empty());
}

TEST(SessionLossX11, ASessionRemovedInAWidgetWindowSignsEveryWindowOut) {
    for (const char* locale : {"ko", "en"}) remove_the_session_in_a_widget_window(locale);
}

}  // namespace
}  // namespace teroa::testing

#endif
