// After sign-in the widget opens by itself and the background loops run in the main window's page:
// a file dropped into a managed folder reaches the fake service's upload log through the folder's
// watcher, and signing out closes every widget window. The real pages in the real shell against
// the fake service.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/pump_until.h"

namespace teroa::testing {
namespace {

constexpr const char* kMain = "main";

// The same session the fixture stores when it signs a shell in.
constexpr const char* kSignIn = R"JS(localStorage.setItem("teroa-auth-session", JSON.stringify({
  accessToken: "h.eyJzdWIiOiJ1c2VyLTEifQ.s", refreshToken: "refresh-x11", expiresAt: "2099-01-01T00:00:00Z",
  refreshTokenExpiresAt: "2099-02-01T00:00:00Z", tokenType: "Bearer", clientType: "TAURI",
  user: { id: "user-1", name: "Sample User", email: "sample@example.com", locale: "ko" } }));
location.replace("/app/");)JS";

bool window_open(RealShell& shell, const std::string& bubble) {
    return shell.app().get_window(RealShell::widget_label(bubble)) != nullptr;
}

void sign_in_open_widget_sync_a_file_and_sign_out(const std::string& locale) {
    SCOPED_TRACE(locale);
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale, .signed_in = false});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;

    // The user has agreed to managed-folder sync and connected a folder before signing in.
    ASSERT_TRUE(shell.service()
                    .request("PATCH", "/api/me/privacy-consents",
                             R"({"items":[{"consentType":"MANAGED_FOLDER","enabled":true}]})")
                    .ok());
    const std::filesystem::path folder = shell.root() / "managed";
    std::filesystem::create_directories(folder);
    const std::string registered =
        shell.wait_value(kMain, "window.__TEROA__.invoke('select_managed_folder', { input: { path: '" +
                                    folder.string() + "' } }).then((folder) => folder.localFolderId)");
    ASSERT_FALSE(registered.empty());

    shell.run(kMain, kSignIn);
    ASSERT_FALSE(
        shell.wait_value(kMain, "location.pathname.startsWith('/app') && document.readyState === 'complete'")
            .empty());

    // The leases between windows are taken under the page's Web Locks.
    EXPECT_FALSE(shell.wait_value(kMain, "typeof navigator.locks?.request === 'function'").empty());

    // The widget opens by itself: the bar and the menu of the default layout.
    EXPECT_TRUE(pump_until([&] { return window_open(shell, "bar") && window_open(shell, "menu"); }));
    EXPECT_TRUE(shell.wait_mounted(RealShell::widget_label("bar")));
    EXPECT_TRUE(shell.wait_mounted(RealShell::widget_label("menu")));

    // The folder loop's first run ends with the listing of personal resources; from then on only the
    // folder's watcher can bring a new file to the service.
    EXPECT_TRUE(pump_until(
        [&] { return shell.service().request_log().find("/api/resources") != std::string::npos; }));
    const std::string file_name = "dropped-" + locale + ".md";
    {
        std::ofstream file(folder / file_name);
        file << "# Dropped\n\nA note dropped into the managed folder.\n";
    }
    std::string uploads;
    EXPECT_TRUE(pump_until([&] {
        Result<std::string> answer = shell.service().request("GET", "/api/local-file-events/uploads");
        uploads = answer.ok() ? answer.value() : "";
        return uploads.find(file_name) != std::string::npos;
    })) << uploads;
    EXPECT_FALSE(shell.screenshot("loops-widget-open-" + locale + ".png").empty());

    // Signing out from the profile menu closes every widget window.
    ASSERT_TRUE(shell.click(kMain, "button.app-profile"));
    ASSERT_TRUE(shell.wait_selector(kMain, ".profile-menu button.button"));
    ASSERT_TRUE(shell.click(kMain, ".profile-menu button.button"));
    EXPECT_TRUE(pump_until([&] { return !window_open(shell, "bar") && !window_open(shell, "menu"); }));
    EXPECT_FALSE(shell.wait_value(kMain, "location.pathname.startsWith('/login')").empty());
    EXPECT_FALSE(shell.screenshot("loops-signed-out-" + locale + ".png").empty());
}

TEST(LoopsX11, SignInOpensTheWidgetADroppedFileReachesTheServiceSignOutClosesEveryWidget) {
    for (const char* locale : {"ko", "en"})
        sign_in_open_widget_sync_a_file_and_sign_out(locale);
}

}  // namespace
}  // namespace teroa::testing

#endif
