// The web process that draws the pages is killed as a crash would end it: the main page and the bar
// come back by themselves, and a third end within a minute shows the notice with its button, in the
// user's language. Screenshots go to build/screenshots.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/pump_until.h"

namespace teroa::testing {
namespace {

const std::string bar = RealShell::widget_label("bar");

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;
};

std::vector<ProcessEntry> processes() {
    std::vector<ProcessEntry> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        ProcessEntry process;
        process.pid = std::stoi(name);
        process.name = text.substr(open + 1, close - open - 1);
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        rest >> state >> process.parent;
        found.push_back(process);
    }
    return found;
}

// The web processes that this test process started, at any depth below it.
std::vector<pid_t> own_web_processes() {
    const std::vector<ProcessEntry> all = processes();
    std::set<pid_t> ours{getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const ProcessEntry& process : all)
            if (ours.count(process.parent) != 0 && ours.insert(process.pid).second) grew = true;
    }
    std::vector<pid_t> web;
    for (const ProcessEntry& process : all)
        if (process.pid != getpid() && ours.count(process.pid) != 0 &&
            process.name.rfind("WebKitWebProces", 0) == 0)
            web.push_back(process.pid);
    return web;
}

// Marks both pages, kills their web processes and waits until both windows show a page again that
// was loaded after the kill and matches `shown`. The seconds it took.
double kill_web_processes_and_wait(RealShell& shell, const std::string& shown) {
    for (const std::string& label : {std::string("main"), bar}) {
        shell.run(label, "window.__beforeEnd = true");
        EXPECT_FALSE(shell.wait_value(label, "window.__beforeEnd === true").empty()) << label;
    }
    const std::vector<pid_t> web = own_web_processes();
    EXPECT_FALSE(web.empty());
    const auto killed = std::chrono::steady_clock::now();
    for (pid_t pid : web) ::kill(pid, SIGKILL);
    for (const std::string& label : {std::string("main"), bar})
        EXPECT_FALSE(shell.wait_value(label, "window.__beforeEnd !== true && (" + shown + ")").empty()) << label;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
}

const std::string mounted_page = R"JS((() => {
  if (document.readyState !== "complete" || !document.body || document.body.childElementCount === 0) return false;
  const probe = new KeyboardEvent("keydown", { key: "F12", cancelable: true });
  window.dispatchEvent(probe);
  return probe.defaultPrevented;
})())JS";

// Two frames of every page have been drawn since: what they show is on the screen.
void settle(RealShell& shell) {
    for (const std::string& label : {std::string("main"), bar})
        shell.wait_value(label, "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
}

std::string notice_showing(const std::string& button) {
    return "document.getElementById('retry') !== null && document.getElementById('retry').textContent === '" +
           button + "'";
}

TEST(WebProcessEndX11, PagesComeBackAndAThirdEndWithinAMinuteShowsTheNotice) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;
    ASSERT_TRUE(shell.wait_mounted("main"));
    ASSERT_TRUE(shell.open_widget("bar").ok());
    ASSERT_TRUE(shell.wait_mounted(bar));

    for (int end = 1; end <= 2; ++end) {
        const double seconds = kill_web_processes_and_wait(shell, mounted_page);
        std::printf("end %d: the main page and the bar were back after %.1f s\n", end, seconds);
        EXPECT_TRUE(shell.wait_selector(bar, ".teroa-bar-nav"));
    }
    settle(shell);
    EXPECT_FALSE(shell.screenshot("web-process-reloaded-ko.png").empty());

    // The third end within the minute: the notice, in Korean, in both windows.
    kill_web_processes_and_wait(shell, notice_showing("다시 시도"));
    EXPECT_EQ(shell.wait_value("main", "document.documentElement.lang"), "ko");
    settle(shell);
    EXPECT_FALSE(shell.screenshot("web-process-notice-ko.png").empty());

    // Its button loads the page again.
    ASSERT_TRUE(shell.click("main", "#retry"));
    EXPECT_FALSE(shell.wait_value("main", "document.getElementById('retry') === null && " + mounted_page).empty());

    // Another end in the same minute shows the notice again, in the language chosen meanwhile.
    shell.set_locale("en", false);
    kill_web_processes_and_wait(shell, notice_showing("Try again"));
    settle(shell);
    EXPECT_FALSE(shell.screenshot("web-process-notice-en.png").empty());
}

}  // namespace
}  // namespace teroa::testing

#endif
