#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/gtk/web_process_ends.h"
#include "platform/gtk/x11_desktop.h"
#include "platform/gtk/x11_pointer_watch.h"
#include "platform/os/gio_opener.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

// The real desktop backend: GTK 3 windows with WebKitGTK views on X11.
namespace teroa::platform::gtk {

// One answer of the page server for a request path of the shell's own origin.
struct PageResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::uint8_t> body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Serves the embedded pages: the request URL's path in, the answer out. Runs on the loop thread.
using PageServer = std::function<PageResponse(std::string_view path)>;

struct GtkAppConfig {
    // Names the per-user data and configuration directories.
    std::string app_id = "app.teroa.desktop";
    // The shell's own origin is scheme://host; window urls are paths under it.
    std::string scheme = "teroa";
    std::string host = "localhost";
    PageServer serve;
    std::optional<Icon> default_window_icon;
    // Worker threads for page calls and tasks.
    std::size_t max_workers = 32;
    // Where links and files go; none: the user's default handlers through GIO.
    std::shared_ptr<Opener> opener;
};

class GtkWebWindow;
class X11Shortcuts;
class GtkFacilities;

class GtkApp final : public App {
public:
    // Initialises GTK on the calling thread, which becomes the loop thread. Fails when no display
    // can be opened.
    static Result<std::unique_ptr<GtkApp>> create(GtkAppConfig config);
    ~GtkApp() override;

    int run(AppHooks hooks) override;
    void post(std::function<void()> task) override;
    bool on_loop_thread() const override;
    void exit(int code) override;

    Result<std::shared_ptr<Window>> create_window(const WindowSpec& spec) override;
    std::shared_ptr<Window> get_window(std::string_view label) override;
    std::vector<std::string> window_labels() override;

    Result<std::vector<Monitor>> monitors() override;
    Result<std::optional<Monitor>> primary_monitor() override;
    Result<PhysicalPosition> cursor_position() override;
    // Pointer moves are heard through XInput 2 where the X server has it.
    bool watch_pointer_geometry(std::function<void()> listener) override;

    Status emit(std::string_view event, const json::Value& payload, EventTarget target) override;

    Result<std::filesystem::path> data_dir() override;
    Result<std::filesystem::path> config_dir() override;

    const std::string& own_origin() const override { return origin_; }
    std::optional<Icon> default_window_icon() const override { return config_.default_window_icon; }

    Result<std::shared_ptr<TrayIcon>> create_tray(TraySpec spec) override;
    GlobalShortcuts& shortcuts() override;
    Dialogs& dialogs() override;
    Opener& opener() override;
    Notifications& notifications() override;

    StateRegistry& states() override { return states_; }
    WorkerPool& workers() override { return *workers_; }
    const CommandHandler& command_handler() const override { return hooks_.command_handler; }
    const CallAdmission& call_admission() const override { return hooks_.call_admission; }
    const NonBlockingCommand& non_blocking_command() const override { return hooks_.non_blocking_command; }

    // Runs `query` on the loop and waits for its answer (at once on the loop thread). Fails when
    // the loop has ended.
    template <class T>
    Result<T> ask(std::function<Result<T>()> query);
    Status ask_status(std::function<Status()> operation);

    // The loop-start steps and Ready without entering the loop (tests drive the loop themselves).
    // Fails with the text that run() prints ("Failed to setup app: ...").
    Status start(AppHooks hooks);

    // --- backend internals, loop thread only ---
    WebKitWebContext* web_context() const { return web_context_; }
    // The first view; later views are related to it and share its web process.
    WebKitWebView* process_anchor() const { return anchor_view_; }
    void set_process_anchor(WebKitWebView* view);
    bool transparency_available();
    void window_destroyed(const std::string& label);
    void deliver_window_event(const std::string& label, const WindowEvent& event, bool& prevent_close);
    const std::string& scheme() const { return config_.scheme; }
    std::string page_url(std::string_view path) const;
    PageResponse serve_page(std::string_view path) const;
    // The admission of a call as the shell's channel decides it (the window permission check).
    Status admit(const PageCall& call) const;
    // The backend's own window object (tests reach its seams through it).
    std::shared_ptr<GtkWebWindow> gtk_window(std::string_view label);
    // The monitors as X11 lists them, kept until the screen reports a change of its monitors or
    // of the work area: the pointer pollers read them many times a second.
    Result<std::vector<X11Monitor>> cached_monitors();
    void forget_cached_monitors();
    // The cursor as the X server has it now.
    Result<PhysicalPosition> pointer_now();
    // For threads off the loop: the kept monitor list, if the loop has one, and the cursor read
    // over the calling thread's own X connection. A poller then needs no visit to the loop.
    std::optional<std::vector<X11Monitor>> published_monitors();
    Result<PhysicalPosition> pointer_off_loop();
    // A page of the shell's own origin says which language it shows: a valid tag is kept as the
    // registry's PageLanguage and becomes the web engine's preferred language (a date field's
    // text then follows it), once per change.
    void adopt_page_language(std::string_view tag);
    // Tells the pointer-geometry listeners that something they read may have changed. Any thread.
    void tell_pointer_geometry_changed();
    // A view's web process ended: the windows it served are gathered for a moment (they hear of it
    // one after the other), then reloaded together, or shown the notice when it keeps ending.
    void web_process_ended(const std::string& label, const std::string& reason);
    // The notice's button was pressed in window `label`: every other window the notice kept loads
    // its page again.
    void web_process_notice_answered(const std::string& label);

private:
    explicit GtkApp(GtkAppConfig config);
    void drain_posted();
    bool enqueue(std::function<void()> task);
    void finish_exit(int code);
    Result<std::shared_ptr<Window>> create_window_on_loop(const WindowSpec& spec);
    void watch_desktop_changes();
    void unwatch_desktop_changes();

    GtkAppConfig config_;
    std::string origin_;
    std::thread::id loop_thread_;
    WebKitWebContext* web_context_ = nullptr;
    WebKitWebView* anchor_view_ = nullptr;

    std::mutex posted_mutex_;
    std::vector<std::function<void()>> posted_;
    bool drain_scheduled_ = false;
    bool loop_ended_ = false;

    std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<GtkWebWindow>, std::less<>> windows_;

    bool running_ = false;
    bool exiting_ = false;
    int exit_code_ = 0;
    bool warned_opaque_ = false;
    // Loop thread only.
    std::optional<std::vector<X11Monitor>> monitor_cache_;
    bool watching_desktop_ = false;
    // The loop's kept monitor list as other threads may read it, and the display they connect to.
    std::mutex published_mutex_;
    std::optional<std::vector<X11Monitor>> published_monitors_;
    std::string display_name_;
    // The last cursor read off the loop, and when; younger than the lifetime, it is reused.
    static constexpr std::chrono::milliseconds shared_cursor_lifetime{10};
    // The time is when the reading was asked for: a reading replaces the kept one only when it
    // was asked for later, so an answer that a move overtook never replaces the one read after it.
    std::optional<std::pair<PhysicalPosition, std::chrono::steady_clock::time_point>> shared_cursor_;
    void share_cursor(PhysicalPosition cursor, std::chrono::steady_clock::time_point asked_at);

    // Listeners of watch_pointer_geometry() and the pointer watch that tells them of moves.
    std::mutex geometry_mutex_;
    std::shared_ptr<const std::vector<std::function<void()>>> geometry_listeners_;
    std::unique_ptr<X11PointerWatch> pointer_watch_;
    bool pointer_watch_tried_ = false;

    WebProcessEnds web_process_ends_;
    std::vector<std::string> ended_windows_;
    std::string end_reason_;
    unsigned recovery_source_ = 0;
    // The windows that show the notice or are hidden until it is answered.
    std::vector<std::string> notice_windows_;
    void recover_from_web_process_end();

    StateRegistry states_;
    AppHooks hooks_;
    std::unique_ptr<X11Shortcuts> shortcuts_;
    std::unique_ptr<GtkFacilities> facilities_;
    std::shared_ptr<Opener> opener_;
    // Last, so that it is drained and joined first: its jobs use everything above.
    std::unique_ptr<WorkerPool> workers_;
};

template <class T>
Result<T> GtkApp::ask(std::function<Result<T>()> query) {
    if (on_loop_thread()) return query();
    struct Answer {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result<T>> value;
    };
    auto answer = std::make_shared<Answer>();
    bool queued = enqueue([answer, query = std::move(query)] {
        Result<T> value = query();
        std::lock_guard<std::mutex> held(answer->mutex);
        answer->value.emplace(std::move(value));
        answer->done.notify_all();
    });
    if (!queued) return fail("the event loop is not running");
    std::unique_lock<std::mutex> held(answer->mutex);
    answer->done.wait(held, [&] { return answer->value.has_value(); });
    return std::move(*answer->value);
}

}  // namespace teroa::platform::gtk
