// The real pages in the real shell: two windows of the program, the pages' own bridge, and the fake
// service on this machine. Needs the built pages (TEROA_WITH_WEB) and GTK; else compiles nothing.
#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/assembly.h"
#include "app/setup.h"
#include "config/asset_serving.h"
#include "config/asset_table.h"
#include "config/linked_web_assets.h"
#include "config/page_policy.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "support/pump_until.h"
#include "support/virtual_display.h"

extern char** environ;

namespace teroa::app {
namespace {

using namespace std::chrono_literals;
using teroa::testing::pump_until;

// The fake service (web/tools/fake-service) in a process of its own, on a free port.
class FakeService {
public:
    FakeService() {
        int out[2];
        if (pipe(out) != 0) return;
        const std::string script = std::string(TEROA_TEST_WEB_DIR) + "/tools/fake-service/main.mjs";
        char* argv[] = {const_cast<char*>("node"), const_cast<char*>(script.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const bool spawned = posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (!spawned) pid_ = -1;
        // It prints {"origin": ..., "realtimeUrl": ...} once it listens.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + teroa::testing::generous_deadline;
        while (pid_ > 0 && line.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd ready{out[0], POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got <= 0) break;
            line.append(buffer, static_cast<std::size_t>(got));
        }
        close(out[0]);
        const std::string key = "\"origin\":\"";
        const std::size_t start = line.find(key);
        if (start == std::string::npos) return;
        const std::size_t end = line.find('"', start + key.size());
        origin_ = line.substr(start + key.size(), end - start - key.size());
    }
    ~FakeService() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    const std::string& origin() const { return origin_; }

private:
    pid_t pid_ = -1;
    std::string origin_;
};

class PagesInShell : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        teroa::testing::shared_display();
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }

    void SetUp() override {
        ASSERT_FALSE(service().origin().empty()) << "the fake service did not start";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                ("teroa-pages-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");

        Result<EmbeddedAssetTable> table = EmbeddedAssetTable::load(linked_web_asset_bytes());
        ASSERT_TRUE(table.ok()) << table.error();
        assets_ = std::make_unique<EmbeddedAssetTable>(std::move(table).value());
        platform::gtk::GtkAppConfig config;
        config.app_id = "app.teroa.test";
        config.scheme = "teroa";
        config.host = "localhost";
        // Served as the program serves them, with the connections allowed to the fake service.
        config.serve = [assets = assets_.get(),
                        policy = page_content_security_policy(assets_->script_hashes(),
                                                              service_addresses(service().origin(), ""))](
                           std::string_view path) {
            AssetResponse served = serve_embedded_asset(*assets, path, policy);
            platform::gtk::PageResponse response;
            response.status = served.status;
            response.content_type = std::move(served.content_type);
            response.headers = std::move(served.headers);
            response.body = std::move(served.body);
            return response;
        };
        Result<std::unique_ptr<platform::gtk::GtkApp>> created =
            platform::gtk::GtkApp::create(std::move(config));
        ASSERT_TRUE(created.ok()) << created.error();
        app_ = std::move(created).value();
        register_facilities(*app_);
        register_shared_state(*app_);
        platform::WindowSpec main;
        main.label = "main";
        // A page without the member frame: that frame sends a window without a session to sign-in.
        main.url = "/";
        main.width = 800;
        main.height = 500;
        platform::WindowSpec widget;
        widget.label = "teroa-widget-todo";
        widget.url = "/desktop-widget/?bubble=todo";
        widget.width = 300;
        widget.height = 300;
        Status started = app_->start(application_hooks({main, widget}, default_setup_steps()));
        ASSERT_TRUE(started.ok()) << started.error();
        // Mounted: the page's gates are in place once F12 is cancelled. Asked again and again: a
        // script sent while the page still loads runs in the document that the page replaces.
        for (const char* label : {"main", "teroa-widget-todo"}) {
            const bool mounted = pump_until(
                [&] {
                    if (title(label) == "mounted") return true;
                    run(label, R"JS(if (document.querySelector("h1")) {
  const probe = new KeyboardEvent("keydown", { key: "F12", cancelable: true });
  window.dispatchEvent(probe);
  if (probe.defaultPrevented) document.title = "mounted";
})JS");
                    return false;
                },
                teroa::testing::generous_deadline, 200ms);
            ASSERT_TRUE(mounted) << label << ": " << title(label);
        }
    }

    void TearDown() override {
        app_.reset();
        for (int i = 0; i < 20; ++i)
            g_main_context_iteration(nullptr, FALSE);
        std::filesystem::remove_all(root_);
    }

    void run(const std::string& label, const std::string& script) {
        std::shared_ptr<platform::gtk::GtkWebWindow> window = app_->gtk_window(label);
        ASSERT_NE(window, nullptr) << label;
        ASSERT_TRUE(window->eval(script).ok());
    }

    std::string title(const std::string& label) {
        std::shared_ptr<platform::gtk::GtkWebWindow> window = app_->gtk_window(label);
        return window != nullptr ? window->page_title_for_test() : "";
    }

    // One per test process, started with the first test that needs it.
    static FakeService& service() {
        static FakeService running;
        return running;
    }
    std::filesystem::path root_;
    std::unique_ptr<EmbeddedAssetTable> assets_;
    std::unique_ptr<platform::gtk::GtkApp> app_;
};

TEST_F(PagesInShell, APageCallsACommandAndHearsAnotherWindow) {
    run("main", R"JS(window.__TEROA__.invoke("get_or_create_widget_usage_device_id").then(
  (reply) => { document.title = "device " + Object.values(reply).some((v) => typeof v === "string" && v.length > 0); },
  (error) => { document.title = "failed " + error; });)JS");
    ASSERT_TRUE(pump_until(
        [&] { return title("main").starts_with("device") || title("main").starts_with("failed"); }));
    EXPECT_EQ(title("main"), "device true");

    // The widget page listens; the main page's own bridge carries its page change out.
    run("teroa-widget-todo", R"JS(window.__TEROA__.listen("teroa-widget-data-changed", (message) => {
  const p = message.payload;
  document.title = "heard " + p.domain + " " + p.emitterId.startsWith("teroa-window-") + " " + typeof p.occurredAt;
}).then(() => { document.title = "listening"; });)JS");
    ASSERT_TRUE(pump_until([&] { return title("teroa-widget-todo") == "listening"; }));
    run("main",
        R"JS(window.dispatchEvent(new CustomEvent("teroa:data-changed", { detail: { domain: "todo" } }));)JS");
    ASSERT_TRUE(pump_until([&] { return title("teroa-widget-todo").starts_with("heard"); }));
    EXPECT_EQ(title("teroa-widget-todo"), "heard todo true number");

    // And the other way: a change from another window reaches the main page as a page event.
    run("main", R"JS(window.addEventListener("teroa:data-changed", (event) => {
  if (event.detail.source) document.title = "changed " + event.detail.domain + " " + event.detail.source;
});)JS");
    run("teroa-widget-todo", R"JS((function send() {
  if (document.title === "stop") return;
  window.__TEROA__.emit("teroa-widget-data-changed", { domain: "memo", emitterId: "teroa-window-widget-1", occurredAt: Date.now() });
  setTimeout(send, 200);
})();)JS");
    ASSERT_TRUE(pump_until([&] { return title("main").starts_with("changed"); })) << title("main");
    run("teroa-widget-todo", "document.title = 'stop';");
    EXPECT_EQ(title("main"), "changed memo tauri-widget-bridge");
}

TEST_F(PagesInShell, PagesReachTheFakeServiceAndRefuseInjectedScripts) {
    run("main", "fetch('" + service().origin() + R"JS(/api/me', { credentials: "include" })
  .then((reply) => reply.json())
  .then((body) => { document.title = "me " + body.data.name; }, (error) => { document.title = "failed " + error; });)JS");
    ASSERT_TRUE(
        pump_until([&] { return title("main").starts_with("me") || title("main").starts_with("failed"); }));
    EXPECT_EQ(title("main"), "me Sample User");

    run("main", R"JS(document.addEventListener("securitypolicyviolation", (event) => {
  if (document.title !== "injected") document.title = "refused " + event.violatedDirective;
});
const script = document.createElement("script");
script.textContent = "document.title = 'injected';";
document.body.append(script);)JS");
    ASSERT_TRUE(
        pump_until([&] { return title("main").starts_with("refused") || title("main") == "injected"; }));
    EXPECT_TRUE(title("main").starts_with("refused script-src")) << title("main");

    // Connections elsewhere are refused too: the same service under another name would answer.
    const std::string elsewhere =
        "http://localhost:" + service().origin().substr(service().origin().rfind(':') + 1);
    run("main", R"JS(window.__violations = [];
document.addEventListener("securitypolicyviolation", (event) => window.__violations.push(event.violatedDirective));
fetch(")JS" + elsewhere +
                    R"JS(/api/me").then(
  () => { document.title = "reached"; },
  // The report of the refusal may come after the failure itself.
  () => (function reported() {
    if (window.__violations.length > 0) document.title = "blocked " + window.__violations.join();
    else setTimeout(reported, 20);
  })());)JS");
    ASSERT_TRUE(
        pump_until([&] { return title("main") == "reached" || title("main").starts_with("blocked"); }));
    EXPECT_EQ(title("main"), "blocked connect-src");
}

}  // namespace
}  // namespace teroa::app

#endif
