// A personal resource that came from a managed folder is analysed on this computer: the resource
// board's analysis reads the folder's file through the shell's key-sentence extraction and sends
// the sentences to the service, never asking the service to analyse the stored file. The real pages
// in the real shell against the fake service, in Korean and in English.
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

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        count += 1;
    return count;
}

class FolderAnalysisX11 : public ::testing::TestWithParam<const char*> {};

TEST_P(FolderAnalysisX11, AManagedFolderFileIsAnalysedOnThisComputer) {
    const std::string locale = GetParam();
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale, .signed_in = false});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;

    // The user has agreed to managed-folder sync and connected a folder with a document before
    // signing in; the folder loop then brings the document to the service as a resource.
    ASSERT_TRUE(shell.service()
                    .request("PATCH", "/api/me/privacy-consents",
                             R"({"items":[{"consentType":"MANAGED_FOLDER","enabled":true}]})")
                    .ok());
    const std::filesystem::path folder = shell.root() / "Client notes";
    std::filesystem::create_directories(folder);
    const std::string file_name = "site-visit-" + locale + ".md";
    std::ofstream(folder / file_name)
        << "# Site visit\n\nThe lobby floor needs new tiles before the opening in May.\n"
           "The client agreed to a budget of forty thousand for the lobby.\n"
           "Photos of the stairwell are still missing and must be taken next week.\n";
    const std::string registered =
        shell.wait_value(kMain, "window.__TEROA__.invoke('select_managed_folder', { input: { path: '" +
                                    folder.string() + "' } }).then((folder) => folder.localFolderId)");
    ASSERT_FALSE(registered.empty());

    shell.run(kMain, kSignIn);
    ASSERT_FALSE(
        shell.wait_value(kMain, "location.pathname.startsWith('/app') && document.readyState === 'complete'")
            .empty());

    // The loop's sync gives the file a resource and asks for its analysis once, by itself.
    std::string uploads;
    ASSERT_TRUE(pump_until([&] {
        Result<std::string> answer = shell.service().request("GET", "/api/local-file-events/uploads");
        uploads = answer.ok() ? answer.value() : "";
        return uploads.find(file_name) != std::string::npos;
    })) << uploads;
    ASSERT_TRUE(pump_until([&] {
        return count_of(shell.service().request_log(), "/api/local-file-analyses") >= 1;
    })) << shell.service().request_log();
    // The personal board lists the file; its analysis button is pressed (by the page's own click:
    // the launched widget windows may lie over the main window's buttons).
    ASSERT_TRUE(shell.navigate_main("/app/resources/"));
    const std::string row =
        "[...document.querySelectorAll('.resources-item')].find((item) => item.textContent.includes('" +
        file_name + "'))";
    ASSERT_FALSE(shell.wait_value(kMain, "Boolean(" + row + ")").empty())
        << "the board does not list the file";
    const std::size_t analyses_before = count_of(shell.service().request_log(), "/api/local-file-analyses");
    shell.run(kMain, "(" + row + ").querySelectorAll('.resources-item-actions button')[1].click()");

    // The page says it read the file here, and the service got the key sentences of the file.
    const std::string notice = shell.wait_value(
        kMain,
        "(() => { const notice = document.querySelector('.resources-notice');"
        " return notice && !notice.classList.contains('is-warning') && notice.textContent.includes('" +
            file_name + "') ? notice.textContent : ''; })()");
    if (notice.empty()) shell.screenshot("folder-analysis-failed-" + locale + ".png");
    ASSERT_FALSE(notice.empty()) << shell.wait_value(
        kMain, "document.querySelector('.resources-page')?.innerText || 'no page'");
    EXPECT_TRUE(pump_until([&] {
        return count_of(shell.service().request_log(), "/api/local-file-analyses") > analyses_before;
    })) << shell.service().request_log();
    // The newest analysis request carries the file's own sentences.
    const std::string log = shell.service().request_log();
    EXPECT_NE(log.find("forty thousand", log.rfind("/api/local-file-analyses")), std::string::npos) << log;
    EXPECT_EQ(log.find("/api/ai/analyze-resource"), std::string::npos)
        << "the service was asked to analyse instead";
    // The analysis ends with the board reloaded: the button is free again.
    EXPECT_FALSE(
        shell
            .wait_value(kMain,
                        "!(" + row + ").querySelectorAll('.resources-item-actions button')[1].disabled")
            .empty());
    EXPECT_FALSE(shell.screenshot("folder-analysis-" + locale + ".png").empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, FolderAnalysisX11, ::testing::Values("ko", "en"));

}  // namespace
}  // namespace teroa::testing

#endif
