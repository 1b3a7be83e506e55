// Links that leave the program, and the headers of the shell's own pages, on the GTK backend with
// real clicks. A build without GTK compiles nothing here.
#if __has_include(<gtk/gtk.h>)

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "support/pump_until.h"
#include "support/virtual_display.h"

namespace teroa::platform::gtk {
namespace {

using namespace std::chrono_literals;
using teroa::testing::pump_until;

// Every link is a block of its own, one row each, so that a click at a row's middle hits it.
constexpr int row_height = 60;

// The id is used three times: as the element's id, as the link's visible text and as the name the
// page reports on a press. The attributes are pasted unescaped into the tag, so they must already
// be valid HTML.
struct LinkRow {
    const char* id;
    const char* attributes;
};

// The position in this list is the link's place on the page. links_page() and click_link() both
// derive their coordinates from it, so rows can be added or moved without touching either, as long
// as the window stays tall enough.
const std::vector<LinkRow>& link_rows() {
    static const std::vector<LinkRow> rows = {
        {"blank", R"a(href="https://example.invalid/blank" target="_blank")a"},
        {"plain", R"a(href="https://example.invalid/plain")a"},
        {"mail", R"a(href="mailto:someone@example.invalid" target="_blank")a"},
        {"tel", R"a(href="tel:+821012345678" target="_blank")a"},
        {"insecure", R"a(href="http://example.invalid/insecure" target="_blank")a"},
        {"ftp", R"a(href="ftp://example.invalid/file" target="_blank")a"},
        {"script", R"a(href="javascript:void(0)" target="_blank")a"},
        {"own", R"a(href="/links/other" target="_blank")a"},
        {"handled",
         R"a(href="https://example.invalid/handled" target="_blank" onclick="event.preventDefault()")a"},
        {"named", R"a(href="https://example.invalid/named" target="elsewhere")a"},
    };
    return rows;
}

// Builds the page from link_rows() and adds a script that reports back through the "report"
// command. The reports are told apart by their keys: "loaded" once per page load, "down" for each
// mouse press and "at" when where() is called.
std::string links_page() {
    std::string html = R"HTML(<!doctype html><html><head><title>links</title><style>
html,body{margin:0;background:#ffffff;font:16px sans-serif}
a{position:absolute;left:0;width:600px;display:block;background:#e0e8f0}
</style></head><body>)HTML";
    int top = 0;
    for (const LinkRow& row : link_rows()) {
        // The height is 4 pixels less than the row, which leaves a gap between neighbours. "mail"
        // has index 2, so it spans 120 to 176 and a click at 150 lands inside it.
        html += "<a id=\"" + std::string(row.id) + "\" " + row.attributes +
                " style=\"top:" + std::to_string(top) + "px;height:" + std::to_string(row_height - 4) +
                "px\">" + row.id + "</a>";
        top += row_height;
    }
    // The press listener runs in the capture phase, ahead of handlers on the links themselves. It
    // fires on mousedown, before the click that follows the link, so a "down" report says that the
    // press arrived but not yet what the link did.
    html += R"HTML(<script>
const report = (what) => window.__TEROA__.invoke("report", { input: what });
document.addEventListener("mousedown", (e) => {
  const link = e.target.closest("a");
  report({ down: link ? link.id : "", button: e.button, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey });
}, true);
window.where = () => report({ at: location.href });
report({ loaded: location.pathname });
</script></body></html>)HTML";
    return html;
}

const char* headers_page = R"HTML(<!doctype html><html><head><title>headers</title></head><body><script>
fetch("/served.json").then((r) => window.__TEROA__.invoke("report", { input: {
  allowed: r.headers.get("access-control-allow-origin"), type: r.headers.get("content-type") } }));
</script></body></html>)HTML";

// Any path other than the two named ones gets the links page, "/links/other" included. A
// navigation to the program's own link would therefore load a working page and show up as a second
// "loaded" report.
PageResponse serve(std::string_view path) {
    PageResponse response;
    response.content_type = "text/html";
    std::string body;
    if (path == "/served.json") {
        response.content_type = "application/json";
        body = R"({"served":true})";
        // As the embedded page server answers: one allowed origin, its own.
        response.headers.emplace_back("Access-Control-Allow-Origin", "teroa://localhost");
    } else if (path == "/headers/") {
        body = headers_page;
    } else {
        body = links_page();
    }
    response.body.assign(body.begin(), body.end());
    return response;
}

// Stands in for the user's browser and mail program: records what it is asked to open.
class RecordingOpener final : public Opener {
public:
    // Answers success without opening anything, so the backend carries on as after a real launch.
    // The lock keeps the list intact if the call comes from a thread other than the test's.
    Status open_url(std::string_view url) override {
        std::lock_guard<std::mutex> held(mutex_);
        urls_.emplace_back(url);
        return ok_status();
    }
    // The prefix keeps paths distinct from URLs. The tests expect URLs only, so an opened path
    // makes the comparison of the whole list fail.
    Status open_path(const std::filesystem::path& path) override {
        std::lock_guard<std::mutex> held(mutex_);
        urls_.push_back("path:" + path.string());
        return ok_status();
    }
    // Returns a copy taken under the lock, so the caller can compare it while further calls
    // arrive.
    std::vector<std::string> urls() const {
        std::lock_guard<std::mutex> held(mutex_);
        return urls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> urls_;
};

// Each test gets a fresh app, opener and report list. SetUp creates the app, the test calls
// start() with its page, and pump_until then waits for reports and opened URLs to come in.
class GtkLinks : public ::testing::Test {
protected:
    // The display has to exist before GtkApp::create, and the tests of the suite share it.
    static void SetUpTestSuite() { teroa::testing::shared_display(); }

    void SetUp() override {
        GtkAppConfig config;
        config.app_id = "app.teroa.test";
        config.serve = serve;
        config.opener = opener;
        Result<std::unique_ptr<GtkApp>> created = GtkApp::create(std::move(config));
        ASSERT_TRUE(created.ok()) << created.error();
        app = std::move(created).value();
    }

    // The app goes first, while the mutex and reports that its command handler reaches through
    // `this` still exist. The iterations then let the main context work off what the teardown
    // queued; FALSE keeps them from blocking when nothing is pending.
    void TearDown() override {
        app.reset();
        for (int i = 0; i < 20; ++i)
            g_main_context_iteration(nullptr, FALSE);
    }

    // Opens one window at the screen's origin. Its 640 by 700 size holds the 600 pixel wide links
    // and all ten rows, which end at 600, so every click position is on screen.
    Status start(const std::string& url) {
        AppHooks hooks;
        WindowSpec spec;
        spec.label = "main";
        spec.url = url;
        spec.title = "links";
        spec.width = 640;
        spec.height = 700;
        spec.position = LogicalPosition{0, 0};
        // Without a frame the page's coordinates are the screen's.
        spec.decorations = false;
        hooks.startup_windows = {spec};
        // Only calls from the program's own origin get through, and none whose name begins with
        // "plugin:". A page from elsewhere could thus never add to the reports.
        hooks.call_admission = [](const PageCall& call) -> Status {
            if (call.origin != "teroa://localhost" || call.name.rfind("plugin:", 0) == 0)
                return fail("Command " + call.name + " not allowed by ACL");
            return ok_status();
        };
        // Returns false for a name it does not handle. A report is copied out of the call's
        // arguments, with a null value when there is no input, and then resolved so that the
        // page's promise settles.
        hooks.command_handler = [this](App&, const PageCall& call, const Responder& responder) {
            if (call.name != "report") return false;
            const json::Value* input = call.args.value.find("input");
            std::lock_guard<std::mutex> held(mutex);
            reports.push_back(input != nullptr ? *input : json::Value());
            responder.resolve("null");
            return true;
        };
        return app->start(std::move(hooks));
    }

    // Picks out one kind of report by its key, in order of arrival, so that a test can count
    // presses while other reports come in between. The result holds copies and stays valid after
    // the lock is released.
    std::vector<json::Value> reports_with(const std::string& key) {
        std::lock_guard<std::mutex> held(mutex);
        std::vector<json::Value> found;
        for (const json::Value& report : reports)
            if (report.find(key) != nullptr) found.push_back(report);
        return found;
    }

    // Clicks the middle of a link's row with `button`, holding `keys` (xdotool names).
    void click_link(const std::string& id, int button, const std::vector<std::string>& keys) {
        // The id must be one from link_rows(), since the search ends only at a match.
        int row = 0;
        while (link_rows()[static_cast<std::size_t>(row)].id != id)
            ++row;
        std::vector<std::string> args = {"xdotool"};
        for (const std::string& key : keys)
            args.insert(args.end(), {"keydown", key});
        // For "plain", index 1, this gives y = 60 + 30 = 90. Keys go down before the click and up
        // after it within one xdotool run, so they are held during the click and not left pressed
        // for the next case.
        args.insert(args.end(), {"mousemove", "300", std::to_string(row * row_height + row_height / 2),
                                 "click", std::to_string(button)});
        for (const std::string& key : keys)
            args.insert(args.end(), {"keyup", key});
        ASSERT_EQ(teroa::testing::run_program(args), 0);
    }

    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::unique_ptr<GtkApp> app;
    // Guards `reports`, which the command handler fills and reports_with() reads.
    std::mutex mutex;
    std::vector<json::Value> reports;
};

// The cases run one after another in the same window, and `expected` grows with them. Comparing
// the opener's whole list after each case also catches an extra or a late opening caused by an
// earlier one.
TEST_F(GtkLinks, NewWindowAndModifiedClicksOnOutsideLinksGoToTheOpenerAndNothingElseLeaves) {
    ASSERT_TRUE(start("/links/").ok());
    ASSERT_TRUE(pump_until([&] { return !reports_with("loaded").empty(); }));

    struct Case {
        const char* link;
        int button;
        std::vector<std::string> keys;
        const char* opened;  // nullptr: nothing may be opened
    };
    // The cases that open are `_blank` links with a web, mail or phone address, and the plain link
    // with Ctrl or Shift. The others differ in one respect each, such as the middle button,
    // another scheme, the program's own origin, a prevented default or a named target.
    const std::vector<Case> cases = {
        {"blank", 1, {}, "https://example.invalid/blank"},
        {"mail", 1, {}, "mailto:someone@example.invalid"},
        {"tel", 1, {}, "tel:+821012345678"},
        {"insecure", 1, {}, "http://example.invalid/insecure"},
        {"plain", 1, {"ctrl"}, "https://example.invalid/plain"},
        {"plain", 1, {"shift"}, "https://example.invalid/plain"},
        // A plain click on a link to another origin stays refused: no navigation, no browser.
        {"plain", 1, {}, nullptr},
        // Alt alone on a button is the window manager's (it moves windows), so it comes with Ctrl.
        {"plain", 1, {"ctrl", "alt"}, nullptr},
        {"blank", 2, {}, nullptr},
        {"ftp", 1, {}, nullptr},
        {"script", 1, {}, nullptr},
        {"own", 1, {}, nullptr},
        {"handled", 1, {}, nullptr},
        {"named", 1, {}, nullptr},
    };
    // Counts the "down" reports already dealt with, and so is also the index of the next one.
    std::size_t presses = 0;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        std::string keys;
        for (const std::string& key : c.keys)
            keys += " " + key;
        SCOPED_TRACE(std::string(c.link) + " button " + std::to_string(c.button) + keys);
        auto held = [&](const char* key) {
            return std::find(c.keys.begin(), c.keys.end(), key) != c.keys.end();
        };
        click_link(c.link, c.button, c.keys);
        // Waits for exactly one new press before reading it; the increment below then marks it as
        // used.
        ASSERT_TRUE(pump_until([&] { return reports_with("down").size() == presses + 1; }));
        const json::Value press = reports_with("down")[presses++];
        // The click reached the link meant, with the keys held.
        EXPECT_EQ(json::write(*press.find("down")), json::write(json::Value(c.link)));
        EXPECT_EQ(*press.find("ctrl"), json::Value(held("ctrl")));
        EXPECT_EQ(*press.find("alt"), json::Value(held("alt")));
        if (c.opened == nullptr) {
            // A later click that does open proves that this one would have been seen by now.
            click_link("blank", 1, {});
            ASSERT_TRUE(pump_until([&] { return reports_with("down").size() == presses + 1; }));
            // The control click is a press too and has to be counted. The first six cases use one
            // press each, the seventh uses two, so the eighth starts at 8.
            ++presses;
            expected.push_back("https://example.invalid/blank");
        } else {
            expected.push_back(c.opened);
        }
        // Waiting for "at least" lets a surplus opening end the wait, so that the comparison below
        // fails and prints the actual list.
        ASSERT_TRUE(pump_until([&] { return opener->urls().size() >= expected.size(); }));
        EXPECT_EQ(opener->urls(), expected);
    }

    // The window still shows its own page, and no other window came up.
    std::shared_ptr<Window> main = app->get_window("main");
    // eval only starts the script; its answer comes back as an "at" report, which needs the loop
    // to run.
    ASSERT_TRUE(main->eval("where()").ok());
    ASSERT_TRUE(pump_until([&] { return !reports_with("at").empty(); }));
    EXPECT_EQ(json::write(*reports_with("at").front().find("at")), R"("teroa://localhost/links/")");
    EXPECT_EQ(app->window_labels(), std::vector<std::string>{"main"});
    // One load in total means that no click reloaded the page or brought up another page from
    // serve().
    EXPECT_EQ(reports_with("loaded").size(), 1u);
}

// The exact comparison is what checks "once": a missing header would be reported as null and a
// doubled one as a joined text.
TEST_F(GtkLinks, TheOwnPagesCarryTheAllowedOriginOnce) {
    ASSERT_TRUE(start("/headers/").ok());
    ASSERT_TRUE(pump_until([&] { return !reports_with("allowed").empty(); }));
    const json::Value answer = reports_with("allowed").front();
    EXPECT_EQ(json::write(*answer.find("allowed")), R"("teroa://localhost")");
    EXPECT_EQ(json::write(*answer.find("type")), R"("application/json")");
}

}  // namespace
}  // namespace teroa::platform::gtk

#endif  // __has_include(<gtk/gtk.h>)
