#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "platform/command_channel.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/geometry.h"
#include "platform/notifications.h"
#include "platform/opener.h"
#include "platform/shortcut.h"
#include "platform/state_registry.h"
#include "platform/tray.h"
#include "platform/window.h"
#include "platform/worker_pool.h"

namespace teroa::platform {

using SetupHook = std::function<Status(App& app)>;
using RunEventHandler = std::function<void(App& app, RunEvent& event)>;

// What the shell hands the framework before the loop starts.
struct AppHooks {
    // Created first when the loop starts, in this order (the configuration's windows).
    std::vector<WindowSpec> startup_windows;
    // Runs once on the loop thread after those windows exist and before Ready.
    SetupHook setup;
    CommandHandler command_handler;
    // The window permission check of every page call; none lets only the own origin through.
    CallAdmission call_admission;
    // The commands the loop thread may answer itself; none sends every call to the worker pool.
    NonBlockingCommand non_blocking_command;
    RunEventHandler run_event_handler;
};

// The application: the event loop, windows by label, monitors, the cursor, events to pages,
// per-user directories, shared state and the facilities. Subsystem code sees only this; the
// headless and GTK backends implement it. Everything but run() may be called from any thread:
// page calls run on the worker pool (the non-blocking ones may run on the loop), folder watchers
// emit from their own threads.
class App {
public:
    virtual ~App() = default;

    // Runs the loop on the calling thread (the main thread): creates the startup windows, runs the
    // setup hook, delivers Ready, then events until the loop ends. Returns the exit code. A failed
    // window or setup hook ends it with "Failed to setup app: {}" on standard error.
    virtual int run(AppHooks hooks) = 0;
    // Queues `task` to run on the loop thread.
    virtual void post(std::function<void()> task) = 0;
    virtual bool on_loop_thread() const = 0;
    // Asks the loop to end with `code`: ExitRequested (preventable), then Exit.
    virtual void exit(int code) = 0;

    virtual Result<std::shared_ptr<Window>> create_window(const WindowSpec& spec) = 0;
    virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
    virtual std::vector<std::string> window_labels() = 0;

    // In the platform's order, physical pixels.
    virtual Result<std::vector<Monitor>> monitors() = 0;
    virtual Result<std::optional<Monitor>> primary_monitor() = 0;
    virtual Result<PhysicalPosition> cursor_position() = 0;
    // Calls `listener` whenever what a window's pointer_geometry() reads may have changed: the
    // pointer moved, a window was created, moved, resized or destroyed, or the monitors changed.
    // It runs on whichever thread saw the change, with no lock of the backend held, must return at
    // once, and stays for the application's life. Answers whether pointer moves are among what it
    // hears; where they are not, whoever follows the pointer has to look again by itself.
    virtual bool watch_pointer_geometry(std::function<void()> listener) = 0;

    // A named event with a JSON payload to the pages of one label or of every window.
    virtual Status emit(std::string_view event, const json::Value& payload, EventTarget target) = 0;

    // Per-user directories named after the application identifier.
    virtual Result<std::filesystem::path> data_dir() = 0;
    virtual Result<std::filesystem::path> config_dir() = 0;

    // The origin the shell serves its pages from; calls from any other origin are refused.
    virtual const std::string& own_origin() const = 0;
    virtual std::optional<Icon> default_window_icon() const = 0;

    virtual Result<std::shared_ptr<TrayIcon>> create_tray(TraySpec spec) = 0;
    virtual GlobalShortcuts& shortcuts() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual Opener& opener() = 0;
    virtual Notifications& notifications() = 0;

    virtual StateRegistry& states() = 0;
    virtual WorkerPool& workers() = 0;
    virtual const CommandHandler& command_handler() const = 0;
    virtual const CallAdmission& call_admission() const = 0;
    virtual const NonBlockingCommand& non_blocking_command() const = 0;
};

// The texts with which the framework ends start-up.
std::string setup_failed_text(const std::string& detail);  // "Failed to setup app: {}"
std::string setup_hook_error_text(const std::string& hook_error);

// The loop-start steps both backends run, in this order: the startup windows, then the setup hook.
// Ready is the backend's to deliver afterwards.
Status start_loop(App& app, const AppHooks& hooks);

// Exit status of a program whose start-up failed in the framework.
inline constexpr int setup_failure_exit_code = 1;

}  // namespace teroa::platform
