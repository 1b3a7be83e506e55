// The real pages in the real shell: two windows of the program, the pages' own bridge, and the fake
// service on this machine. Needs the built pages (TEROA_WITH_WEB) and GTK; else compiles nothing.
#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "config/asset_table.h"
#include "config/linked_web_assets.h"
#include "config/page_policy.h"
#include "real_shell.h"
#include "support/pump_until.h"
#include "windows/widget_state.h"
#include "x11_fixture.h"

namespace teroa::app {
namespace {

using namespace std::chrono_literals;
using teroa::testing::pump_until;
using testing::X11AppTest;

class PagesInShell : public X11AppTest {
protected:
    void SetUp() override {
        X11AppTest::SetUp();
        ASSERT_FALSE(service().origin().empty()) << "the fake service did not start";
        Result<EmbeddedAssetTable> table = EmbeddedAssetTable::load(linked_web_asset_bytes());
        ASSERT_TRUE(table.ok()) << table.error();
        assets_ = std::make_unique<EmbeddedAssetTable>(std::move(table).value());
        // The main window starts on the sign-in page and stores a session before it moves to
        // "/app/": signed out, the gate would send it back and close the widgets.
        platform::WindowSpec main;
        main.label = "main";
        main.url = "/login/";
        main.width = 800;
        main.height = 500;
        // Served as the program serves them, with the connections allowed to the fake service.
        start_app(teroa::testing::linked_page_server(
                      *assets_, page_content_security_policy(assets_->script_hashes(),
                                                             service_addresses(service().origin(), ""))),
                  main);
        ASSERT_TRUE(app_);
        const bool signed_in = pump_until(
            [&] {
                if (title("main") == "signed in") return true;
                run("main",
                    R"JS(if (location.pathname.startsWith("/app") && localStorage.getItem("teroa-auth-session")) {
  document.title = "signed in";
} else if (document.readyState === "complete" && location.pathname.startsWith("/login")) {
  localStorage.setItem("teroa-auth-session", JSON.stringify({
    accessToken: "access-x11", refreshToken: "refresh-x11", expiresAt: "2099-01-01T00:00:00Z",
    refreshTokenExpiresAt: "2099-02-01T00:00:00Z", tokenType: "Bearer", clientType: "TAURI" }));
  location.replace("/app/");
})JS");
                return false;
            },
            teroa::testing::generous_deadline, 200ms);
        ASSERT_TRUE(signed_in) << title("main");
        wait_mounted("main");
        Result<windows::WidgetWindowState> opened = open_widget("todo");
        ASSERT_TRUE(opened.ok()) << opened.error();
        wait_mounted("teroa-widget-todo");
    }

    // Mounted: the page's gates are in place once F12 is cancelled. Asked again and again: a
    // script sent while the page still loads runs in the document that the page replaces.
    void wait_mounted(const char* label) {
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

    static teroa::testing::FakeServiceProcess& service() { return teroa::testing::shared_fake_service(); }

    std::unique_ptr<EmbeddedAssetTable> assets_;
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
