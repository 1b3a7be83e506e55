/*
 * Runs the program's own hooks and embedded pages on the GTK backend inside the test process,
 * against a fake service that runs as a Node child process. Starting a shell resets that shared
 * service, points the XDG folders at a fresh directory, serves the pages with the service's origin
 * written into their scripts, and signs in by writing to localStorage. Scripts are sent to a page
 * without an answer; results come back through the document title, which the waiting methods poll.
 * Pointer and keyboard input is real X input sent by xdotool, so page coordinates are first turned
 * into screen coordinates.
 */
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "app/assembly.h"
#include "app/setup.h"
#include "config/app_config.h"
#include "config/asset_serving.h"
#include "config/linked_web_assets.h"
#include "config/page_policy.h"
#include "support/pump_until.h"
#include "support/virtual_display.h"
#include "support/x11_window_at.h"
#include "windows/pointer_poller.h"
#include "windows/widget_state.h"
#include "windows/widget_windows.h"

// Handed to the child, so Node sees the environment as it stands when the service is first asked
// for.
extern char** environ;

namespace teroa::testing {

using namespace std::chrono_literals;

namespace {

// A JavaScript string literal of any text.
std::string js_string(const std::string& text) {
    // Quotes, backslashes and line breaks are escaped so that the text cannot end the literal
    // early: a"b becomes "a\"b". Other bytes, UTF-8 sequences included, pass through unchanged.
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            default:
                quoted += c;
        }
    }
    return quoted + "\"";
}

// The search goes on after the inserted text, so a replacement that itself contains `from` is not
// replaced again. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
void replace_all(std::string& text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// Starts the service and waits for the first line it prints, from which it takes the origin. A
// constructor cannot return a failure, so when the pipe, the start or the line fails, `origin_`
// stays empty, and callers test for that.
FakeServiceProcess::FakeServiceProcess() {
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
    // The parent gives up its copy of the write end; otherwise a child that exits early would
    // never show up as end of file on the read end.
    close(out[1]);
    if (!spawned) pid_ = -1;
    // It prints {"origin": ..., "realtimeUrl": ...} once it listens.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + generous_deadline;
    // The line may arrive in pieces, so reads are appended until a newline is there. Polling for
    // 100 ms at a time keeps the deadline checked even when the child prints nothing.
    while (pid_ > 0 && line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{out[0], POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    // Matched without a space after the colon, so the script has to print compact JSON. From
    // {"origin":"abc"} the key is found at 1, the value starts at 11, the closing quote is at 14,
    // and the origin is abc.
    const std::string key = "\"origin\":\"";
    const std::size_t start = line.find(key);
    if (start == std::string::npos) return;
    const std::size_t end = line.find('"', start + key.size());
    origin_ = line.substr(start + key.size(), end - start - key.size());
}

FakeServiceProcess::~FakeServiceProcess() {
    // After a failed start `pid_` is -1, and kill with -1 would signal every process this user may
    // signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits for the child to end and reaps it, so no zombie stays behind.
    waitpid(pid_, &status, 0);
}

// A small HTTP client for one request on one connection. It returns the body of whatever answer
// arrives: the status line is not looked at, so an error answer also comes back as a success
// holding its body. Failure means that the exchange itself did not work.
Result<std::string> FakeServiceProcess::request(const std::string& method, const std::string& path,
                                                const std::string& json_body) const {
    const std::size_t colon = origin_.rfind(':');
    if (origin_.empty() || colon == std::string::npos) return fail("the fake service is not running");
    // Only the port is taken from the origin: one ending in ":4173" gives 4173. The connection
    // always goes to the loopback address.
    const int port = std::atoi(origin_.c_str() + colon + 1);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return fail("connect failed");
    }
    std::ostringstream head;
    // "Connection: close" makes the server hang up after its answer, and that end of file is what
    // ends the read loop below. On a connection kept alive the loop would run until the deadline.
    head << method << ' ' << path << " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!json_body.empty())
        head << "Content-Type: application/json\r\nContent-Length: " << json_body.size() << "\r\n";
    head << "\r\n" << json_body;
    const std::string sent = head.str();
    // A write may take only part of the data, so the rest is sent from where it stopped.
    for (std::size_t done = 0; done < sent.size();) {
        const ssize_t wrote = write(fd, sent.data() + done, sent.size() - done);
        if (wrote <= 0) {
            close(fd);
            return fail("write failed");
        }
        done += static_cast<std::size_t>(wrote);
    }
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + generous_deadline;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    const std::size_t body = reply.find("\r\n\r\n");
    if (body == std::string::npos) return fail("no answer from the fake service");
    // Skips the four bytes of the blank line that ends the headers.
    std::string content = reply.substr(body + 4);
    // Node answers in chunks without a length: join them.
    if (reply.substr(0, body).find("chunked") != std::string::npos) {
        std::string joined;
        std::size_t at = 0;
        // Each chunk is a hexadecimal length, a line break, the data and another line break; a
        // length of 0 ends the body. In "5\r\nhello\r\n0\r\n\r\n" the first break is at 1, the
        // data starts at 3, and the next chunk is at 1 + 2 + 5 + 2 = 10, where the 0 stops the
        // loop.
        while (at < content.size()) {
            const std::size_t end = content.find("\r\n", at);
            if (end == std::string::npos) break;
            const std::size_t size = std::stoul(content.substr(at, end - at), nullptr, 16);
            if (size == 0) break;
            joined += content.substr(end + 2, size);
            at = end + 2 + size + 2;
        }
        content = std::move(joined);
    }
    return content;
}

// A failed request gives an empty string too, so a test that expects something to be absent from
// the log cannot tell the two apart.
std::string FakeServiceProcess::request_log() const {
    Result<std::string> log = request("GET", "/__control/requests");
    return log.ok() ? *log : "";
}

Status FakeServiceProcess::reset() const {
    Result<std::string> done = request("POST", "/__control/reset", "{}");
    if (!done.ok()) return done.failure();
    return ok_status();
}

// The service starts at the first call and is ended when the process exits. All tests of a process
// share it and its state, which is why starting a shell resets it.
FakeServiceProcess& shared_fake_service() {
    static FakeServiceProcess running;
    return running;
}

// The returned function holds `assets` by reference, so the table has to outlive every app that
// serves pages from it. The policy and the origin are kept as copies. With an empty origin the
// assets are served as they were embedded.
platform::gtk::PageServer linked_page_server(const EmbeddedAssetTable& assets, std::string policy,
                                             std::string service_origin) {
    return [&assets, policy = std::move(policy), origin = std::move(service_origin)](std::string_view path) {
        AssetResponse served = serve_embedded_asset(assets, path, policy);
        platform::gtk::PageResponse response;
        response.status = served.status;
        response.content_type = std::move(served.content_type);
        response.headers = std::move(served.headers);
        response.body = std::move(served.body);
        // Only scripts are rewritten; going through text is unfit for images and fonts and would
        // gain nothing there.
        if (!origin.empty() && response.content_type.find("javascript") != std::string::npos) {
            std::string text(response.body.begin(), response.body.end());
            replace_all(text, kDefaultServiceOrigin, origin);
            response.body.assign(text.begin(), text.end());
        }
        return response;
    };
}

Result<std::unique_ptr<RealShell>> RealShell::start(RealShellOptions options) {
    shared_display();
    // GIO chooses its settings backend once, at first use, so the variable has to be in place
    // before GTK is set up. The memory backend keeps a test's settings out of the user's own
    // store.
    if (options.program_settings_backend)
        unsetenv("GSETTINGS_BACKEND");
    else
        setenv("GSETTINGS_BACKEND", "memory", 1);
    FakeServiceProcess& service = shared_fake_service();
    if (service.origin().empty()) return fail("the fake service did not start");
    if (Status reset = service.reset(); !reset.ok()) return reset.failure();

    // From here on each early return destroys the shell, and its destructor takes down whatever
    // has been set up so far.
    std::unique_ptr<RealShell> shell(new RealShell());
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test programs running side by side apart, and the test's name keeps the
    // tests of one process apart. A second start within the same test gets the same path and wipes
    // it, so the earlier shell must be gone by then.
    shell->root_ = std::filesystem::temp_directory_path() /
                   ("teroa-real-shell-" + std::to_string(getpid()) + "-" + (info ? info->name() : "run"));
    std::filesystem::remove_all(shell->root_);
    std::filesystem::create_directories(shell->root_);
    // These hold for the whole process and are not put back afterwards; the next start overwrites
    // them.
    setenv("XDG_DATA_HOME", (shell->root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (shell->root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (shell->root_ / "cache").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");

    Result<EmbeddedAssetTable> table = EmbeddedAssetTable::load(linked_web_asset_bytes());
    if (!table.ok()) return table.failure();
    // Kept in the shell because the page server refers to it for as long as the app runs.
    shell->assets_ = std::make_unique<EmbeddedAssetTable>(std::move(table).value());
    platform::gtk::GtkAppConfig config;
    config.app_id = "app.teroa.test";
    config.scheme = "teroa";
    config.host = "localhost";
    // As the program serves them, pointed at the fake service: the scripts name the shipped origin.
    config.serve = linked_page_server(*shell->assets_,
                                      page_content_security_policy(shell->assets_->script_hashes(),
                                                                   service_addresses(service.origin(), "")),
                                      service.origin());
    Result<std::unique_ptr<platform::gtk::GtkApp>> created = platform::gtk::GtkApp::create(std::move(config));
    if (!created.ok()) return created.failure();
    shell->app_ = std::move(created).value();
    app::register_facilities(*shell->app_);
    app::register_shared_state(*shell->app_);
    platform::WindowSpec main;
    main.label = std::string(kMainWindowLabel);
    // Signed out, "/app/" would send the window to the sign-in page and close the widgets.
    main.url = "/login/";
    main.title = kMainWindowTitle;
    main.width = options.width;
    main.height = options.height;
    // As the program's main window has it (the assembly test checks the program's).
    main.history_navigation = true;
    Status started = shell->app_->start(app::application_hooks({main}, app::default_setup_steps()));
    if (!started.ok()) return started.failure();

    const std::string label(kMainWindowLabel);
    if (!shell
             ->wait_value(label,
                          "document.readyState === 'complete' && location.pathname.startsWith('/login')")
             .size())
        return fail("the sign-in page did not load: " + shell->title(label));
    // localStorage belongs to the page's origin, so this can be written only after a page of the
    // app has loaded, hence the wait above.
    shell->run(label, "localStorage.setItem('teroa-locale', " + js_string(options.locale) + ");");
    // Marks onboarding and both tutorials as completed for user-1, the same user the session
    // names. It is stored before signing in so that the app page finds it on its first load.
    if (!options.first_run)
        shell->run(label, R"JS(localStorage.setItem("teroa.onboarding.v1", JSON.stringify({ userId: "user-1",
  completedAt: "2026-12-01T00:00:00Z", role: null, tutorialCompletedAt: "2026-12-01T00:00:00Z",
  widgetTutorialCompletedAt: "2026-12-01T00:00:00Z" }));)JS");
    if (options.signed_in) {
        if (Status signed_in = shell->sign_in(); !signed_in.ok()) return signed_in.failure();
    }
    return shell;
}

// The order matters: widget windows go first, then their pointer pollers come to an end, then the
// app is released, and only then is its folder deleted. A shell whose start failed before the app
// existed skips straight to the last steps.
RealShell::~RealShell() {
    if (app_) {
        // A signed-in main window opens the bar and the menu by itself, beside the ones a test opened.
        std::vector<std::string> bubbles = widgets_;
        for (const char* bubble :
             {"bar", "menu", "todo", "agent", "chat", "timer", "memo", "schedule", "alert", "resource"})
            bubbles.emplace_back(bubble);
        // Many of these names have no window in a given test; the lookup then gives null and the
        // name is skipped.
        for (const std::string& bubble : bubbles)
            if (auto widget = app_->get_window(widget_label(bubble))) (void)widget->destroy();
        // Closing a window does not count as the end of its poller, so the count is awaited before
        // the app goes away.
        pump_until([] { return windows::running_widget_pointer_pollers() == 0; });
        app_.reset();
    }
    // Handles what the closing windows left queued on the main loop, without blocking when nothing
    // is pending.
    for (int i = 0; i < 50; ++i)
        g_main_context_iteration(nullptr, FALSE);
    std::filesystem::remove_all(root_);
}

// Writes the session and opens the app page in one script, so the session is already stored when
// that page first reads it. The wait also requires the session to be there still: a page that
// dropped it does not count as signed in.
Status RealShell::sign_in() {
    const std::string label(kMainWindowLabel);
    // A token whose payload names user-1, the fake service's user.
    run(label, R"JS(localStorage.setItem("teroa-auth-session", JSON.stringify({
  accessToken: "h.eyJzdWIiOiJ1c2VyLTEifQ.s", refreshToken: "refresh-x11", expiresAt: "2099-01-01T00:00:00Z",
  refreshTokenExpiresAt: "2099-02-01T00:00:00Z", tokenType: "Bearer", clientType: "TAURI",
  user: { id: "user-1", name: "Sample User", email: "sample@example.com", locale: "ko" } }));
location.replace("/app/");)JS");
    if (wait_value(label,
                   "location.pathname.startsWith('/app') && document.readyState === 'complete' && "
                   "localStorage.getItem('teroa-auth-session') !== null")
            .empty())
        return fail("the main window did not reach /app/: " + title(label));
    if (!wait_mounted(label)) return fail("the app page did not mount");
    return ok_status();
}

// Sends the script and returns without its result; a label without a window is silently ignored.
// Where the effect matters, follow it with a wait on something the script changes.
void RealShell::run(const std::string& label, const std::string& script) {
    std::shared_ptr<platform::gtk::GtkWebWindow> window = app_->gtk_window(label);
    if (window != nullptr) (void)window->eval(script);
}

// The title the document gives itself, which is also the channel for probe answers; the X window's
// title is read separately. Empty when there is no such window.
std::string RealShell::title(const std::string& label) {
    std::shared_ptr<platform::gtk::GtkWebWindow> window = app_->gtk_window(label);
    return window != nullptr ? window->page_title_for_test() : "";
}

bool RealShell::wait_title(const std::string& label, const std::string& expected, bool prefix) {
    return pump_until([&] {
        const std::string now = title(label);
        return prefix ? now.starts_with(expected) : now == expected;
    });
}

// Evaluates an expression in the page, awaiting it if it is a promise, and returns its value as
// text, or an empty string once the deadline has passed. For probe 7 and the value 12 the title
// becomes "teroa-probe-7:12" and "12" is returned. False, 0, null, an empty string or an exception
// all mean "not yet", so ask for a truthy value. The expression may run many times and must bear
// repeating.
std::string RealShell::wait_value(const std::string& label, const std::string& expression) {
    // Asked again and again: a script sent while a page loads runs in the document it replaces.
    const std::string marker = "teroa-probe-" + std::to_string(++probe_) + ":";
    // The page's own title is put back after a second, unless something else has replaced the
    // marker by then. That second leaves the polling below time to read the answer.
    const std::string script =
        "(async () => { const saved = document.title; let value; try { value = await (" + expression +
        "); } catch (error) { value = false; } if (value) { document.title = " + js_string(marker) +
        " + String(value); setTimeout(() => { if (document.title.startsWith(" + js_string(marker) +
        ")) document.title = saved; }, 1000); } })();";
    std::string found;
    pump_until(
        [&] {
            // The title is read before the script is sent again, so each round picks up the answer
            // to an earlier one.
            const std::string now = title(label);
            if (now.starts_with(marker)) {
                found = now.substr(marker.size());
                return true;
            }
            run(label, script);
            return false;
        },
        generous_deadline, 150ms);
    return found;
}

// The selector is quoted as a literal, so quotes inside it, as in [data-control='close'], survive.
bool RealShell::wait_selector(const std::string& label, const std::string& selector) {
    return !wait_value(label, "document.querySelector(" + js_string(selector) + ") !== null").empty();
}

// The first callback runs before a frame is painted and the second only at the following frame, so
// one full frame lies between them.
bool RealShell::wait_painted(const std::string& label) {
    return !wait_value(label, "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => "
                              "done(true))))")
                .empty();
}

namespace {

// An element's centre in its page (CSS pixels) and on the screen.
struct ElementCentre {
    int page_x = 0, page_y = 0;
    int screen_x = 0, screen_y = 0;
};

// Waits for the element to exist and scrolls it into view before measuring, since a point outside
// the window cannot be clicked. Gives nothing if the element or the window is missing.
std::optional<ElementCentre> element_centre(RealShell& shell, const std::string& label,
                                            const std::string& selector) {
    const std::string centre = shell.wait_value(
        label, "(() => { const e = document.querySelector(" + js_string(selector) +
                   "); if (!e) return false; e.scrollIntoView({ block: 'nearest' }); const r = "
                   "e.getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ',' + "
                   "Math.round(r.top + r.height / 2) + ',' + window.devicePixelRatio; })()");
    const std::vector<int> origin = shell.content_origin(label);
    ElementCentre at;
    double scale = 1;
    if (origin.empty() || std::sscanf(centre.c_str(), "%d,%d,%lf", &at.page_x, &at.page_y, &scale) != 3)
        return std::nullopt;
    // Page coordinates are CSS pixels: with a ratio of 2 and the content at 100,50 the answer
    // "10,20,2" becomes 120,90 on the screen.
    at.screen_x = origin[0] + static_cast<int>(at.page_x * scale);
    at.screen_y = origin[1] + static_cast<int>(at.page_y * scale);
    return at;
}

}  // namespace

// Puts the real pointer on the middle of an element. True means that the X server sends input at
// that point to this window and that the page finds the element there, so a click may follow at
// once.
bool RealShell::point_at(const std::string& label, const std::string& selector) {
    // Windows are told apart by their X titles here, so the target's title has to differ from that
    // of any window that may cover it.
    const std::string wanted = x_window_title(label);
    const auto deadline = std::chrono::steady_clock::now() + generous_deadline;
    // The page can move the element while the pointer travels (a label that comes and goes beside
    // it): aim again until the element is still under the pointer at the end.
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<ElementCentre> at = element_centre(*this, label, selector);
        if (!at) return false;
        // Not --sync: xdotool waits for a motion that never comes when the pointer is there already.
        if (xdotool({"mousemove", std::to_string(at->screen_x), std::to_string(at->screen_y)}) != 0 ||
            !pump_until([&] { return pointer_is_at(at->screen_x, at->screen_y); }))
            return false;
        // A widget window lying over the point lets clicks through only once its poller has seen the
        // pointer beside its rects: until the X server routes input there to this window, a click
        // would land there.
        const auto routed_here = [&] { return title_of_window_at(at->screen_x, at->screen_y) == wanted; };
        if (!pump_until(routed_here)) {
            ADD_FAILURE() << "a click at " << at->screen_x << "," << at->screen_y << " would reach \""
                          << title_of_window_at(at->screen_x, at->screen_y) << "\", not \"" << wanted << "\"";
            return false;
        }
        // The page learns where the pointer is from a motion it receives: none came while the window
        // let the pointer through, so give it one.
        if (xdotool({"mousemove_relative", "1", "0"}) != 0 ||
            xdotool({"mousemove_relative", "--", "-1", "0"}) != 0)
            return false;
        // Both answers are non-empty strings, so the wait ends with the first reply; a plain false
        // would be asked again until the deadline instead of aiming anew. An inner part of the
        // element, such as an icon in a button, counts as the element.
        const std::string under =
            wait_value(label, "(() => { const e = document.querySelector(" + js_string(selector) +
                                  "); const at = document.elementFromPoint(" + std::to_string(at->page_x) +
                                  ", " + std::to_string(at->page_y) +
                                  "); return e && at && e.contains(at) ? 'on' : 'moved'; })()");
        // A window may have been mapped over the point meanwhile (the widgets launched after sign-in).
        if (under == "on" && routed_here()) return true;
    }
    ADD_FAILURE() << "\"" << selector << "\" kept moving away from the pointer";
    return false;
}

// Presses the left button only once the pointer is known to be on the element.
bool RealShell::click(const std::string& label, const std::string& selector) {
    return point_at(label, selector) && xdotool({"click", "1"}) == 0;
}

// Clicks wherever the pointer is now, so point at the target first. Buttons have X's numbers: 1 is
// left, 2 middle and 3 right.
bool RealShell::click_button(int button) { return xdotool({"click", std::to_string(button)}) == 0; }

// The outcome of raising the main window is ignored; the keys go to whichever window has the focus
// afterwards.
bool RealShell::press_keys(const std::string& combination) {
    (void)xdotool({"search", "--name", "^Teroa main$", "windowactivate", "--sync"});
    return xdotool({"key", combination}) == 0;
}

std::string RealShell::x_window_title(const std::string& label) const {
    std::shared_ptr<platform::gtk::GtkWebWindow> window = app_->gtk_window(label);
    return window != nullptr ? window->window_title_for_test() : "";
}

// Without a label the text goes to the focused window and nothing is awaited. With one, only the
// main window is activated here, so a widget must already have the focus. The page's key counter
// starts at 0 on each call, but its listener is added once per document; a second one would count
// every key twice.
bool RealShell::type(const std::string& text, const std::string& label) {
    if (label.empty()) return xdotool({"type", "--delay", "20", text}) == 0;
    if (label == kMainWindowLabel)
        (void)xdotool({"search", "--name", "^Teroa main$", "windowactivate", "--sync"});
    // The keys reach the page a while after xdotool has sent them on a busy machine: wait until the
    // page has seen each of them come up, so that what the test does next finds them typed.
    run(label,
        "window.__teroaKeysUp = 0; if (!window.__teroaCountsKeys) { window.__teroaCountsKeys = true; "
        "window.addEventListener('keyup', (e) => { if (e.key.length === 1) window.__teroaKeysUp++; }, "
        "true); }");
    if (xdotool({"type", "--delay", "20", text}) != 0) return false;
    std::size_t characters = 0;
    // Counts characters, not bytes: UTF-8 continuation bytes have 10 as their top bits and are
    // left out, so the two bytes of "é" count as one key.
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;
    return !wait_value(label, "window.__teroaKeysUp >= " + std::to_string(characters)).empty();
}

bool RealShell::navigate_main(const std::string& path) {
    const std::string label(kMainWindowLabel);
    run(label, "location.assign(" + js_string(path) + ");");
    std::string wanted = path;
    // location.pathname holds neither query nor fragment, so "/app/chat/?room=1" is awaited as
    // "/app/chat/".
    if (const std::size_t query = wanted.find_first_of("?#"); query != std::string::npos)
        wanted.resize(query);
    if (wait_value(label, "document.readyState === 'complete' && location.pathname === " + js_string(wanted))
            .empty())
        return false;
    return wait_mounted(label);
}

std::string RealShell::widget_label(const std::string& bubble) {
    return std::string(windows::widget_label_prefix) + bubble;
}

// Opens a widget as the program does, by way of the shared widget store, and returns once its page
// has mounted. The first wait passes at once when signed out, and a rejected state request counts
// as done; its outcome is not checked.
Status RealShell::open_widget(const std::string& bubble) {
    // A signed-in main window launches the start-up widgets by itself, and until its menu shows that
    // launch may still close every widget window as it lays them out: this one with them.
    (void)wait_value(std::string(kMainWindowLabel),
                     "!localStorage.getItem('teroa-auth-session') || window.__TEROA__.invoke("
                     "'get_widget_window_state', { input: { bubbleType: 'menu', windowId: 'menu' } })"
                     ".then((state) => state.windowVisible === true, () => true)");
    auto store = app_->states().get<windows::SharedWidgetWindowStore>();
    auto monitors = app_->states().get<windows::SharedMonitorPreferenceStore>();
    windows::WidgetWindowState state;
    {
        // The lock is held for this block only: the window is opened from a copy, after the store
        // has been released.
        auto held = store->lock();
        if (!held.ok()) return held.failure();
        windows::WidgetWindowState& stored = (*held)->states[bubble];
        // Looking up an unknown bubble creates an empty entry, which is filled with the defaults
        // here; a known one keeps its other fields.
        if (stored.active_bubble.empty()) stored = windows::new_widget_window_state(bubble, bubble);
        // As the open command does: a window the store holds hidden is closed when its page is ready.
        stored.mode = std::string(windows::mode_default);
        stored.window_visible = true;
        state = stored;
    }
    Result<windows::WidgetWindowState> opened = windows::open_widget_window_instance(*app_, *monitors, state);
    if (!opened.ok()) return opened.failure();
    // Noted before the wait, so that the window is closed at the end even if its page never
    // mounts.
    widgets_.push_back(bubble);
    if (!wait_mounted(widget_label(bubble))) return fail("the widget page did not mount: " + bubble);
    return ok_status();
}

// Sends the page a made-up F12 press and sees whether a handler cancelled it. Dispatching runs the
// handlers before it returns, so the result can be read right away; the event has to be cancelable
// or preventDefault would leave no trace.
bool RealShell::wait_mounted(const std::string& label) {
    // The page's gates are in place once F12 is cancelled.
    return !wait_value(label, R"JS((() => {
  if (document.readyState !== "complete" || !document.body || document.body.childElementCount === 0) return false;
  const probe = new KeyboardEvent("keydown", { key: "F12", cancelable: true });
  window.dispatchEvent(probe);
  return probe.defaultPrevented;
})())JS")
                .empty();
}

// Stores the language and reloads the widgets opened through this shell, which read it as they
// load. Without `reload_main` the main window's page stays as it is and only the stored value
// changes.
void RealShell::set_locale(const std::string& locale, bool reload_main) {
    const std::string label(kMainWindowLabel);
    run(label, "localStorage.setItem('teroa-locale', " + js_string(locale) + ");" +
                   (reload_main ? " location.reload();" : ""));
    if (reload_main) {
        wait_value(label, "document.readyState === 'complete' && document.documentElement.lang === " +
                              js_string(locale));
        wait_mounted(label);
    } else {
        // The widgets are reloaded only after the new value is seen in storage; reloading sooner
        // could bring them up in the old language.
        wait_value(label, "localStorage.getItem('teroa-locale') === " + js_string(locale));
    }
    for (const std::string& bubble : widgets_) {
        run(widget_label(bubble), "location.reload();");
        wait_mounted(widget_label(bubble));
    }
}

// The screen position of the page's top left corner, or an empty list when the window is missing
// or a size cannot be read.
std::vector<int> RealShell::content_origin(const std::string& label) {
    std::shared_ptr<platform::gtk::GtkWebWindow> window = app_->gtk_window(label);
    if (window == nullptr) return {};
    Result<platform::PhysicalPosition> position = window->outer_position();
    Result<platform::PhysicalSize> outer = window->outer_size();
    Result<platform::PhysicalSize> inner = window->inner_size();
    if (!position.ok() || !outer.ok() || !inner.ok()) return {};
    // The window manager's frame: equal borders left, right and below, the title bar above.
    const int border = (static_cast<int>(outer->width) - static_cast<int>(inner->width)) / 2;
    // For an outer size of 1290 x 855 and an inner one of 1280 x 820 the border is 5 and the title
    // bar 855 - 820 - 5 = 30, so a frame at 100,50 has its page at 105,80.
    const int top = static_cast<int>(outer->height) - static_cast<int>(inner->height) - border;
    return {position->x + border, position->y + top};
}

// Gives x, y, width and height including the window manager's decorations, or an empty list when
// they cannot be read.
std::vector<int> RealShell::window_frame(const std::string& label) {
    std::shared_ptr<platform::gtk::GtkWebWindow> window = app_->gtk_window(label);
    if (window == nullptr) return {};
    Result<platform::PhysicalPosition> position = window->outer_position();
    Result<platform::PhysicalSize> size = window->outer_size();
    if (!position.ok() || !size.ok()) return {};
    return {position->x, position->y, static_cast<int>(size->width), static_cast<int>(size->height)};
}

// Captures the whole screen with ImageMagick's import, not one window, and returns the file's
// absolute path, or an empty string if the capture failed.
std::string RealShell::screenshot(const std::string& name) {
    // Let the last frames reach the screen.
    for (int i = 0; i < 20; ++i)
        g_main_context_iteration(nullptr, FALSE);
    const char* dir = std::getenv("TEROA_SCREENSHOT_DIR");
    const std::filesystem::path folder =
        dir ? std::filesystem::path(dir) : std::filesystem::path("build/screenshots");
    std::error_code error;
    // An error here is not reported by itself: without the folder the capture fails, and that
    // gives the empty result.
    std::filesystem::create_directories(folder, error);
    const std::string path = std::filesystem::absolute(folder / name).string();
    return run_program({"import", "-window", "root", path}) == 0 ? path : "";
}

}  // namespace teroa::testing

#endif
