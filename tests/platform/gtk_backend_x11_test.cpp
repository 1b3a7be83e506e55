// The GTK backend's tests; a build without GTK (the sanitizer build) has no GTK headers on its
// include path and compiles nothing here.
#if __has_include(<gtk/gtk.h>)

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "platform/page_language.h"
#include "support/pump_until.h"
#include "support/status_notifier_watcher.h"
#include "support/virtual_display.h"
#include "support/x11_window_at.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

namespace teroa::platform::gtk {
namespace {

using namespace std::chrono_literals;
using teroa::testing::pump_until;

// The test-only asset table: a few pages that report what they see through the command channel.
const std::map<std::string, std::string>& test_pages() {
    // Built on the first call and kept for the life of the process, so references into it stay
    // valid. In both the main and widget pages the `loaded` report is the sign a test waits for;
    // the main page sends it only after its fetch of /data.json has succeeded. Inside the scripts
    // a literal script end tag has to be written with a backslash before the slash, because the
    // HTML parser would otherwise end the script there; JavaScript drops the backslash.
    static const std::map<std::string, std::string> pages = {
        {"/app/", R"HTML(<!doctype html><html><head><title>main</title>
<style>html,body{margin:0;height:100%;background:#2050a0}</style></head><body>
<script>
// One report at a time, so that they arrive in the order the page made them.
let reported = Promise.resolve();
const report = (what) => (reported = reported.then(() => window.__TEROA__.invoke("report", { input: what })));
window.__TEROA__.listen("teroa-test-event", (e) => report({ event: e.event, payload: e.payload }));
window.__TEROA__.listen("teroa-widget-data-changed", (e) => report({ shared: e.payload }));
document.addEventListener("mousedown", () => report({ clicked: document.title }));
window.probe = async () => {
  const reply = await window.__TEROA__.invoke("echo", { input: { n: 1, text: "\u00e9\"<\/script>" } });
  let error = null;
  try { await window.__TEROA__.invoke("fails"); } catch (e) { error = e; }
  let unknown = null;
  try { await window.__TEROA__.invoke("no_such_command"); } catch (e) { unknown = e; }
  report({ reply, error, unknown });
};
window.timed = async (name) => { const reply = await window.__TEROA__.invoke(name); report({ answered: reply }); };
fetch("/data.json").then((r) => r.json()).then((data) =>
  report({ loaded: location.pathname, origin: location.origin, secure: isSecureContext, data,
           recovered: window.__TEROA__.recovered }));
</script></body></html>)HTML"},
        {"/desktop-widget/", R"HTML(<!doctype html><html><head><title>widget</title>
<style>html,body{margin:0;height:100%;background:transparent}
#box{width:100px;height:50px;background:#ff0000}</style></head><body><div id="box"></div>
<script>
const report = (what) => window.__TEROA__.invoke("report", { input: what });
document.addEventListener("mousedown", () => report({ clicked: document.title }));
window.timed = async (name) => { const reply = await window.__TEROA__.invoke(name); report({ answered: reply }); };
window.shareChange = () => window.__TEROA__.emit("teroa-widget-data-changed", { domain: "todo" });
window.askPlace = async () => report({ place: await window.__TEROA__.invoke("plugin:window|outer_position") });
report({ loaded: location.pathname, recovered: window.__TEROA__.recovered });
</script></body></html>)HTML"},
        {"/desktop-widget/onboarding/", R"HTML(<!doctype html><html><head><title>overlay</title></head><body>
<script>
window.__TEROA__.listen("teroa-test-event", () => {}).then(
  () => window.__TEROA__.invoke("report", { input: { listen: "allowed" } }),
  (error) => window.__TEROA__.invoke("report", { input: { listen: error } }));
</script></body></html>)HTML"},
        {"/data.json", R"({"from":"table"})"},
    };
    return pages;
}

// The path is compared whole with the table's keys, and one that is not there gets the main page.
// The content type follows the entry that was found, not the path asked for: "/missing.json" falls
// back to "/app/" and is sent as text/html. The fallback is dereferenced unchecked, so "/app/" has
// to stay in the table.
PageResponse serve_test_page(std::string_view path) {
    const auto& pages = test_pages();
    auto found = pages.find(std::string(path));
    if (found == pages.end()) found = pages.find("/app/");
    PageResponse response;
    response.content_type = found->first.ends_with(".json") ? "application/json" : "text/html";
    response.body.assign(found->second.begin(), found->second.end());
    return response;
}

// A small stand-in for the window permission tables: the shell's own commands for pages of our
// origin; the event and window operations for local pages in "main" and the widget windows only.
Status test_permissions(std::string_view name, std::string_view label, std::string_view origin) {
    bool local = origin == "teroa://localhost";
    bool plugin = name.rfind("plugin:", 0) == 0;
    bool granted_window = label == "main" || label.rfind("teroa-widget-", 0) == 0;
    bool granted = local && (!plugin || (granted_window && (name.rfind("plugin:event|", 0) == 0 ||
                                                            name.rfind("plugin:window|", 0) == 0)));
    if (!granted) return fail("Command " + std::string(name) + " not allowed by ACL");
    return ok_status();
}

// One "report" command as the handler received it. The label and origin come from the call itself,
// not from what the page put in its input, so a test can tell which window spoke.
struct Report {
    std::string label;
    std::string origin;
    json::Value input;
};

// Each test gets its own application, and the test's thread is also the loop's thread: windows,
// replies and events move only while the test pumps. Commands run on workers unless the hooks name
// them non-blocking, so what `handle` shares with a test body goes through `mutex` or an atomic.
class GtkBackend : public ::testing::Test {
protected:
    // Runs once, before the first SetUp. The display has to be there before an application is
    // created on it, and the variable has to be set before GSettings picks its backend, which it
    // does once in a process.
    static void SetUpTestSuite() {
        teroa::testing::shared_display();
        // The file chooser keeps its settings in memory rather than asking for a session bus.
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }

    // The application is created but not started: a test first completes its hooks and then calls
    // start() itself, and some use a service without starting. If creation fails, gtest skips the
    // test body but still runs TearDown, where resetting an empty pointer does nothing.
    void SetUp() override {
        GtkAppConfig config;
        config.app_id = "app.teroa.test";
        config.serve = serve_test_page;
        Result<std::unique_ptr<GtkApp>> created = GtkApp::create(std::move(config));
        ASSERT_TRUE(created.ok()) << created.error();
        app = std::move(created).value();
    }

    // The application goes before the fixture's own members do, since the command handler captures
    // `this` and uses the mutex and the reports. The turns below do not block when nothing is
    // pending, so their number is a bound and not a delay.
    void TearDown() override {
        app.reset();
        // Let GTK finish the destruction of the windows.
        for (int i = 0; i < 20; ++i)
            g_main_context_iteration(nullptr, FALSE);
    }

    // The usual hooks, which a test may extend or replace before start(). Admission decides first,
    // from name, label and origin alone; a command it lets through may still be unknown to
    // `handle`, as "no_such_command" is.
    AppHooks hooks(std::vector<WindowSpec> windows = {}) {
        AppHooks h;
        h.startup_windows = std::move(windows);
        h.call_admission = [](const PageCall& call) {
            return test_permissions(call.name, call.window_label, call.origin);
        };
        h.command_handler = [this](App&, const PageCall& call, const Responder& responder) {
            return handle(call, responder);
        };
        return h;
    }

    // Returns true when the command is one of the fixture's own, and has then answered it exactly
    // once; false leaves the answer to the caller, which tells the page that the command was not
    // found. Calls may run at the same time on several threads, so shared state is touched under
    // the lock.
    bool handle(const PageCall& call, const Responder& responder) {
        if (call.name == "report") {
            const json::Value* input = call.args.value.find("input");
            {
                // The lock ends with this block, before the notification and the answer: a "slow"
                // command woken by the notification needs the same mutex to look through the
                // reports. Storing comes before answering, so a page that waits for one answer
                // before its next report has its reports stored in that order.
                std::lock_guard<std::mutex> held(mutex);
                reports.push_back(
                    Report{call.window_label, call.origin, input != nullptr ? *input : json::Value()});
            }
            reported.notify_all();
            responder.resolve("null");
            return true;
        }
        if (call.name == "echo") {
            const json::Value* input = call.args.value.find("input");
            // resolve() takes JSON text, not a value, which is why the other branches pass the
            // word "null". Echoing through json::write thus tests the argument's way in and the
            // reply's way out together.
            responder.resolve(json::write(input != nullptr ? *input : json::Value()));
            return true;
        }
        if (call.name == "fails") {
            responder.reject("boom: the command's own text");
            return true;
        }
        if (call.name == "query_late") {
            // Asks the loop for a window's state while the application is being taken down.
            late_query_started = true;
            // Gives the test's thread, which waits for the flag above, the time to begin taking
            // the application down, so that the query below falls into the teardown.
            std::this_thread::sleep_for(300ms);
            // Goes through the raw pointer and not through `app`: unique_ptr::reset() empties
            // itself before it deletes the object, so a worker that read `app` during the teardown
            // would find null.
            std::shared_ptr<Window> window = app_for_late_query->get_window(call.window_label);
            if (window != nullptr)
                (void)window->is_visible();  // answered, or refused once the loop has ended
            // Set only after the query has come back, whichever way it ended. The test reads it
            // once reset() has returned, and so learns that the worker was not left waiting.
            late_query_answered = true;
            responder.resolve("null");
            return true;
        }
        if (call.name == "slow" || call.name == "quick") {
            if (call.name == "slow") {
                // Busy until the quick call's answer has reached its page (or for long, if the
                // quick call has to wait behind this one).
                std::unique_lock<std::mutex> held(mutex);
                // Set while the mutex is held, as the tests that poll it also take the mutex. They
                // send the quick call only after they have seen it, so the slow one is certain to
                // be running by then.
                slow_started = true;
                // The wait releases the mutex, so the quick call's page can store its `answered`
                // report meanwhile. The condition is tested before the first sleep too, so a
                // report that came early is not missed. After the deadline the command answers
                // anyway, and the test fails on the order of the answers instead of hanging.
                reported.wait_for(held, teroa::testing::generous_deadline, [&] {
                    for (const Report& report : reports)
                        if (report.input.find("answered") != nullptr) return true;
                    return false;
                });
            }
            // The answer is the command's own name, which the page sends back as `answered`; the
            // order of those reports is the order in which the answers reached their pages.
            responder.resolve(json::write(json::Value(call.name)));
            return true;
        }
        // Not one of the fixture's commands; PageCallGetsItsReplyAndTheErrorText checks the text
        // that the page gets for this.
        return false;
    }

    // The first report of `label` that has member `key`.
    std::optional<Report> report_with(const std::string& label, const std::string& key) {
        // The result is a copy: once the lock is released a worker may append to the vector, and a
        // pointer into it could dangle. Being the first match, it never shows a later report with
        // the same key; tests that expect a repeat count with reports_with().
        std::lock_guard<std::mutex> held(mutex);
        for (const Report& report : reports)
            if (report.label == label && report.input.find(key) != nullptr) return report;
        return std::nullopt;
    }

    // Over all windows, in the order of arrival. Tests use both the order and the size, for
    // example the number of `loaded` reports as the number of page loads since the start.
    std::vector<Report> reports_with(const std::string& key) {
        std::lock_guard<std::mutex> held(mutex);
        std::vector<Report> found;
        for (const Report& report : reports)
            if (report.input.find(key) != nullptr) found.push_back(report);
        return found;
    }

    // True as soon as the window has loaded a page once, so it cannot be used to wait for a
    // reload: after the first load it succeeds at once. For later loads the tests wait for a
    // number of `loaded` reports.
    bool wait_loaded(const std::string& label) {
        return pump_until([&] { return report_with(label, "loaded").has_value(); });
    }

    // At 0,0 with 1280x820 the window lies under the widgets that the click and pixel tests put at
    // 400,300; what passes through such a widget lands here.
    static WindowSpec main_spec() {
        WindowSpec spec;
        spec.label = "main";
        spec.url = "/app/";
        spec.title = "Teroa";
        spec.width = 1280;
        spec.height = 820;
        spec.position = LogicalPosition{0, 0};
        return spec;
    }

    // The label begins with "teroa-widget-", which is what test_permissions grants event and
    // window operations to. The url has no leading slash and carries a query, as the shell's
    // widget addresses do, so the backend has to resolve it against the origin. Without
    // decorations x and y are the corner of the page itself, which lets tests compute screen
    // points from them. Visibility is left at the WindowSpec default; tests that need it hidden
    // set it themselves.
    static WindowSpec widget_spec(double x, double y) {
        WindowSpec spec;
        spec.label = "teroa-widget-todo";
        spec.url = "desktop-widget/?bubble=todo&mode=DEFAULT";
        spec.title = "Teroa widget";
        spec.width = 300;
        spec.height = 200;
        spec.min_size = LogicalSize{300, 200};
        spec.max_size = LogicalSize{300, 200};
        spec.position = LogicalPosition{x, y};
        spec.resizable = false;
        spec.transparent = true;
        spec.decorations = false;
        spec.shadow = false;
        spec.skip_taskbar = true;
        spec.always_on_top = true;
        spec.focus = false;
        return spec;
    }

    // Created by SetUp and released by TearDown, or earlier by the test that takes the application
    // down itself.
    std::unique_ptr<GtkApp> app;
    // Not owned. The test sets it before it lets the page send "query_late", the only command that
    // reads it.
    GtkApp* app_for_late_query = nullptr;
    // Atomic because a worker writes them while the test's thread polls, without the mutex.
    std::atomic<bool> late_query_started{false};
    std::atomic<bool> late_query_answered{false};
    std::mutex mutex;
    // Notified after a report has been stored; the "slow" command waits on it.
    std::condition_variable reported;
    std::vector<Report> reports;
    bool slow_started = false;  // under `mutex`
};

// Reads one pixel of the composited screen.
unsigned long screen_pixel(int x, int y) {
    // Opens a connection of its own for each reading, apart from GTK's. The point has to lie on
    // the screen, since the X server answers a rectangle outside it with an error. A failed
    // reading gives 0, which looks the same as black, so callers compare with other colours and
    // try again. The mask drops the byte above the 24 colour bits: 0xff2050a0 becomes 0x2050a0.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long pixel = image != nullptr ? XGetPixel(image, 0, 0) & 0xffffff : 0;
    if (image != nullptr) XDestroyImage(image);
    XCloseDisplay(display);
    return pixel;
}

std::string title_at(int x, int y) { return teroa::testing::title_of_window_at(x, y); }

// The web processes that this test process started.
int web_process_count() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // /proc also holds entries that are not processes, and a process may end between the
        // listing and the reading; both have no line to read and are passed over.
        if (!std::getline(stat, line)) continue;
        // The second field is the program's name in parentheses, and it may itself contain spaces
        // or parentheses, so it is taken from the first "(" to the last ")". From "4242
        // (WebKitWebProces) S 4100 ..." this gives the name, and the text after ") " yields state
        // S and parent 4100.
        std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string name = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        // The kernel keeps 15 characters of a program's name, so the last "s" of WebKitWebProcess
        // is missing here. Only direct children count, which leaves out the web processes of other
        // programs on the machine.
        if (parent == getpid() && name.rfind("WebKitWebProces", 0) == 0) ++count;
    }
    return count;
}

// What the web views of this process are asked to decide (navigations, new windows), watched from
// outside the backend: an emission hook sees every request, and a handler connected after the
// backend's sees only the navigations that the backend let through.
class ViewRequests {
public:
    // The signals of a class are registered when the class is first initialised, and looking them
    // up before that finds nothing. Taking and dropping a reference makes sure of it, even if no
    // web view exists yet. The hooks then apply to each web view in the process, not to one.
    ViewRequests() {
        g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
        decide_ = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
        create_ = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
        decide_hook_ = g_signal_add_emission_hook(decide_, 0, on_decide, this, nullptr);
        create_hook_ = g_signal_add_emission_hook(create_, 0, on_create, this, nullptr);
    }
    // The hooks and handlers hold a plain pointer to this object, so they have to go before it
    // does. The watched views have to be alive still: a test declares this object in its body,
    // which ends before TearDown destroys the windows.
    ~ViewRequests() {
        g_signal_remove_emission_hook(decide_, decide_hook_);
        g_signal_remove_emission_hook(create_, create_hook_);
        for (const auto& [view, handler] : watched_)
            g_signal_handler_disconnect(view, handler);
    }
    // A copy would hold the same hook numbers and remove them a second time, while the callbacks
    // would still point to the first object.
    ViewRequests(const ViewRequests&) = delete;
    ViewRequests& operator=(const ViewRequests&) = delete;

    // Call it once the backend has connected its own handler. Handlers run in the order of their
    // connection, and "decide-policy" stops at the first that returns TRUE, so on_let_through runs
    // only when the backend's handler returned FALSE.
    void watch(WebKitWebView* view) {
        watched_.emplace_back(view,
                              g_signal_connect(view, "decide-policy", G_CALLBACK(on_let_through), this));
    }
    // "navigation <uri>" and "new window <uri>" as asked, "let through <uri>" as allowed.
    bool seen(const std::string& entry) const {
        return std::find(seen_.begin(), seen_.end(), entry) != seen_.end();
    }

private:
    // Only for navigation and new window decisions: a response decision is of another type and the
    // cast would not hold, so both callers sort those out first.
    static std::string uri_of(WebKitPolicyDecision* decision) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        return uri != nullptr ? uri : "";
    }
    // An emission hook gets the signal's values with the view itself at index 0, so the decision
    // is at 1 and its type at 2. Its return value does not answer the signal; TRUE keeps the hook
    // installed, and FALSE would remove it after the first request.
    static gboolean on_decide(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
        auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return TRUE;
        auto* decision = static_cast<WebKitPolicyDecision*>(g_value_get_object(&values[1]));
        static_cast<ViewRequests*>(data)->seen_.push_back(
            (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? "new window " : "navigation ") +
            uri_of(decision));
        return TRUE;
    }
    // A window.open() comes as a "create" request, with no policy decision before it.
    static gboolean on_create(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
        // The values again begin with the view, so the navigation action is at index 1; it is a
        // boxed type and not an object, hence the other getter.
        auto* action = static_cast<WebKitNavigationAction*>(g_value_get_boxed(&values[1]));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        static_cast<ViewRequests*>(data)->seen_.push_back(std::string("new window ") +
                                                          (uri != nullptr ? uri : ""));
        return TRUE;
    }
    static gboolean on_let_through(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            static_cast<ViewRequests*>(data)->seen_.push_back("let through " + uri_of(decision));
        // FALSE says that this handler did not decide, so WebKit goes on to its default and
        // watching does not change the outcome.
        return FALSE;
    }

    guint decide_ = 0, create_ = 0;
    gulong decide_hook_ = 0, create_hook_ = 0;
    // Views are not referenced here, only remembered with the handler number that disconnects
    // them.
    std::vector<std::pair<WebKitWebView*, gulong>> watched_;
    // Written and read on the loop's thread alone, so it needs no lock.
    std::vector<std::string> seen_;
};

// The web view of this process's window with `title`.
WebKitWebView* web_view_titled(const std::string& title) {
    // Compares with the title of the window from its WindowSpec, not with the title of the page:
    // the main window is "Teroa" while its page is "main". Gives null when no window fits. The
    // list belongs to the caller but the windows in it do not, so only the list is freed and the
    // view returned is borrowed.
    WebKitWebView* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const char* its_title = gtk_window_get_title(window);
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (its_title != nullptr && title == its_title && child != nullptr && WEBKIT_IS_WEB_VIEW(child))
            found = WEBKIT_WEB_VIEW(child);
    }
    g_list_free(windows);
    return found;
}

// Gives xdotool's exit status, 0 for success. Several of its commands may follow one another in
// one call, and then share the window that a "search" found.
int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return teroa::testing::run_program(args);
}

TEST_F(GtkBackend, MainWindowShowsTheAppPageFromTheTableAtItsSize) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    ASSERT_TRUE(wait_loaded("main"));
    std::optional<Report> loaded = report_with("main", "loaded");
    EXPECT_EQ(*loaded->input.find("loaded"), json::Value("/app/"));
    EXPECT_EQ(*loaded->input.find("origin"), json::Value("teroa://localhost"));
    EXPECT_EQ(*loaded->input.find("secure"), json::Value(true));
    EXPECT_EQ(json::write(*loaded->input.find("data")), R"({"from":"table"})");
    EXPECT_EQ(loaded->origin, "teroa://localhost");

    std::shared_ptr<Window> main = app->get_window("main");
    ASSERT_TRUE(main);
    Result<PhysicalSize> inner = main->inner_size();
    ASSERT_TRUE(inner.ok()) << inner.error();
    // The spec is in logical pixels and this is in physical ones, so the two agree only at a scale
    // factor of 1; at 2 it would be 2560x1640.
    EXPECT_EQ(*inner, (PhysicalSize{1280, 820}));
    EXPECT_EQ(app->window_labels(), std::vector<std::string>{"main"});
}

// The loads of each window, in order: whether the bridge called each a recovery.
std::vector<bool> recoveries(const std::vector<Report>& loads, const std::string& label) {
    std::vector<bool> seen;
    for (const Report& report : loads)
        if (report.label == label) {
            const json::Value* recovered = report.input.find("recovered");
            // A load without the member, or with something other than a boolean there, is entered
            // as false and not left out, so the list keeps one entry per load.
            const bool* told = recovered != nullptr ? recovered->as_bool() : nullptr;
            seen.push_back(told != nullptr && *told);
        }
    return seen;
}

// A query that fails counts as not shown, so waiting for a window to be hidden also ends when its
// state cannot be read.
bool shown_now(Window& window) {
    Result<bool> visible = window.is_visible();
    return visible.ok() && *visible;
}

// The totals of `loaded` reports lead through the test: 2 after the start, 4 after the first end,
// 5 after the main page's own navigation, 7 after the second end, still 7 while the notice stands,
// and 9 after its button. Both windows count in each total.
TEST_F(GtkBackend, AfterTheWebProcessEndsThePagesComeBackAsRecoveriesAndRepeatedEndsHideTheWidgetsUntilTheNotice) {
    ASSERT_TRUE(app->start(hooks({main_spec(), widget_spec(400, 300)})).ok());
    std::shared_ptr<GtkWebWindow> main = app->gtk_window("main");
    std::shared_ptr<Window> widget = app->get_window("teroa-widget-todo");
    ASSERT_TRUE(main && widget);
    ASSERT_TRUE(pump_until([&] { return reports_with("loaded").size() == 2; }));
    ASSERT_TRUE(widget->show().ok());
    ASSERT_TRUE(pump_until([&] { return shown_now(*widget); }));
    const auto loads = [&](std::size_t count) {
        return pump_until([&] { return reports_with("loaded").size() == count; });
    };

    // An end: both pages load again, told that it is a recovery; the widget stays where it is.
    ASSERT_TRUE(main->end_web_process().ok());
    // One call for the main window brings two loads, because both views live in the same web
    // process and lose their pages together.
    ASSERT_TRUE(loads(4));
    EXPECT_EQ(recoveries(reports_with("loaded"), "main"), (std::vector<bool>{false, true}));
    EXPECT_EQ(recoveries(reports_with("loaded"), "teroa-widget-todo"), (std::vector<bool>{false, true}));
    EXPECT_TRUE(shown_now(*widget));
    // The page's own next load is a start again.
    ASSERT_TRUE(main->navigate("/app/").ok());
    ASSERT_TRUE(loads(5));
    EXPECT_EQ(recoveries(reports_with("loaded"), "main"), (std::vector<bool>{false, true, false}));

    // The third end within the minute: the notice in the main window, the widget hidden, and kept
    // hidden while its page is gone, whatever asks to show it.
    ASSERT_TRUE(main->end_web_process().ok());
    ASSERT_TRUE(loads(7));
    ASSERT_TRUE(main->end_web_process().ok());
    // The notice is told from the app's page by its title: the page in the test table calls itself
    // "main".
    const auto notice = [&] { return main->page_title_for_test() == "Teroa"; };
    ASSERT_TRUE(pump_until([&] { return notice() && !shown_now(*widget); }));
    ASSERT_TRUE(widget->show().ok());
    // That a window stays hidden cannot be waited for, so the request to show it gets a fixed
    // number of turns in which it could have taken effect.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(shown_now(*widget));
    EXPECT_EQ(reports_with("loaded").size(), 7u);

    // Its button brings both pages back as recoveries, and the widget with its page.
    ASSERT_TRUE(main->eval("document.getElementById('retry').click()").ok());
    ASSERT_TRUE(loads(9));
    EXPECT_EQ(recoveries(reports_with("loaded"), "main").back(), true);
    EXPECT_EQ(recoveries(reports_with("loaded"), "teroa-widget-todo").back(), true);
    EXPECT_TRUE(pump_until([&] { return shown_now(*widget); }));
}

// The setup hook must find the startup windows already made. The steps are checked right after
// start() without pumping, so ready has to have been sent before start() returns.
TEST_F(GtkBackend, LoopStartCreatesWindowsThenRunsSetupThenReady) {
    std::vector<std::string> steps;
    AppHooks h = hooks({main_spec()});
    h.setup = [&](App& a) {
        steps.push_back(a.get_window("main") ? "setup with main" : "setup without main");
        return ok_status();
    };
    h.run_event_handler = [&](App&, RunEvent& event) {
        if (event.kind == RunEvent::Kind::ready) steps.push_back("ready");
    };
    ASSERT_TRUE(app->start(std::move(h)).ok());
    EXPECT_EQ(steps, (std::vector<std::string>{"setup with main", "ready"}));
}

// The caller gets the hook's own text behind a fixed prefix, as one message.
TEST_F(GtkBackend, AFailingSetupHookEndsStartUpWithItsText) {
    AppHooks h = hooks({main_spec()});
    h.setup = [](App&) -> Status { return fail("database open failed"); };
    Status started = app->start(std::move(h));
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(),
              "Failed to setup app: error encountered during setup hook: database open failed");
}

TEST_F(GtkBackend, PageCallGetsItsReplyAndTheErrorText) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    ASSERT_TRUE(wait_loaded("main"));
    ASSERT_TRUE(app->get_window("main")->eval("probe()").ok());
    ASSERT_TRUE(pump_until([&] { return report_with("main", "reply").has_value(); }));
    Report probe = *report_with("main", "reply");
    // The page sent an e with acute accent, a quote and a script end tag. They come back as the
    // UTF-8 bytes C3 A9, as an escaped quote, and as an unchanged tag: what could break out of a
    // script must neither be lost nor altered on the way.
    EXPECT_EQ(json::write(*probe.input.find("reply")), "{\"n\":1,\"text\":\"\xC3\xA9\\\"</script>\"}");
    EXPECT_EQ(*probe.input.find("error"), json::Value("boom: the command's own text"));
    EXPECT_EQ(*probe.input.find("unknown"), json::Value("Command no_such_command not found"));
}

// The isolated side hands each answer to the page once, and what the page itself dispatches on the
// bridge's events never passes for the isolated side's own messages (here, the page's language).
TEST_F(GtkBackend, EachCallIsAnsweredOnceAndThePageCannotSpeakForTheIsolatedSide) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    ASSERT_TRUE(wait_loaded("main"));
    // The script counts replies by the id in each, and so sees a second delivery that the promise
    // behind invoke() would hide. There are 21 answers: twenty echoes and the one that follows the
    // forged messages. The final "report" is not among them, since its argument is made before it
    // is sent.
    ASSERT_TRUE(app->get_window("main")->eval(R"JS((async () => {
  const seen = new Map();
  window.addEventListener("teroa-bridge-reply", (event) => {
    const id = JSON.parse(event.detail).id;
    seen.set(id, (seen.get(id) || 0) + 1);
  });
  const answers = [];
  for (let i = 0; i < 20; i++) answers.push(await window.__TEROA__.invoke("echo", { input: i }));
  const forged = { kind: "language", language: "fr" };
  window.dispatchEvent(new CustomEvent("teroa-bridge-call", { detail: forged }));
  window.dispatchEvent(new CustomEvent("teroa-bridge-call", { detail: JSON.stringify(forged) }));
  answers.push(await window.__TEROA__.invoke("echo", { input: "after" }));
  // On a loaded machine this function sometimes resumes between the bridge's listener and this
  // one, before the last reply is counted here: wait for it.
  const deadline = Date.now() + 10000;
  while (seen.size < answers.length && Date.now() < deadline) await new Promise((go) => setTimeout(go, 10));
  const twice = [...seen.values()].filter((count) => count !== 1).length;
  window.__TEROA__.invoke("report", { input: { answers, answered: seen.size, twice } });
})())JS").ok());
    ASSERT_TRUE(pump_until([&] { return report_with("main", "twice").has_value(); }));
    Report report = *report_with("main", "twice");
    json::Array expected;
    for (int i = 0; i < 20; ++i)
        expected.emplace_back(std::uint64_t(i));
    expected.emplace_back("after");
    EXPECT_EQ(json::write(*report.input.find("answers")), json::write(json::Value(expected)));
    EXPECT_EQ(json::write(*report.input.find("answered")), "21");
    EXPECT_EQ(json::write(*report.input.find("twice")), "0");
    // Both forged messages, one as an object and one as text, named "fr". Had either passed for
    // the isolated side's message, the tag would be that.
    EXPECT_EQ(app->states().get<PageLanguage>()->tag(), "");
}

TEST_F(GtkBackend, EventsReachListeningPagesAndWaitForPagesThatAreNotReady) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    // Sent before the page has loaded: kept until it is ready.
    ASSERT_TRUE(app->emit("teroa-test-event", json::Object{{"n", 1}}, EventTarget::window("main")).ok());
    ASSERT_TRUE(wait_loaded("main"));
    // Data with quotes and a script end tag stays data.
    ASSERT_TRUE(
        app->emit("teroa-test-event", json::Object{{"n", 2}, {"text", "\"');</script>"}}, EventTarget::all())
            .ok());
    ASSERT_TRUE(app->emit("teroa-test-event", json::Object{{"n", 3}}, EventTarget::window("elsewhere")).ok());
    // The page reports in order, so once this later one is in, the one for another window would be
    // in too had it been delivered here.
    ASSERT_TRUE(app->emit("teroa-test-event", json::Object{{"n", 4}}, EventTarget::window("main")).ok());
    // Three of the four events are meant for this page. Had the third come here as well, it would
    // have arrived before the fourth, so it would show either in the count or as the payload at
    // index 2.
    ASSERT_TRUE(pump_until([&] { return reports_with("event").size() >= 3; }));
    std::vector<Report> events = reports_with("event");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(json::write(*events[0].input.find("payload")), R"({"n":1})");
    EXPECT_EQ(json::write(*events[1].input.find("payload")), R"({"n":2,"text":"\"');</script>"})");
    EXPECT_EQ(json::write(*events[2].input.find("payload")), R"({"n":4})");
}

TEST_F(GtkBackend, PagesShareEventsAndAskForTheirWindowThroughFrameworkOperations) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    ASSERT_TRUE(app->create_window(widget_spec(500, 400)).ok());
    // Same page address family and same origin as the widget, but a label that is neither "main"
    // nor a widget's. The refusal checked at the end therefore comes from the window's label
    // alone.
    WindowSpec overlay = widget_spec(0, 0);
    overlay.label = "onboarding-overlay";
    overlay.url = "desktop-widget/onboarding/";
    ASSERT_TRUE(app->create_window(overlay).ok());
    ASSERT_TRUE(wait_loaded("main"));
    ASSERT_TRUE(wait_loaded("teroa-widget-todo"));
    std::shared_ptr<Window> widget = app->get_window("teroa-widget-todo");
    ASSERT_TRUE(widget->show().ok());
    // The widget page asks for its place once and reports what it gets, so the window has to be
    // shown and settled before the question is put.
    ASSERT_TRUE(pump_until([&] {
        Result<bool> visible = widget->is_visible();
        Result<PhysicalPosition> place = widget->outer_position();
        return visible.ok() && *visible && place.ok() && *place == PhysicalPosition{500, 400};
    }));
    ASSERT_TRUE(widget->eval("shareChange(); askPlace();").ok());
    // The two reports take different ways, one through the main page's listener and one through
    // the widget's own call, and may come in either order.
    ASSERT_TRUE(pump_until([&] {
        return report_with("main", "shared").has_value() &&
               report_with("teroa-widget-todo", "place").has_value();
    }));
    EXPECT_EQ(json::write(*report_with("main", "shared")->input.find("shared")), R"({"domain":"todo"})");
    EXPECT_EQ(json::write(*report_with("teroa-widget-todo", "place")->input.find("place")),
              R"({"x":500,"y":400})");
    // The overlay has no framework operation, but its own commands go through.
    ASSERT_TRUE(pump_until([&] { return report_with("onboarding-overlay", "listen").has_value(); }));
    EXPECT_EQ(*report_with("onboarding-overlay", "listen")->input.find("listen"),
              json::Value("Command plugin:event|listen not allowed by ACL"));
}

TEST_F(GtkBackend, APageOfAnotherOriginIsRefusedEveryCall) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    ASSERT_TRUE(wait_loaded("main"));
    std::shared_ptr<GtkWebWindow> main = app->gtk_window("main");
    // The foreign page is loaded into "main", a window that has every grant, so only its origin
    // can be the reason for a refusal.
    main->load_foreign_html_for_test(R"HTML(<!doctype html><title>foreign</title><script>
const attempt = (name) => window.__TEROA__.invoke(name, { input: {} }).then(() => name + " allowed", (e) => e);
const read = () => fetch("teroa://localhost/data.json").then((r) => "fetch " + r.status, () => "fetch refused");
Promise.all([attempt("plugin:event|listen"), attempt("report"), read()]).then((results) => {
  document.title = results.join("|");
});
</script>)HTML",
                                     "https://foreign.invalid/");
    // A page that may not call "report" has no way to the handler, so it leaves its results in its
    // title. It sets the title once, after all three attempts have ended, so the first "|" means
    // that the whole text is there.
    ASSERT_TRUE(pump_until([&] { return main->page_title_for_test().find('|') != std::string::npos; }));
    EXPECT_EQ(
        main->page_title_for_test(),
        "Command plugin:event|listen not allowed by ACL|Command report not allowed by ACL|fetch refused");
    EXPECT_FALSE(report_with("main", "clicked").has_value());
}

// The microphone: the shell's own page gets it, a page of another origin in the same window is
// refused. Capture devices are WebKit's stand-ins, so the test needs no sound hardware and the
// permission request is really put to the backend.
TEST_F(GtkBackend, OnlyTheShellsOwnPagesGetTheMicrophone) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    ASSERT_TRUE(wait_loaded("main"));
    std::shared_ptr<GtkWebWindow> main = app->gtk_window("main");
    WebKitWebView* view = web_view_titled("Teroa");
    ASSERT_NE(view, nullptr);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    EXPECT_TRUE(webkit_settings_get_enable_media_stream(settings));
    EXPECT_TRUE(webkit_settings_get_enable_webrtc(settings));
    // Has to be on before a page asks for the microphone. The widget's view has a settings object
    // of its own and needs the same switch again further down.
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    // Each page reports under its own name, so a title left over from the page before never counts.
    const auto ask = [](const std::string& name) {
        // The request starts inside a promise, so that even an exception thrown on the spot, as
        // when navigator.mediaDevices is undefined, ends as a "refused" title and not as a test
        // that waits in vain. A typical result is "own granted 1 rtc=true": name, outcome, number
        // of audio tracks, and whether peer connections exist.
        return "Promise.resolve().then(() => navigator.mediaDevices.getUserMedia({ audio: true })).then("
               "(stream) => 'granted ' + stream.getAudioTracks().length, (e) => 'refused ' + e.name)"
               ".then((result) => { document.title = '" +
               name + " ' + result + ' rtc=' + (typeof RTCPeerConnection === 'function'); });";
    };
    const auto answered_in = [&](GtkWebWindow& window, const std::string& name) {
        return pump_until([&] { return window.page_title_for_test().rfind(name + " ", 0) == 0; });
    };
    const auto answered = [&](const std::string& name) { return answered_in(*main, name); };
    ASSERT_TRUE(main->eval(ask("own")).ok());
    ASSERT_TRUE(answered("own"));
    // The space after the 1 belongs to the comparison: without it "granted 10" would pass as well.
    EXPECT_EQ(main->page_title_for_test().rfind("own granted 1 ", 0), 0u) << main->page_title_for_test();
    // Whether this WebKit build has peer connections at all; the README says what follows from it.
    std::printf("WebKit peer connections: %s\n", main->page_title_for_test().c_str());

    // The main window renders in software. A see-through widget window shares the first view's
    // web process but has settings of its own kind, composited (software rendering leaves the
    // pixels of what its page cleared), and gets the microphone for the shell's own page too.
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    ASSERT_TRUE(app->create_window(widget_spec(500, 400)).ok());
    ASSERT_TRUE(wait_loaded("teroa-widget-todo"));
    std::shared_ptr<GtkWebWindow> widget = app->gtk_window("teroa-widget-todo");
    WebKitWebView* widget_view = web_view_titled("Teroa widget");
    ASSERT_NE(widget_view, nullptr);
    WebKitSettings* widget_settings = webkit_web_view_get_settings(widget_view);
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(widget_settings),
              WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    EXPECT_TRUE(webkit_settings_get_enable_media_stream(widget_settings));
    EXPECT_TRUE(webkit_settings_get_enable_webrtc(widget_settings));
    webkit_settings_set_enable_mock_capture_devices(widget_settings, TRUE);
    ASSERT_TRUE(widget->eval(ask("widget")).ok());
    ASSERT_TRUE(answered_in(*widget, "widget"));
    EXPECT_EQ(widget->page_title_for_test().rfind("widget granted 1 ", 0), 0u)
        << widget->page_title_for_test();

    main->load_foreign_html_for_test(
        "<!doctype html><title>foreign</title><script>" + ask("foreign") + "</script>",
        "https://foreign.invalid/");
    ASSERT_TRUE(answered("foreign"));
    // NotAllowedError is the standard name for a refused permission. A missing device or an
    // insecure page would give another name, so this shows that the request was turned down and
    // did not fail for another reason.
    EXPECT_EQ(main->page_title_for_test().rfind("foreign refused NotAllowedError ", 0), 0u)
        << main->page_title_for_test();
}

TEST_F(GtkBackend, NavigationToAnotherOriginAndNewWindowsAreRefused) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    ASSERT_TRUE(wait_loaded("main"));
    std::shared_ptr<Window> main = app->get_window("main");
    // Made after the first page has loaded, so the entries begin with what the test itself sets
    // off.
    ViewRequests requests;
    WebKitWebView* view = web_view_titled("Teroa");
    ASSERT_NE(view, nullptr);
    requests.watch(view);
    // The watch sees what the backend lets through: a navigation within the shell's origin.
    ASSERT_TRUE(main->eval("location.href = '/app/?again';").ok());
    // The second `loaded` report shows that the allowed navigation was carried out, and so that
    // the watch recorded a real one.
    ASSERT_TRUE(pump_until([&] { return reports_with("loaded").size() == 2; }));
    EXPECT_TRUE(requests.seen("let through teroa://localhost/app/?again"));
    ASSERT_TRUE(main->eval("window.open('/app/'); location.href = 'https://foreign.invalid/';").ok());
    // Both were put to the backend, which decides at once.
    ASSERT_TRUE(pump_until([&] {
        return requests.seen("new window teroa://localhost/app/") &&
               requests.seen("navigation https://foreign.invalid/");
    }));
    // Needs no wait of its own: the hook and the handlers run within one emission on this thread,
    // so once the "navigation" entry is there, a "let through" entry would be there too.
    EXPECT_FALSE(requests.seen("let through https://foreign.invalid/"));
    // Asks the page that is in the window now. A page of the foreign origin could not have made
    // this report.
    ASSERT_TRUE(main->eval("window.__TEROA__.invoke('report', {input: {still: location.origin}})").ok());
    ASSERT_TRUE(pump_until([&] { return report_with("main", "still").has_value(); }));
    EXPECT_EQ(*report_with("main", "still")->input.find("still"), json::Value("teroa://localhost"));
    EXPECT_EQ(app->window_labels(), std::vector<std::string>{"main"});
}

TEST_F(GtkBackend, TransparentWidgetLetsClicksThroughOnlyWhileIgnoringTheCursor) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    ASSERT_TRUE(wait_loaded("main"));
    Result<std::shared_ptr<Window>> widget = app->create_window(widget_spec(400, 300));
    ASSERT_TRUE(widget.ok()) << widget.error();
    ASSERT_TRUE(wait_loaded("teroa-widget-todo"));
    // As the ready handshake does: the window and its view clear.
    ASSERT_TRUE((*widget)->set_background_color(Rgba{0, 0, 0, 0}).ok());

    // The transparent part shows the main window's colour; the box is red.
    pump_until(
        [] {
            // The widget covers 400..699 by 300..499. The first point is 200,150 inside it, beyond
            // the 100x50 box, where only the main page's background can show; the second is 20,20,
            // inside the box. Both are read in the same round, since a half-drawn widget may
            // already satisfy one of them.
            return screen_pixel(400 + 200, 300 + 150) == 0x2050a0u &&
                   screen_pixel(400 + 20, 300 + 20) == 0xff0000u;
        },
        teroa::testing::generous_deadline, 50ms);
    // The wait above is not asserted: when it runs out, these two checks fail and print the
    // colours that were really on the screen.
    EXPECT_EQ(screen_pixel(400 + 200, 300 + 150), 0x2050a0u);
    EXPECT_EQ(screen_pixel(400 + 20, 300 + 20), 0xff0000u);
    // scripts/screenshot asks for a picture of this desktop.
    if (const char* shot = std::getenv("TEROA_SCREENSHOT")) {
        EXPECT_EQ(teroa::testing::run_program({"import", "-window", "root", shot}), 0);
    }
    Result<PhysicalPosition> position = (*widget)->outer_position();
    ASSERT_TRUE(position.ok());
    EXPECT_EQ(*position, (PhysicalPosition{400, 300}));

    // The X server takes up the change some time after the call returns. The test therefore waits
    // until the window found at the point is the expected one before it clicks; an earlier click
    // could go to the wrong window.
    ASSERT_TRUE((*widget)->set_ignore_cursor_events(true).ok());
    ASSERT_TRUE(
        pump_until([] { return title_at(600, 450) == "Teroa"; }, teroa::testing::generous_deadline, 20ms));
    ASSERT_EQ(xdotool({"mousemove", "600", "450", "click", "1"}), 0);
    ASSERT_TRUE(pump_until([&] { return report_with("main", "clicked").has_value(); }));
    EXPECT_FALSE(report_with("teroa-widget-todo", "clicked").has_value());

    ASSERT_TRUE((*widget)->set_ignore_cursor_events(false).ok());
    ASSERT_TRUE(pump_until([] { return title_at(600, 450) == "Teroa widget"; },
                           teroa::testing::generous_deadline, 20ms));
    ASSERT_EQ(xdotool({"mousemove", "600", "450", "click", "1"}), 0);
    ASSERT_TRUE(pump_until([&] { return report_with("teroa-widget-todo", "clicked").has_value(); }));
    // Two clicks and two reports in all: neither click reached both pages.
    EXPECT_EQ(reports_with("clicked").size(), 2u);
}

TEST_F(GtkBackend, AWindowIgnoringTheCursorBeforeItIsShownLetsClicksThroughItsFrameToo) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    ASSERT_TRUE(wait_loaded("main"));
    // As a widget window starts: hidden, click-through decided before its page is ready.
    WindowSpec spec = widget_spec(400, 300);
    spec.visible = false;
    Result<std::shared_ptr<Window>> widget = app->create_window(spec);
    ASSERT_TRUE(widget.ok()) << widget.error();
    // The order is the point of the test: click-through is asked for while the window is hidden
    // and the window manager has not yet framed it. What applies to the window alone would leave a
    // frame added later in the way of the click.
    ASSERT_TRUE((*widget)->set_ignore_cursor_events(true).ok());
    ASSERT_TRUE((*widget)->show().ok());
    ASSERT_TRUE(wait_loaded("teroa-widget-todo"));
    // Not the window manager's frame around the widget: the main window below takes the click.
    ASSERT_TRUE(
        pump_until([] { return title_at(600, 450) == "Teroa"; }, teroa::testing::generous_deadline, 20ms))
        << "the click would reach \"" << title_at(600, 450) << "\"";
    ASSERT_EQ(xdotool({"mousemove", "600", "450", "click", "1"}), 0);
    ASSERT_TRUE(pump_until([&] { return report_with("main", "clicked").has_value(); }));
    EXPECT_FALSE(report_with("teroa-widget-todo", "clicked").has_value());
}

TEST_F(GtkBackend, TwoMonitorsAreListedWithTheirGeometry) {
    ASSERT_EQ(teroa::testing::shared_display().monitors(), 2) << "needs Xorg with the dummy driver";
    // No startup windows: listing monitors does not depend on having one.
    ASSERT_TRUE(app->start(hooks()).ok());
    Result<std::vector<Monitor>> monitors = app->monitors();
    ASSERT_TRUE(monitors.ok()) << monitors.error();
    ASSERT_EQ(monitors->size(), 2u);
    // The order counts as well: the tests expect the monitor at 0,0 first, and the second begins
    // at x 1920, where the first ends.
    EXPECT_EQ((*monitors)[0].name, std::optional<std::string>("DUMMY0"));
    EXPECT_EQ((*monitors)[0].position, (PhysicalPosition{0, 0}));
    EXPECT_EQ((*monitors)[0].size, (PhysicalSize{1920, 1080}));
    EXPECT_EQ((*monitors)[1].name, std::optional<std::string>("DUMMY1"));
    EXPECT_EQ((*monitors)[1].position, (PhysicalPosition{1920, 0}));
    EXPECT_EQ((*monitors)[1].size, (PhysicalSize{1280, 1024}));
    EXPECT_DOUBLE_EQ((*monitors)[1].scale_factor, 1.0);
    // openbox reserves nothing, so each work area is its whole monitor.
    EXPECT_EQ((*monitors)[0].work_area, (Rect{{0, 0}, {1920, 1080}}));
    EXPECT_EQ((*monitors)[1].work_area, (Rect{{1920, 0}, {1280, 1024}}));
    Result<std::optional<Monitor>> primary = app->primary_monitor();
    ASSERT_TRUE(primary.ok());
    EXPECT_EQ((*primary)->name, std::optional<std::string>("DUMMY0"));

    // A window on the second monitor names it as its current one; the cursor is read in
    // physical pixels of the whole desktop.
    WindowSpec spec = widget_spec(2200, 100);
    // x 2200 is beyond the 1920 pixels of the first monitor, so the widget lies wholly on the
    // second. The point 2350,200 used below is the middle of its 300x200 area.
    Result<std::shared_ptr<Window>> widget = app->create_window(spec);
    ASSERT_TRUE(widget.ok());
    ASSERT_TRUE((*widget)->show().ok());
    // Until the window manager has framed and placed the window, X reports it where the new
    // frame first lies, not where it will stay.
    ASSERT_TRUE(pump_until([] { return title_at(2350, 200) == "Teroa widget"; },
                           teroa::testing::generous_deadline, 20ms));
    ASSERT_TRUE(pump_until([&] {
        Result<std::optional<Monitor>> now = (*widget)->current_monitor();
        return now.ok() && now->has_value() && (*now)->name == std::optional<std::string>("DUMMY1");
    }));
    Result<std::optional<Monitor>> current = (*widget)->current_monitor();
    ASSERT_TRUE(current.ok());
    ASSERT_TRUE(current->has_value());
    EXPECT_EQ((*current)->name, std::optional<std::string>("DUMMY1"));
    ASSERT_EQ(xdotool({"mousemove", "2500", "700"}), 0);
    Result<PhysicalPosition> cursor = app->cursor_position();
    ASSERT_TRUE(cursor.ok());
    // On its own monitor the cursor would be at 580,700; the expected 2500 includes the first
    // monitor's width.
    EXPECT_EQ(*cursor, (PhysicalPosition{2500, 700}));
}

// The window manager takes a shown window into its frame before it places it, and the X server
// meanwhile says the window is at 0,0 (or where it was): a place asked for in that time, as the
// bar's preview placement does, would start from there.
TEST_F(GtkBackend, AWindowJustShownReportsThePlaceItIsGoingToUntilTheWindowManagerPlacesIt) {
    ASSERT_TRUE(app->start(hooks()).ok());
    WindowSpec spec = widget_spec(500, 400);
    spec.visible = false;
    Result<std::shared_ptr<Window>> made = app->create_window(spec);
    ASSERT_TRUE(made.ok()) << made.error();
    std::shared_ptr<Window> widget = *made;
    // Asks for the place in both ways that the window offers, since they have to give the same
    // answer at each moment. A failed query gives an empty list, which equals no expected pair, so
    // a wait goes on instead of reading an error as a place.
    const auto places = [&] {
        Result<PhysicalPosition> place = widget->outer_position();
        Result<PointerGeometry> geometry = widget->pointer_geometry();
        EXPECT_TRUE(place.ok() && geometry.ok() && geometry->outer_position.ok());
        if (!place.ok() || !geometry.ok() || !geometry->outer_position.ok())
            return std::vector<PhysicalPosition>{};
        return std::vector<PhysicalPosition>{*place, *geometry->outer_position};
    };
    const auto both = [](PhysicalPosition place) { return std::vector<PhysicalPosition>{place, place}; };

    // Nothing pumps the loop between this and the next check, so the window manager's events have
    // not been handled when the place is asked for. The answer has to come from where the window
    // is going.
    ASSERT_TRUE(widget->show().ok());
    EXPECT_EQ(places(), both({500, 400}));
    // Moved before it has a place: the window is going to the new one.
    ASSERT_TRUE(widget->set_position(PhysicalPosition{700, 200}).ok());
    EXPECT_EQ(places(), both({700, 200}));
    // After the same answer before the placement, the loop runs here, and the place must also be
    // right once it is read from the settled window.
    ASSERT_TRUE(pump_until([&] { return places() == both({700, 200}); }));

    // Moved by the window manager (as a drag is), hidden and shown again: it goes back there.
    ASSERT_EQ(xdotool({"search", "--sync", "--onlyvisible", "--name", "^Teroa widget$", "windowmove",
                       "--sync", "800", "100"}),
              0);
    // The move came from outside the backend, so the window has to learn of it from events before
    // it is hidden; otherwise it would go back to 700,200 on being shown.
    ASSERT_TRUE(pump_until([&] { return places() == both({800, 100}); }));
    ASSERT_TRUE(widget->hide().ok());
    ASSERT_TRUE(widget->show().ok());
    EXPECT_EQ(places(), both({800, 100}));
    EXPECT_TRUE(pump_until([&] { return places() == both({800, 100}); }));
}

TEST_F(GtkBackend, PointerGeometryAgreesWithTheSingleQueriesAndFollowsMovesAndDesktopChanges) {
    ASSERT_TRUE(app->start(hooks()).ok());
    Result<std::shared_ptr<Window>> made = app->create_window(widget_spec(400, 300));
    ASSERT_TRUE(made.ok()) << made.error();
    std::shared_ptr<Window> widget = *made;
    ASSERT_TRUE(wait_loaded("teroa-widget-todo"));
    ASSERT_EQ(xdotool({"mousemove", "450", "320"}), 0);

    // The one call against the queries that each ask the X server afresh.
    const auto agrees = [&] {
        // Each member of the geometry can fail on its own, so all are checked before any is read.
        // The comparison is polled rather than asserted once, because a move or a change of the
        // desktop may reach one side before the other.
        Result<PointerGeometry> g = widget->pointer_geometry();
        if (!g.ok() || !g->cursor.ok() || !g->outer_position.ok() || !g->outer_size.ok() ||
            !g->scale_factor.ok() || !g->current_monitor.ok() || !g->monitors.ok() ||
            !g->primary_monitor.ok())
            return false;
        return *g->cursor == *app->cursor_position() && *g->outer_position == *widget->outer_position() &&
               *g->outer_size == *widget->outer_size() && *g->scale_factor == *widget->scale_factor() &&
               *g->current_monitor == *widget->current_monitor() && *g->monitors == *app->monitors() &&
               *g->primary_monitor == *app->primary_monitor();
    };
    // Takes the value without a check, so it is used only after agrees() has just succeeded: to
    // the right of it in a condition, or after a wait for it.
    const auto geometry = [&] { return std::move(widget->pointer_geometry()).value(); };
    ASSERT_TRUE(pump_until([&] {
        return agrees() && *geometry().outer_position == PhysicalPosition{400, 300};
    }));
    EXPECT_EQ(*geometry().cursor, (PhysicalPosition{450, 320}));
    EXPECT_EQ(*geometry().outer_size, (PhysicalSize{300, 200}));

    ASSERT_TRUE(widget->set_position(PhysicalPosition{700, 200}).ok());
    EXPECT_TRUE(pump_until([&] {
        return agrees() && *geometry().outer_position == PhysicalPosition{700, 200};
    }));

    // The window manager announces a smaller work area on every desktop.
    std::string areas;
    // _NET_WORKAREA holds four numbers for each desktop: x, y, width and height. Four desktops
    // make sixteen numbers, "0,0,1920,1000" repeated with commas between, so the area is the same
    // whichever desktop is current.
    for (int desktop = 0; desktop < 4; ++desktop)
        areas += std::string(desktop == 0 ? "" : ",") + "0,0,1920,1000";
    ASSERT_EQ(teroa::testing::run_program(
                  {"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", areas}),
              0);
    EXPECT_TRUE(pump_until([&] {
        return agrees() && !geometry().monitors->empty() &&
               geometry().monitors->front().work_area.size == PhysicalSize{1920, 1000};
    }));

    // A monitor added through RandR.
    const std::size_t before = geometry().monitors->size();
    // The geometry is pixels and millimetres for each side, then the offset: 640 pixels over 169
    // mm by 480 over 127 mm, at 0,0. "none" makes a monitor without an output, which changes the
    // list without touching the real ones.
    ASSERT_EQ(
        teroa::testing::run_program({"xrandr", "--setmonitor", "TEROA-TEST", "640/169x480/127+0+0", "none"}),
        0);
    // Counted against the number before the change, so the check does not depend on how many
    // monitors the display began with.
    EXPECT_TRUE(pump_until([&] { return agrees() && geometry().monitors->size() == before + 1; }));
}

TEST_F(GtkBackend, GlobalShortcutReachesTheHandlerWithAndWithoutNumLock) {
    ASSERT_TRUE(app->start(hooks()).ok());
    std::vector<std::string> presses;
    // Called on the loop's thread while the test pumps, so the list needs no lock. The accelerator
    // comes back in the spelling it was registered with.
    app->shortcuts().set_handler([&](const std::string& accelerator, ShortcutState state) {
        presses.push_back(accelerator + (state == ShortcutState::pressed ? " down" : " up"));
    });
    ASSERT_TRUE(app->shortcuts().register_shortcut("CommandOrControl+Shift+B").ok());
    EXPECT_TRUE(app->shortcuts().is_registered("ctrl+shift+b"));
    // Keys after this one are delivered after it: its arrival shows that no earlier key was taken.
    ASSERT_TRUE(app->shortcuts().register_shortcut("Ctrl+Shift+F9").ok());
    // Waits for the marker's "up" entries, the last that a key press produces. The argument is a
    // total since the start, so a second use asks for 2.
    auto marker_seen = [&](std::size_t times) {
        return pump_until([&] {
            return static_cast<std::size_t>(std::count(presses.begin(), presses.end(), "Ctrl+Shift+F9 up")) >=
                   times;
        });
    };
    ASSERT_EQ(xdotool({"key", "ctrl+shift+b"}), 0);
    ASSERT_TRUE(pump_until([&] { return presses.size() >= 2; }));
    ASSERT_EQ(xdotool({"key", "Num_Lock"}), 0);
    ASSERT_EQ(xdotool({"key", "ctrl+shift+b"}), 0);
    ASSERT_EQ(xdotool({"key", "Num_Lock"}), 0);
    // Each press gives a "down" and an "up", so two presses give four entries. Between the second
    // pair Num Lock is on, which X reports as one more modifier; a grab for the plain combination
    // alone would miss that press. The key is struck again to leave the lock as it was.
    ASSERT_TRUE(pump_until([&] { return presses.size() >= 4; }));
    // Lacks Shift, so it must give no entry. The marker that follows is what makes that absence
    // visible.
    ASSERT_EQ(xdotool({"key", "ctrl+b"}), 0);
    ASSERT_EQ(xdotool({"key", "ctrl+shift+F9"}), 0);
    ASSERT_TRUE(marker_seen(1));
    EXPECT_EQ(presses,
              (std::vector<std::string>{"CommandOrControl+Shift+B down", "CommandOrControl+Shift+B up",
                                        "CommandOrControl+Shift+B down", "CommandOrControl+Shift+B up",
                                        "Ctrl+Shift+F9 down", "Ctrl+Shift+F9 up"}));

    ASSERT_TRUE(app->shortcuts().unregister_shortcut("CommandOrControl+Shift+B").ok());
    EXPECT_FALSE(app->shortcuts().is_registered("CommandOrControl+Shift+B"));
    ASSERT_EQ(xdotool({"key", "ctrl+shift+b"}), 0);
    ASSERT_EQ(xdotool({"key", "ctrl+shift+F9"}), 0);
    ASSERT_TRUE(marker_seen(2));
    EXPECT_EQ(std::count(presses.begin(), presses.end(), "CommandOrControl+Shift+B down"), 2);
    // The six entries from before plus the marker's "down" and "up"; the press after the release
    // added nothing.
    EXPECT_EQ(presses.size(), 8u);
}

TEST_F(GtkBackend, ShortcutFailuresReachTheCaller) {
    ASSERT_TRUE(app->start(hooks()).ok());
    // Another client holds the combination already.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    KeyCode key = XKeysymToKeycode(other, XStringToKeysym("F7"));
    // A grab fits one exact set of modifiers, and Caps Lock and Num Lock count as modifiers. The
    // other client takes all four combinations of the two locks, so whichever of them the backend
    // tries is already held.
    for (unsigned variant : {0u, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                             static_cast<unsigned>(LockMask | Mod2Mask)})
        XGrabKey(other, key, ControlMask | Mod1Mask | variant, DefaultRootWindow(other), False, GrabModeAsync,
                 GrabModeAsync);
    // Xlib collects requests before it sends them. This waits until the server has dealt with the
    // grabs, without which the backend might come first.
    XSync(other, False);

    Status taken = app->shortcuts().register_shortcut("Ctrl+Alt+F7");
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(),
              "failed to register shortcut Ctrl+Alt+F7: the key combination is taken by another program");
    EXPECT_FALSE(app->shortcuts().is_registered("Ctrl+Alt+F7"));
    // Closing the connection gives up its grabs, so it stays open until the refusal has been
    // checked.
    XCloseDisplay(other);

    Status invalid = app->shortcuts().register_shortcut("Ctrl+Shift");
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error(), "invalid accelerator \"Ctrl+Shift\": no key");
    ASSERT_TRUE(app->shortcuts().register_shortcut("Ctrl+Alt+F8").ok());
    // A duplicate is recognised by its keys and not by its spelling: the order and the case of the
    // parts differ here. The message quotes the text of the second attempt.
    Status twice = app->shortcuts().register_shortcut("alt+ctrl+f8");
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error(), "shortcut alt+ctrl+f8 is already registered");
}

TEST_F(GtkBackend, ALongCommandInOneWindowDoesNotDelayAnotherWindow) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    ASSERT_TRUE(app->create_window(widget_spec(1300, 100)).ok());
    ASSERT_TRUE(wait_loaded("main"));
    ASSERT_TRUE(wait_loaded("teroa-widget-todo"));
    ASSERT_TRUE(app->get_window("main")->eval("timed('slow')").ok());
    // The quick call must meet a slow one that is already running; sent earlier, it could be first
    // for no better reason than its timing.
    ASSERT_TRUE(pump_until([&] {
        std::lock_guard<std::mutex> held(mutex);
        return slow_started;
    }));
    ASSERT_TRUE(app->get_window("teroa-widget-todo")->eval("timed('quick')").ok());
    // The slow command ends when the quick answer has been reported. If calls of different windows
    // waited for one another, the slow one would run into its deadline and be answered first, and
    // the order checked below would be reversed.
    ASSERT_TRUE(pump_until([&] { return reports_with("answered").size() == 2; }));
    std::vector<Report> answers = reports_with("answered");
    // The quick call, made after the slow one had started, is answered first.
    EXPECT_EQ(answers[0].label, "teroa-widget-todo");
    EXPECT_EQ(*answers[0].input.find("answered"), json::Value("quick"));
    EXPECT_EQ(answers[1].label, "main");
    // The widget's view is related to the main window's: both pages live in one web process.
    EXPECT_EQ(web_process_count(), 1);
}

// A command the shell names non-blocking is answered by the loop itself, also while a blocking
// command of the same page still holds a worker.
TEST_F(GtkBackend, ANonBlockingCommandIsAnsweredOnTheLoopBesideABlockingOne) {
    AppHooks with_quick = hooks({main_spec()});
    with_quick.non_blocking_command = [](std::string_view name) { return name == "quick"; };
    // The test's own thread pumps the loop, so its id is the loop's.
    const std::thread::id loop = std::this_thread::get_id();
    std::atomic<bool> quick_on_loop{false};
    // Replaces the handler from hooks() but still hands each call to `handle`; it only notes on
    // which thread "quick" runs. The flag is atomic because this handler also runs on workers.
    with_quick.command_handler = [this, loop, &quick_on_loop](App&, const PageCall& call, const Responder& responder) {
        if (call.name == "quick") quick_on_loop = std::this_thread::get_id() == loop;
        return handle(call, responder);
    };
    ASSERT_TRUE(app->start(std::move(with_quick)).ok());
    ASSERT_TRUE(wait_loaded("main"));
    ASSERT_TRUE(app->get_window("main")->eval("timed('slow')").ok());
    ASSERT_TRUE(pump_until([&] {
        std::lock_guard<std::mutex> held(mutex);
        return slow_started;
    }));
    // From the same page this time, so the quick call cannot owe its early answer to being in
    // another window.
    ASSERT_TRUE(app->get_window("main")->eval("timed('quick')").ok());
    ASSERT_TRUE(pump_until([&] { return reports_with("answered").size() == 2; }));
    std::vector<Report> answers = reports_with("answered");
    EXPECT_EQ(*answers[0].input.find("answered"), json::Value("quick"));
    EXPECT_EQ(*answers[1].input.find("answered"), json::Value("slow"));
    EXPECT_TRUE(quick_on_loop);
}

TEST_F(GtkBackend, WindowQueriesFromAWorkerWaitForTheLoopAndChangesAreQueued) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    std::shared_ptr<Window> main = app->get_window("main");
    std::vector<PhysicalPosition> moves;
    main->on_window_event([&](const WindowEvent& event, bool&) {
        if (event.kind == WindowEvent::Kind::moved) moves.push_back(event.position);
    });
    std::optional<Result<bool>> visible;
    std::optional<Status> moved;
    // Asks from a thread that is not the loop's. The change is queued and returns; the query
    // blocks until the loop has answered it.
    std::thread worker([&] {
        moved = main->set_position(PhysicalPosition{120, 80});
        visible = main->is_visible();
    });
    // The pumping has to come before the join: the loop runs only while this thread pumps, so
    // joining first would leave the worker waiting for an answer that nobody gives.
    ASSERT_TRUE(pump_until([&] { return visible.has_value(); }));
    worker.join();
    EXPECT_TRUE(moved->ok());
    ASSERT_TRUE(visible->ok());
    EXPECT_TRUE(**visible);
    ASSERT_TRUE(pump_until([&] {
        Result<PhysicalPosition> now = main->outer_position();
        return now.ok() && *now == PhysicalPosition{120, 80} && !moves.empty() &&
               moves.back() == PhysicalPosition{120, 80};
    }));
    Result<PhysicalPosition> position = main->outer_position();
    ASSERT_TRUE(position.ok());
    EXPECT_EQ(*position, (PhysicalPosition{120, 80}));
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), (PhysicalPosition{120, 80}));

    // No task bar here shows an overlay icon; a valid one is kept, a malformed one refused.
    EXPECT_TRUE(main->set_overlay_icon(Icon{std::vector<std::uint8_t>(16 * 16 * 4, 0xff), 16, 16}).ok());
    // 16 by 16 pixels of four bytes are 1024 bytes, so this one is accepted and kept by its size.
    // The malformed one below claims the same size with 10 bytes.
    EXPECT_EQ(app->gtk_window("main")->overlay_icon_for_test(), std::optional<std::string>("16x16"));
    Status malformed = main->set_overlay_icon(Icon{std::vector<std::uint8_t>(10, 0xff), 16, 16});
    ASSERT_FALSE(malformed.ok());
    EXPECT_EQ(malformed.error(), "invalid overlay icon: 10 bytes for 16x16 pixels");
    EXPECT_TRUE(main->set_overlay_icon(std::nullopt).ok());
    EXPECT_EQ(app->gtk_window("main")->overlay_icon_for_test(), std::nullopt);

    ASSERT_TRUE(main->destroy().ok());
    ASSERT_TRUE(pump_until([&] { return app->get_window("main") == nullptr; }));
    // The shared pointer keeps the Window object alive after its window has gone, so a late caller
    // gets an error to read and not a dangling object.
    Status after = main->show();
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error(), "window main no longer exists");
}

TEST_F(GtkBackend, TakingTheApplicationDownAnswersAWorkerThatWaitsForTheLoop) {
    ASSERT_TRUE(app->start(hooks({main_spec()})).ok());
    ASSERT_TRUE(wait_loaded("main"));
    // Has to be set before the script runs, since the worker reads it without a check.
    app_for_late_query = app.get();
    ASSERT_TRUE(app->get_window("main")->eval("window.__TEROA__.invoke('query_late')").ok());
    ASSERT_TRUE(pump_until([&] { return late_query_started.load(); }));
    app.reset();  // would hang if the pool were joined while its job waits for the loop
    EXPECT_TRUE(late_query_answered);
}

TEST_F(GtkBackend, CloseRequestCanBePreventedAndOtherwiseDestroysTheWindow) {
    int close_requests = 0;
    bool destroyed = false;
    AppHooks h = hooks({main_spec()});
    bool keep = true;
    h.run_event_handler = [&](App&, RunEvent& event) {
        if (event.kind != RunEvent::Kind::window_event) return;
        if (event.window.kind == WindowEvent::Kind::close_requested) {
            ++close_requests;
            // `keep` is captured by reference, so the test changes the handler's decision between
            // the two requests without touching the hooks.
            event.prevented = keep;
        }
        if (event.window.kind == WindowEvent::Kind::destroyed) destroyed = true;
    };
    h.run_event_handler = h.run_event_handler;
    ASSERT_TRUE(app->start(std::move(h)).ok());
    std::shared_ptr<Window> main = app->get_window("main");
    ASSERT_TRUE(main->close().ok());
    ASSERT_TRUE(pump_until([&] { return close_requests == 1; }));
    EXPECT_FALSE(destroyed);
    // The request has been handled by now, so a window that is still listed was kept by the
    // handler's decision and not by a delay.
    EXPECT_NE(app->get_window("main"), nullptr);
    keep = false;
    ASSERT_TRUE(main->close().ok());
    ASSERT_TRUE(pump_until([&] { return destroyed; }));
    // The window was still there for a second request: the first one had not destroyed it.
    EXPECT_EQ(close_requests, 2);
    EXPECT_EQ(app->get_window("main"), nullptr);
}

TEST_F(GtkBackend, OpenerFailureTextReachesTheCaller) {
    // The application is not started and nothing is pumped: a missing file is reported by the call
    // itself.
    Status missing = app->opener().open_path("/nonexistent/teroa/file.txt");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

TEST_F(GtkBackend, FolderPickerShowsItsDialogAndAnswersNothingWhenCancelled) {
    ASSERT_TRUE(app->start(hooks()).ok());
    std::vector<std::optional<std::filesystem::path>> answers;
    app->dialogs().pick_folder("Choose a folder", [&](auto chosen) { answers.push_back(chosen); });
    ASSERT_TRUE(pump_until(
        [] {
            // The search fails until a visible window with that name exists, so its exit status is
            // the condition. Each round starts a program, hence the longer interval between
            // rounds.
            return xdotool({"search", "--onlyvisible", "--name", "Choose a folder"}) == 0;
        },
        teroa::testing::generous_deadline, 100ms));
    // The callback has to wait for the user's decision; an answer at this point would mean that
    // the picker did not wait for its dialog.
    EXPECT_TRUE(answers.empty());
    // The keys go to the window that has the focus, so the dialog is given it first, and --sync
    // waits until it has it.
    ASSERT_EQ(xdotool({"search", "--onlyvisible", "--name", "Choose a folder", "windowfocus", "--sync", "key",
                       "Escape"}),
              0);
    ASSERT_TRUE(pump_until([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], std::nullopt);
}

// Counts the toolkit's critical warnings while it lives, and still prints them.
class GtkCriticalCount {
public:
    GtkCriticalCount() {
        // Takes over one log domain and one level; other messages go their usual way.
        handler_ = g_log_set_handler("Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL),
                                     &GtkCriticalCount::counted, this);
    }
    ~GtkCriticalCount() { g_log_remove_handler("Gtk", handler_); }
    int count() const { return count_; }

private:
    static void counted(const char* domain, GLogLevelFlags level, const char* message, gpointer self) {
        // GLib calls this with the pointer given at installation. Handing the message on to the
        // default handler keeps it in the test's output, where it explains a count that is not 0.
        ++static_cast<GtkCriticalCount*>(self)->count_;
        g_log_default_handler(domain, level, message, nullptr);
    }
    guint handler_ = 0;
    int count_ = 0;
};

// A path typed as a person types it: the chooser opens its path entry on the first "/" and every
// key after it must land there. The keys reach the loop in one burst, as on a busy machine.
TEST_F(GtkBackend, FolderPickerTakesEveryKeyOfATypedPath) {
    ASSERT_TRUE(app->start(hooks()).ok());
    // The process id keeps test runs on the same machine out of each other's folder. With process
    // 4100 and /tmp the text typed below is "/tmp/teroa-typed-4100/".
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("teroa-typed-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    GtkCriticalCount criticals;
    std::vector<std::optional<std::filesystem::path>> answers;
    app->dialogs().pick_folder("Choose a folder", [&](auto chosen) { answers.push_back(chosen); });
    ASSERT_TRUE(pump_until(
        [] {
            return xdotool({"search", "--onlyvisible", "--name", "Choose a folder"}) == 0;
        },
        teroa::testing::generous_deadline, 100ms));
    // While xdotool types, this thread waits for it and does not pump, so the keys pile up and
    // reach the chooser together afterwards. The delay between them therefore does not help the
    // chooser to keep up.
    ASSERT_EQ(xdotool({"search", "--onlyvisible", "--name", "Choose a folder", "windowfocus", "--sync", "type",
                       "--delay", "30", folder.string() + "/"}),
              0);
    ASSERT_EQ(xdotool({"key", "Return"}), 0);
    // Kept as a value rather than asserted at once, because a failed assertion leaves the test
    // immediately and the dialog would stay open.
    const bool answered = pump_until([&] { return answers.size() == 1; });
    // A mistyped path leaves the chooser open, or its message about the missing folder over it.
    if (!answered)
        for (int i = 0; i < 2; ++i) (void)xdotool({"key", "Escape"});
    ASSERT_TRUE(answered) << "the chooser did not take the path";
    EXPECT_EQ(answers[0], std::optional<std::filesystem::path>(folder));
    EXPECT_EQ(criticals.count(), 0);
    std::filesystem::remove_all(folder);
}

// A desktop may have no place for tray icons. Creating one must still succeed and give a usable
// object, so that the shell does not fail at its start for want of a panel.
TEST_F(GtkBackend, TrayStartsWithoutBusOrWatcher) {
    ASSERT_TRUE(app->start(hooks()).ok());
    TraySpec spec;
    spec.id = "teroa-main-tray";
    spec.tooltip = "Teroa";
    spec.menu = {{"show", "open", true, std::nullopt}, {"quit", "quit", true, std::nullopt}};
    Result<std::shared_ptr<TrayIcon>> tray = app->create_tray(std::move(spec));
    ASSERT_TRUE(tray.ok()) << tray.error();
    EXPECT_EQ((*tray)->id(), "teroa-main-tray");
}

TEST_F(GtkBackend, TrayIsAStatusNotifierItemWhoseClicksAndMenuReachTheShell) {
    Result<std::unique_ptr<teroa::testing::SessionBus>> bus = teroa::testing::SessionBus::start();
    ASSERT_TRUE(bus.ok()) << bus.error();
    // The bus and the watcher have to exist before the tray is created, since that is when the
    // item registers. registered() is read right after it, without pumping, and gives the bus name
    // to which the calls below go.
    teroa::testing::StatusNotifierWatcher watcher((*bus)->address());
    ASSERT_TRUE(app->start(hooks()).ok());

    std::vector<std::string> seen;
    TraySpec spec;
    spec.id = "teroa-main-tray";
    spec.tooltip = "Teroa";
    spec.icon = Icon{std::vector<std::uint8_t>(16 * 16 * 4, 0x80), 16, 16};
    spec.menu = {{"show", "open", true, std::nullopt}, {"quit", "quit", true, std::nullopt}};
    spec.on_menu_event = [&](const std::string& id) { seen.push_back("menu " + id); };
    spec.on_icon_event = [&](const TrayIconEvent& event) {
        if (event.kind == TrayIconEvent::Kind::click && event.button == TrayIconEvent::Button::left)
            seen.push_back(event.state == TrayIconEvent::ButtonState::up ? "left up" : "left down");
    };
    Result<std::shared_ptr<TrayIcon>> tray = app->create_tray(std::move(spec));
    ASSERT_TRUE(tray.ok()) << tray.error();
    std::string item = watcher.registered();
    ASSERT_FALSE(item.empty());

    // Calls as a panel would make them; the answers come back on this (the loop) thread.
    int answered = 0;
    // Starts a call and returns at once; `answered` rises when the reply comes back through the
    // loop. An error or the timeout of 2000 ms counts as an answer too, so the waits below also
    // look at `seen`, which shows what the call brought about. `answered` is passed by address and
    // has to outlive the calls.
    auto call = [&](const char* path, const char* interface, const char* method, GVariant* parameters) {
        g_dbus_connection_call(
            watcher.connection(), item.c_str(), path, interface, method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                if (reply != nullptr) g_variant_unref(reply);
                ++*static_cast<int*>(data);
            },
            &answered);
    };
    call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 10));
    // One activation gives two entries, "left down" and "left up": the shell is told of it as a
    // whole click of the left button.
    ASSERT_TRUE(pump_until([&] { return answered == 1 && seen.size() >= 2; }));
    // The menu item labelled "quit", as a panel finds it in the layout.
    GVariant* layout = nullptr;
    // Parent 0 is the root of the menu, depth -1 asks for the whole tree, and an empty list of
    // names asks for all properties. A failed call leaves `layout` null, so the wait below runs
    // out and the test ends there.
    g_dbus_connection_call(
        watcher.connection(), item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr, G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            *static_cast<GVariant**>(data) =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        },
        &layout);
    ASSERT_TRUE(pump_until([&] { return layout != nullptr; }));
    int quit_id = -1;
    // The reply is a revision number followed by the root, and a menu node is its id, its
    // properties and its children. Index 1 is thus the root, and index 2 within that its list of
    // items.
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        // Children are packed as variants, so each is unpacked once before its fields can be read.
        // Both steps give a new reference, and each is given back.
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        g_variant_unref(boxed);
        gint32 id = 0;
        GVariant* properties = nullptr;
        g_variant_get_child(child, 0, "i", &id);
        properties = g_variant_get_child_value(child, 1);
        const gchar* label = nullptr;
        // "&s" lends the text instead of copying it, so the comparison has to come before the
        // properties are released. The id is looked up by label because the menu hands out the
        // numbers itself.
        if (g_variant_lookup(properties, "label", "&s", &label) && std::string(label) == "quit") quit_id = id;
        g_variant_unref(properties);
        g_variant_unref(child);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    ASSERT_NE(quit_id, -1);
    call("/MenuBar", "com.canonical.dbusmenu", "Event",
         g_variant_new("(isvu)", quit_id, "clicked", g_variant_new_int32(0), 0u));
    // The second answer counted: the layout query had a callback of its own and did not raise
    // `answered`.
    ASSERT_TRUE(pump_until([&] { return answered == 2 && seen.size() >= 3; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"left down", "left up", "menu quit"}));
    // The icon goes while its bus and watcher are still there; both are locals of this test and
    // end after this line, before TearDown releases the application.
    tray->reset();
}

}  // namespace
}  // namespace teroa::platform::gtk

#endif  // __has_include(<gtk/gtk.h>)
