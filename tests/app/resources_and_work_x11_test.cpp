// The resource boards and a project room's work page in the real shell against the fake service,
// in Korean and in English: the pages open, and the personal board finds a document of a managed
// folder by a word inside it through the shell's own search over a real folder.
#include "real_shell.h"

#include <chrono>

#include "support/pump_until.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace teroa::testing {
namespace {

// A JavaScript string literal of `text` (no quotes or backslashes are expected in test paths).
std::string js_quoted(const std::string& text) { return "\"" + text + "\""; }

// Registers `folder` as a managed folder and scans it, through the same commands the pages use.
std::string register_and_scan(RealShell& shell, const std::filesystem::path& folder) {
    return shell.wait_value("main", R"JS((async () => {
  const bridge = window.__TEROA__;
  const picked = await bridge.invoke("select_managed_folder", { input: { path: )JS" +
                                        js_quoted(folder.string()) + R"JS( } });
  const scanned = await bridge.invoke("scan_managed_folder", { input: { localFolderId: picked.localFolderId } });
  return JSON.stringify({ folder: picked.localFolderId, scanned });
})())JS");
}

// "overflow:" followed by the widths when the page's content is wider than its column in this
// engine, nothing after the colon when it fits.
std::string overflow(RealShell& shell) {
    return shell.wait_value("main",
                            "(() => { const main = document.querySelector('.app-main');"
                            " return 'overflow:' + (main.scrollWidth > main.clientWidth + 1"
                            " ? main.scrollWidth + '>' + main.clientWidth : ''); })()");
}

class ResourcesAndWorkX11 : public ::testing::TestWithParam<const char*> {};

TEST_P(ResourcesAndWorkX11, PagesOpenAndAFolderDocumentIsFoundByAWordInside) {
    const std::string locale = GetParam();
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    ASSERT_TRUE(shell.service().reset().ok());
    ASSERT_TRUE(shell.service()
                    .request("PATCH", "/api/me/privacy-consents",
                             R"({"items":[{"consentType":"MANAGED_FOLDER","enabled":true}]})")
                    .ok());

    // A real folder with a document whose name says nothing of the word inside it.
    const std::filesystem::path folder = shell.root() / "Client documents";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "meeting-2026-03.txt")
        << "Minutes of the March meeting.\nThe zebra crossing budget was agreed.\n";
    std::ofstream(folder / "other.txt") << "Nothing of note here.\n";
    const std::string scan = register_and_scan(shell, folder);
    ASSERT_NE(scan.find("\"folder\""), std::string::npos) << scan;

    // The personal board: the folder search finds the document by the word, with its line.
    ASSERT_TRUE(shell.navigate_main("/app/resources/"));
    const std::string search_box = ".resources-local input[type=search]";
    ASSERT_TRUE(shell.wait_selector("main", search_box)) << "no folder search on the board";
    ASSERT_TRUE(shell.click("main", search_box));
    ASSERT_FALSE(
        shell.wait_value("main", "document.activeElement === document.querySelector('" + search_box + "')")
            .empty());
    ASSERT_TRUE(shell.type("zebra"));
    ASSERT_FALSE(
        shell.wait_value("main", "document.querySelector('" + search_box + "').value === 'zebra'").empty())
        << shell.wait_value("main", "'value=' + document.querySelector('" + search_box + "').value");
    ASSERT_EQ(xdotool({"key", "Return"}), 0);
    const std::string found = shell.wait_value(
        "main",
        "(() => { const list = document.querySelector('.resources-local .resources-hits');"
        " return list && list.textContent.includes('meeting-2026-03.txt') ? list.textContent : ''; })()");
    if (found.empty()) shell.screenshot("resources-search-failed-" + locale + ".png");
    ASSERT_FALSE(found.empty()) << "the folder search found nothing: "
                                << shell.wait_value(
                                       "main",
                                       "document.querySelector('.resources-local')?.innerText + ' | value=' "
                                       "+ document.querySelector('.resources-local input')?.value + ' | "
                                       "focus=' + document.activeElement?.outerHTML.slice(0, 80) || 'none'")
                                << " scan: " << scan;
    // The line of the match, with the word marked.
    EXPECT_EQ(
        shell.wait_value(
            "main", "document.querySelector('.resources-local .resources-hit-snippet mark')?.textContent"),
        "zebra")
        << found;
    EXPECT_EQ(found.find("other.txt"), std::string::npos) << found;
    // The preview of the hit is the file's own text.
    ASSERT_TRUE(shell.click("main", ".resources-local .resources-hits button"));
    EXPECT_FALSE(
        shell
            .wait_value(
                "main",
                "document.querySelector('.resources-preview pre')?.textContent.includes('March meeting')")
            .empty());
    EXPECT_EQ(overflow(shell), "overflow:");
    EXPECT_FALSE(shell.screenshot("resources-" + locale + ".png").empty());

    // A room's board lists the room's files from the service.
    ASSERT_TRUE(shell.navigate_main("/app/project-room-resources/?roomId=room-1"));
    EXPECT_FALSE(
        shell.wait_value("main", "document.querySelectorAll('.resources-item').length >= 2").empty());
    EXPECT_FALSE(shell.screenshot("room-resources-" + locale + ".png").empty());

    // The work page: the board with a blocked task under review, then the work breakdown.
    ASSERT_TRUE(shell.navigate_main("/app/project-room-work/?roomId=room-1"));
    EXPECT_FALSE(
        shell
            .wait_value("main",
                        "document.querySelector('[data-column=review] .work-card.is-blocked') !== null")
            .empty());
    EXPECT_EQ(overflow(shell), "overflow:");
    EXPECT_FALSE(shell.screenshot("work-board-" + locale + ".png").empty());
    ASSERT_TRUE(shell.click("main", ".room-work-tabs button:nth-child(2)"));
    EXPECT_FALSE(shell.wait_value("main", "document.querySelectorAll('.wbs-chart-bar').length >= 4").empty());
    EXPECT_EQ(overflow(shell), "overflow:");
    EXPECT_FALSE(shell.screenshot("work-wbs-" + locale + ".png").empty());

    ASSERT_TRUE(shell.click("main", ".room-work-tabs button:nth-child(4)"));
    EXPECT_FALSE(shell.wait_value("main", "document.querySelectorAll('.room-settings-people li').length >= 2")
                     .empty());
    EXPECT_EQ(overflow(shell), "overflow:");
    EXPECT_FALSE(shell.screenshot("work-settings-" + locale + ".png").empty());

    // A task added by the real keyboard reaches the service.
    ASSERT_TRUE(shell.click("main", ".room-work-tabs button:nth-child(1)"));
    ASSERT_TRUE(shell.wait_selector("main", "[data-column=todo] .work-new-task input"));
    const std::string new_task = "[data-column=todo] .work-new-task input";
    ASSERT_TRUE(shell.click("main", new_task));
    ASSERT_FALSE(
        shell.wait_value("main", "document.activeElement === document.querySelector('" + new_task + "')")
            .empty());
    ASSERT_TRUE(shell.type("Measure the lobby"));
    ASSERT_FALSE(
        shell.wait_value("main", "document.querySelector('" + new_task + "').value === 'Measure the lobby'")
            .empty());
    ASSERT_EQ(xdotool({"key", "Return"}), 0);
    const bool posted = pump_until(
        [&] {
            const std::string log = shell.service().request_log();
            return log.find("/api/project-rooms/room-1/tasks") != std::string::npos &&
                   log.find("Measure the lobby") != std::string::npos;
        },
        generous_deadline, std::chrono::milliseconds(200));
    EXPECT_TRUE(posted) << shell.service().request_log();
}

INSTANTIATE_TEST_SUITE_P(Languages, ResourcesAndWorkX11, ::testing::Values("ko", "en"));

}  // namespace
}  // namespace teroa::testing

#endif
