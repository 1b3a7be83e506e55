#include "platform/gtk/gtk_app.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>

// Xlib defines Status as a macro; ours is a type.
#undef Status

#include "core/private_files.h"
#include "platform/gtk/gtk_facilities.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/x11_desktop.h"
#include "platform/gtk/x11_shortcuts.h"
#include "platform/page_language.h"
#include "platform/os/user_dirs.h"

namespace teroa::platform::gtk {
namespace {

Display* x_display() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return GDK_DISPLAY_XDISPLAY(display);
}

void finish_with(WebKitURISchemeRequest* request, const PageResponse& answer) {
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    // With headers of its own the response no longer gets a content type from WebKit.
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // The page server names the headers of its answers (the allowed origin among them).
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The pages' own storage (local storage, IndexedDB, caches) lives in the program's private folders
// rather than in folders named after the executable that every local user could read.
WebKitWebContext* make_web_context(const std::string& app_id) {
    Result<std::filesystem::path> data = os::user_data_dir(app_id);
    Result<std::filesystem::path> cache = os::user_cache_dir(app_id);
    if (!data.ok() || !cache.ok()) return webkit_web_context_new();
    const std::filesystem::path data_dir = *data / "webkit";
    const std::filesystem::path cache_dir = *cache / "webkit";
    Status made = create_private_dirs(data_dir);
    if (made.ok()) made = create_private_dirs(cache_dir);
    if (!made.ok()) {
        std::fprintf(stderr, "web storage folders cannot be made private: %s\n", made.error().c_str());
        return webkit_web_context_new();
    }
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return context;
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // No preflight reaches a custom scheme, so the handler checks the requesting origin itself.
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    if (origin != nullptr && app->own_origin() != origin) {
        PageResponse refused{403, "text/plain", {}, {}};
        std::string text = "origin not allowed";
        refused.body.assign(text.begin(), text.end());
        finish_with(request, refused);
        return;
    }
    PageResponse answer = app->serve_page(path != nullptr ? path : "/");
    finish_with(request, answer);
}

void on_monitors_changed(GdkScreen*, gpointer data) { static_cast<GtkApp*>(data)->forget_cached_monitors(); }

// The work area belongs to every listed monitor; the window manager announces a new one on the
// root window.
GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
    const auto* event = static_cast<XEvent*>(native);
    if (event->type != PropertyNotify) return GDK_FILTER_CONTINUE;
    Display* display = x_display();
    if (display == nullptr || event->xproperty.window != DefaultRootWindow(display))
        return GDK_FILTER_CONTINUE;
    GdkDisplay* gdk = gdk_display_get_default();
    const Atom atom = event->xproperty.atom;
    if (atom == gdk_x11_get_xatom_by_name_for_display(gdk, "_NET_WORKAREA") ||
        atom == gdk_x11_get_xatom_by_name_for_display(gdk, "_NET_CURRENT_DESKTOP"))
        static_cast<GtkApp*>(data)->forget_cached_monitors();
    return GDK_FILTER_CONTINUE;
}

}  // namespace

// --- construction ---

GtkApp::GtkApp(GtkAppConfig config) : config_(std::move(config)) {
    origin_ = config_.scheme + "://" + config_.host;
    opener_ = config_.opener ? config_.opener : std::make_shared<os::GioOpener>();
    loop_thread_ = std::this_thread::get_id();
}

namespace {

// GLib finds the session bus through this variable or the runtime directory's socket; it would
// otherwise try to start one through X11, which fails here without a D-Bus launcher.
bool session_bus_reachable() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return true;
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    std::error_code error;
    return std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", error);
}

}  // namespace

Result<std::unique_ptr<GtkApp>> GtkApp::create(GtkAppConfig config) {
    // Without a session bus the settings store (dconf) cannot be written, and every change a dialog
    // makes to its settings warns on standard error: such a run keeps them in memory instead.
    if (!session_bus_reachable()) g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) return fail("failed to open the display");
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return fail("the GTK backend needs an X11 display");
    std::unique_ptr<GtkApp> app(new GtkApp(std::move(config)));
    app->web_context_ = make_web_context(app->config_.app_id);
    app->states_.manage(std::make_shared<PageLanguage>());
    // The pages are the program's own, served from memory: the web process keeps no dead resources
    // or earlier pages for them, and the network process no disk cache. With eight widget windows
    // open this saves memory in the shared web process.
    webkit_web_context_set_cache_model(app->web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(app->web_context_, app->config_.scheme.c_str(), serve_request,
                                           app.get(), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(app->web_context_);
    // Secure and CORS-enabled: storage, Web Locks, fetch and WebSocket behave as on https.
    webkit_security_manager_register_uri_scheme_as_secure(security, app->config_.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app->config_.scheme.c_str());
    app->shortcuts_ = std::make_unique<X11Shortcuts>(*app);
    app->facilities_ = std::make_unique<GtkFacilities>(*app);
    app->workers_ = std::make_unique<WorkerPool>(app->config_.max_workers);
    app->watch_desktop_changes();
    if (Display* display = x_display()) app->display_name_ = DisplayString(display);
    return app;
}

void GtkApp::watch_desktop_changes() {
    GdkScreen* screen = gdk_screen_get_default();
    Display* display = x_display();
    if (screen == nullptr || display == nullptr) return;
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_monitors_changed), this);
    g_signal_connect(screen, "size-changed", G_CALLBACK(on_monitors_changed), this);
    // Property changes of the root window, added to whatever this connection selects there.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, DefaultRootWindow(display), &attributes))
        XSelectInput(display, DefaultRootWindow(display), attributes.your_event_mask | PropertyChangeMask);
    gdk_window_add_filter(nullptr, on_root_event, this);
    watching_desktop_ = true;
}

void GtkApp::unwatch_desktop_changes() {
    if (!watching_desktop_) return;
    watching_desktop_ = false;
    gdk_window_remove_filter(nullptr, on_root_event, this);
    if (GdkScreen* screen = gdk_screen_get_default()) g_signal_handlers_disconnect_by_data(screen, this);
}

GtkApp::~GtkApp() {
    pointer_watch_.reset();  // its thread tells the listeners below
    // A worker may be waiting for an answer of the loop (a window query), so the loop thread keeps
    // answering what was queued while the pool finishes; nothing new is queued from here on.
    {
        std::lock_guard<std::mutex> held(posted_mutex_);
        loop_ended_ = true;
    }
    exiting_ = true;
    if (recovery_source_ != 0) g_source_remove(recovery_source_);
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
        workers_.reset();
        joined = true;
    });
    while (!joined) {
        drain_posted();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    joiner.join();
    drain_posted();
    std::vector<std::shared_ptr<GtkWebWindow>> windows;
    {
        std::lock_guard<std::mutex> held(windows_mutex_);
        for (auto& [label, window] : windows_)
            windows.push_back(window);
    }
    // A closed page's scripts run on for a while in its web process (its page-hide handlers, a
    // timer), and once the network process has gone with the context each load they start ends
    // in an internal error on standard error. Nothing they could still do would reach the store:
    // the workers have finished.
    for (auto& window : windows)
        (void)window->end_web_process();
    for (auto& window : windows)
        (void)window->destroy();
    shortcuts_.reset();
    unwatch_desktop_changes();
    if (web_context_ != nullptr) g_object_unref(web_context_);
}

PageResponse GtkApp::serve_page(std::string_view path) const {
    if (!config_.serve) {
        PageResponse missing{500, "text/plain", {}, {}};
        std::string text = "no page server";
        missing.body.assign(text.begin(), text.end());
        return missing;
    }
    return config_.serve(path);
}

Status GtkApp::admit(const PageCall& call) const {
    if (hooks_.call_admission) return hooks_.call_admission(call);
    // Without a permission check no framework operation is granted.
    if (call.origin != origin_ || call.name.rfind("plugin:", 0) == 0)
        return fail(command_not_allowed_text(call.name));
    return ok_status();
}

std::string GtkApp::page_url(std::string_view path) const {
    std::string url = origin_;
    if (path.empty() || path.front() != '/') url += '/';
    url += path;
    return url;
}

void GtkApp::set_process_anchor(WebKitWebView* view) {
    anchor_view_ = view;
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&anchor_view_));
}

bool GtkApp::transparency_available() {
    GdkScreen* screen = gdk_screen_get_default();
    bool available = screen != nullptr && gdk_screen_get_rgba_visual(screen) != nullptr &&
                     gdk_screen_is_composited(screen);
    if (!available && !warned_opaque_) {
        warned_opaque_ = true;
        std::fprintf(stderr, "no compositing manager: transparent windows are shown opaque\n");
    }
    return available;
}

// --- the loop ---

bool GtkApp::on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

bool GtkApp::enqueue(std::function<void()> task) {
    std::lock_guard<std::mutex> held(posted_mutex_);
    if (loop_ended_) return false;
    posted_.push_back(std::move(task));
    if (!drain_scheduled_) {
        drain_scheduled_ = true;
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                static_cast<GtkApp*>(data)->drain_posted();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }
    return true;
}

void GtkApp::drain_posted() {
    for (;;) {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> held(posted_mutex_);
            tasks.swap(posted_);
            drain_scheduled_ = false;
            if (tasks.empty()) return;
            drain_scheduled_ = true;  // this drain takes whatever is posted meanwhile
        }
        for (auto& task : tasks)
            task();
    }
}

void GtkApp::post(std::function<void()> task) { (void)enqueue(std::move(task)); }

Status GtkApp::ask_status(std::function<Status()> operation) {
    Result<bool> done = ask<bool>([&operation]() -> Result<bool> {
        Status status = operation();
        if (!status.ok()) return status.failure();
        return true;
    });
    if (!done.ok()) return done.failure();
    return ok_status();
}

Status GtkApp::start(AppHooks hooks) {
    hooks_ = std::move(hooks);
    running_ = true;
    // The embedded pages are served from construction on, before any window exists.
    Status started = start_loop(*this, hooks_);
    if (!started.ok()) {
        running_ = false;
        return fail(setup_failed_text(started.error()));
    }
    RunEvent ready;
    ready.kind = RunEvent::Kind::ready;
    if (hooks_.run_event_handler) hooks_.run_event_handler(*this, ready);
    return ok_status();
}

int GtkApp::run(AppHooks hooks) {
    Status started = start(std::move(hooks));
    if (!started.ok()) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        return setup_failure_exit_code;
    }
    if (!exiting_) gtk_main();
    running_ = false;
    {
        std::lock_guard<std::mutex> held(posted_mutex_);
        loop_ended_ = true;
    }
    // Whatever a worker queued before the end still runs, so that no one waits forever.
    drain_posted();
    return exit_code_;
}

void GtkApp::exit(int code) {
    post([this, code] {
        if (exiting_) return;
        RunEvent request;
        request.kind = RunEvent::Kind::exit_requested;
        request.exit_code = code;
        if (hooks_.run_event_handler) hooks_.run_event_handler(*this, request);
        if (request.prevented) return;
        finish_exit(code);
    });
}

void GtkApp::finish_exit(int code) {
    exiting_ = true;
    exit_code_ = code;
    RunEvent exit_event;
    exit_event.kind = RunEvent::Kind::exit;
    exit_event.exit_code = code;
    if (hooks_.run_event_handler) hooks_.run_event_handler(*this, exit_event);
    if (gtk_main_level() > 0) gtk_main_quit();
}

void GtkApp::deliver_window_event(const std::string& label, const WindowEvent& event, bool& prevent_close) {
    std::shared_ptr<GtkWebWindow> window;
    {
        std::lock_guard<std::mutex> held(windows_mutex_);
        auto found = windows_.find(label);
        if (found != windows_.end()) window = found->second;
    }
    if (window) window->run_listeners(event, prevent_close);
    RunEvent run_event;
    run_event.kind = RunEvent::Kind::window_event;
    run_event.window_label = label;
    run_event.window = event;
    run_event.prevented = prevent_close;
    if (hooks_.run_event_handler) hooks_.run_event_handler(*this, run_event);
    prevent_close = run_event.prevented;
}

void GtkApp::window_destroyed(const std::string& label) {
    std::shared_ptr<GtkWebWindow> keep;  // released after the lock
    bool none_left = false;
    {
        std::lock_guard<std::mutex> held(windows_mutex_);
        auto found = windows_.find(label);
        if (found != windows_.end()) {
            keep = found->second;
            windows_.erase(found);
        }
        none_left = windows_.empty();
    }
    tell_pointer_geometry_changed();
    if (none_left && running_ && !exiting_) {
        // The last window is gone: the loop may end, unless the shell keeps it running.
        RunEvent request;
        request.kind = RunEvent::Kind::exit_requested;
        if (hooks_.run_event_handler) hooks_.run_event_handler(*this, request);
        if (!request.prevented) finish_exit(0);
    }
    // The window object goes once its destroy handler has returned.
    if (keep)
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                delete static_cast<std::shared_ptr<GtkWebWindow>*>(data);
                return G_SOURCE_REMOVE;
            },
            new std::shared_ptr<GtkWebWindow>(std::move(keep)), nullptr);
}

// --- windows ---

Result<std::shared_ptr<Window>> GtkApp::create_window_on_loop(const WindowSpec& spec) {
    {
        std::lock_guard<std::mutex> held(windows_mutex_);
        if (windows_.count(spec.label) != 0)
            return fail("a window with label " + spec.label + " already exists");
    }
    TEROA_TRY(std::shared_ptr<GtkWebWindow> window, GtkWebWindow::create(*this, spec));
    {
        std::lock_guard<std::mutex> held(windows_mutex_);
        windows_[spec.label] = window;
    }
    tell_pointer_geometry_changed();
    return std::shared_ptr<Window>(window);
}

Result<std::shared_ptr<Window>> GtkApp::create_window(const WindowSpec& spec) {
    return ask<std::shared_ptr<Window>>([this, spec] { return create_window_on_loop(spec); });
}

std::shared_ptr<Window> GtkApp::get_window(std::string_view label) {
    std::lock_guard<std::mutex> held(windows_mutex_);
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::string> GtkApp::window_labels() {
    std::lock_guard<std::mutex> held(windows_mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_)
        labels.push_back(label);
    return labels;
}

std::shared_ptr<GtkWebWindow> GtkApp::gtk_window(std::string_view label) {
    std::lock_guard<std::mutex> held(windows_mutex_);
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

// --- desktop ---

namespace {
double screen_scale() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
    return monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1.0;
}
}  // namespace

Result<std::vector<Monitor>> GtkApp::monitors() {
    return ask<std::vector<Monitor>>([]() -> Result<std::vector<Monitor>> {
        TEROA_TRY(std::vector<X11Monitor> found, list_x11_monitors(x_display(), screen_scale()));
        std::vector<Monitor> monitors;
        for (X11Monitor& entry : found)
            monitors.push_back(std::move(entry.monitor));
        return monitors;
    });
}

Result<std::optional<Monitor>> GtkApp::primary_monitor() {
    return ask<std::optional<Monitor>>([]() -> Result<std::optional<Monitor>> {
        TEROA_TRY(std::vector<X11Monitor> found, list_x11_monitors(x_display(), screen_scale()));
        for (X11Monitor& entry : found)
            if (entry.primary) return std::optional<Monitor>(std::move(entry.monitor));
        // RandR without a primary output: the first monitor is where the desktop starts.
        if (!found.empty()) return std::optional<Monitor>(std::move(found.front().monitor));
        return std::optional<Monitor>{};
    });
}

Result<PhysicalPosition> GtkApp::cursor_position() {
    return ask<PhysicalPosition>([this] { return pointer_now(); });
}

Result<PhysicalPosition> GtkApp::pointer_now() { return x11_pointer_position(x_display()); }

Result<std::vector<X11Monitor>> GtkApp::cached_monitors() {
    if (monitor_cache_) return *monitor_cache_;
    TEROA_TRY(std::vector<X11Monitor> found, list_x11_monitors(x_display(), screen_scale()));
    // Without the change signals a kept list could go stale: then every call asks afresh.
    if (watching_desktop_) {
        monitor_cache_ = found;
        std::lock_guard<std::mutex> held(published_mutex_);
        published_monitors_ = found;
        if (display_name_.empty())
            if (Display* display = x_display()) display_name_ = DisplayString(display);
    }
    return found;
}

void GtkApp::forget_cached_monitors() {
    monitor_cache_.reset();
    {
        std::lock_guard<std::mutex> held(published_mutex_);
        published_monitors_.reset();
    }
    tell_pointer_geometry_changed();
}

std::optional<std::vector<X11Monitor>> GtkApp::published_monitors() {
    std::lock_guard<std::mutex> held(published_mutex_);
    return published_monitors_;
}

namespace {
// An X connection of the calling thread's own (Xlib needs no locking for a connection that one
// thread alone uses), closed when the thread ends.
struct ThreadDisplay {
    Display* display = nullptr;
    bool failed = false;
    ~ThreadDisplay() {
        if (display != nullptr) XCloseDisplay(display);
    }
};
thread_local ThreadDisplay thread_display;
}  // namespace

Result<PhysicalPosition> GtkApp::pointer_off_loop() {
    const auto now = std::chrono::steady_clock::now();
    std::string name;
    {
        std::lock_guard<std::mutex> held(published_mutex_);
        // Pollers of several windows tick at nearly the same time: one reading serves them all.
        if (shared_cursor_ && now - shared_cursor_->second < shared_cursor_lifetime)
            return shared_cursor_->first;
        name = display_name_;
    }
    if (thread_display.display == nullptr && !thread_display.failed) {
        if (name.empty()) return fail("no X display");
        thread_display.display = XOpenDisplay(name.c_str());
        thread_display.failed = thread_display.display == nullptr;
    }
    Result<PhysicalPosition> cursor = x11_pointer_position(thread_display.display);
    if (cursor.ok()) share_cursor(*cursor, now);
    return cursor;
}

void GtkApp::share_cursor(PhysicalPosition cursor, std::chrono::steady_clock::time_point asked_at) {
    std::lock_guard<std::mutex> held(published_mutex_);
    if (!shared_cursor_ || shared_cursor_->second <= asked_at) shared_cursor_ = std::pair{cursor, asked_at};
}

Status GtkApp::emit(std::string_view event, const json::Value& payload, EventTarget target) {
    std::string name(event);
    std::string payload_json = json::write(payload);
    post([this, name = std::move(name), payload_json = std::move(payload_json), target = std::move(target)] {
        std::vector<std::shared_ptr<GtkWebWindow>> windows;
        {
            std::lock_guard<std::mutex> held(windows_mutex_);
            for (auto& [label, window] : windows_)
                if (!target.label || *target.label == label) windows.push_back(window);
        }
        for (auto& window : windows)
            window->deliver_event(name, payload_json);
    });
    return ok_status();
}

Result<std::filesystem::path> GtkApp::data_dir() { return os::user_data_dir(config_.app_id); }

Result<std::filesystem::path> GtkApp::config_dir() { return os::user_config_dir(config_.app_id); }

void GtkApp::adopt_page_language(std::string_view tag) {
    std::shared_ptr<PageLanguage> kept = states_.get<PageLanguage>();
    if (kept == nullptr || !kept->adopt(tag)) return;
    const std::string valid = kept->tag();
    // Every view shares this context: the web process lays out its date and time fields, and
    // answers navigator.languages, in this language from now on, the fields already shown too.
    const char* languages[] = {valid.c_str(), nullptr};
    if (web_context_ != nullptr) webkit_web_context_set_preferred_languages(web_context_, languages);
}

// --- facilities ---

Result<std::shared_ptr<TrayIcon>> GtkApp::create_tray(TraySpec spec) {
    return ask<std::shared_ptr<TrayIcon>>(
        [spec = std::move(spec)]() mutable { return create_tray_icon(std::move(spec)); });
}

GlobalShortcuts& GtkApp::shortcuts() { return *shortcuts_; }
Dialogs& GtkApp::dialogs() { return *facilities_; }
Opener& GtkApp::opener() { return *opener_; }
Notifications& GtkApp::notifications() { return *facilities_; }

}  // namespace teroa::platform::gtk
