#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/app.h"

// The in-memory backend: deterministic, no display. Windows are records with an operation log,
// every operation can be made to fail, and window events, tray and shortcut input are queued
// and delivered on the loop by pump().
namespace teroa::platform::headless {

struct Operation {
    std::string target;  // a window label, "app", "tray", "shortcut", "opener", ...
    std::string name;    // "show", "set_position", "emit", ...
    std::string detail;
    friend bool operator==(const Operation&, const Operation&) = default;
};

struct EmittedEvent {
    std::string event;
    json::Value payload;
    std::optional<std::string> target;  // none: every window
};

// What a window record holds; tests read copies of it.
struct WindowRecord {
    WindowSpec spec;
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    PhysicalPosition position;
    PhysicalSize size;
    std::optional<Size> min_size;
    std::optional<Size> max_size;
    bool always_on_top = false;
    bool ignore_cursor_events = false;
    std::optional<InputRegion> input_region;
    bool shadow = true;
    std::optional<Rgba> background_color;
    std::optional<Icon> overlay_icon;
    std::vector<std::string> scripts;
    std::string url;  // the page it shows
};

struct HeadlessConfig {
    std::vector<Monitor> monitors;                 // empty: one 1920x1080 monitor "HEADLESS-1"
    std::optional<std::size_t> primary_index = 0;  // none: no primary monitor
    PhysicalPosition cursor;
    std::filesystem::path data_dir;
    std::filesystem::path config_dir;
    std::string origin = "teroa://localhost";
    std::optional<Icon> default_window_icon;
    // The opener to hand links and files to; none records them instead.
    std::shared_ptr<Opener> opener;
    // Whether moves of the cursor are told to the pointer-geometry listeners, as on a desktop that
    // reports them; window and monitor changes are told either way.
    bool reports_pointer_moves = true;
};

struct World;

class HeadlessApp final : public App {
public:
    explicit HeadlessApp(HeadlessConfig config = {});
    ~HeadlessApp() override;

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
    // Moves of the simulated cursor are heard unless the configuration says otherwise.
    bool watch_pointer_geometry(std::function<void()> listener) override;

    Status emit(std::string_view event, const json::Value& payload, EventTarget target) override;

    Result<std::filesystem::path> data_dir() override;
    Result<std::filesystem::path> config_dir() override;

    const std::string& own_origin() const override;
    std::optional<Icon> default_window_icon() const override;

    Result<std::shared_ptr<TrayIcon>> create_tray(TraySpec spec) override;
    GlobalShortcuts& shortcuts() override;
    Dialogs& dialogs() override;
    Opener& opener() override;
    Notifications& notifications() override;

    StateRegistry& states() override;
    WorkerPool& workers() override;
    const CommandHandler& command_handler() const override;
    const CallAdmission& call_admission() const override;
    const NonBlockingCommand& non_blocking_command() const override;

    // --- test controls ---

    // The loop-start steps and Ready without blocking; the calling thread becomes the loop
    // thread. Fails with the text the framework would print ("Failed to setup app: ...").
    Status start(AppHooks hooks);
    // Runs queued tasks and events on the calling (loop) thread until none are left.
    void pump();
    // The code the loop ended with, once Exit has been delivered.
    std::optional<int> exit_code() const;

    // Makes operation `name` fail with `text` (on `target`, or on every target with "*") until
    // cleared.
    void fail_operation(std::string name, std::string text, std::string target = "*");
    void clear_failures();

    std::vector<Operation> operations() const;
    std::vector<Operation> operations_on(std::string_view target) const;
    void clear_operations();
    std::vector<EmittedEvent> emitted() const;
    std::optional<WindowRecord> window_record(std::string_view label) const;

    void set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary_index);
    void set_cursor(PhysicalPosition cursor);

    void queue_window_event(const std::string& label, WindowEvent event);
    void click_tray(TrayIconEvent event);
    void choose_tray_item(std::string item_id);
    std::optional<TraySpec> tray_spec() const;
    // What the tray icon reports as shown; a desktop with a panel (true) until changed.
    void set_tray_shown(bool shown);
    void press_shortcut(std::string accelerator, ShortcutState state);
    std::set<std::string> registered_shortcuts() const;
    // Answers for the folder picker, used in order; with none left it reports a cancel.
    void script_folder_pick(std::optional<std::filesystem::path> answer);
    std::vector<std::string> opened() const;  // "url:..." and "path:..." in order
    std::vector<std::string> notified() const;

    // A page call from `label` (own origin unless given), answered through the real channel
    // and worker pool; pumps the loop while it waits.
    CallOutcome call(std::string name, json::Value args = json::Object{}, std::string label = "main",
                     std::optional<std::string> origin = std::nullopt);

private:
    struct Facilities;
    void deliver_window_event(const std::string& label, WindowEvent event);
    void deliver_exit_request(int code);

    HeadlessConfig config_;
    std::shared_ptr<World> world_;
    std::unique_ptr<Facilities> facilities_;
    StateRegistry states_;
    AppHooks hooks_;
    std::thread::id loop_thread_;
    std::optional<int> exit_code_;  // under the world's lock
    // Last, so that it is drained and joined first: its jobs use everything above.
    std::unique_ptr<WorkerPool> workers_;
};

}  // namespace teroa::platform::headless
