#include "app/run_events.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/tray.h"
#include "core/unicode.h"
#include "files/managed_folder_watchers.h"
#include "platform/os/folder_watch.h"
#include "windows/main_window.h"
#include "windows/widget_layout.h"
#include "windows/widget_surfaces.h"

namespace teroa::app {

namespace {

void save_and_close_widgets_on_exit(platform::App& app) {
    if (auto store = app.states().get<windows::SharedWidgetWindowStore>()) {
        Status saved = windows::persist_widget_store(app, *store);
        if (!saved.ok())
            std::fprintf(stderr, "failed to persist widget window layout on exit: %s\n",
                         saved.error().c_str());
    }
    windows::close_all_widget_surfaces(app);
}

// A watcher's thread finishes the report it is handling, and that report reaches the app (its
// event, the text extraction pool): the app must outlive it. A rescan after an overflow can be long,
// so the wait is bounded; past it the process ends here rather than tear the app down under a
// running thread. The index writes are transactions, so nothing committed is lost either way.
void stop_folder_watchers_on_exit(platform::App& app) {
    auto watchers = app.states().get<files::SharedManagedFolderWatchers>();
    if (!watchers) return;
    auto stopped = files::unwatch_all_managed_folders(*watchers);
    if (!stopped.ok())
        std::fprintf(stderr, "failed to stop folder watchers on exit: %s\n", stopped.error().c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::os::running_folder_watch_threads() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "folder watchers still busy at exit; ending without waiting for them\n");
            std::fflush(nullptr);
            std::_Exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool env_is(const char* name, const char* expected) {
    const char* value = std::getenv(name);
    return value != nullptr && unicode::is_valid_utf8(value) && std::string_view(value) == expected;
}

}  // namespace

void handle_run_event(platform::App& app, platform::RunEvent& event) {
    using Kind = platform::RunEvent::Kind;
    switch (event.kind) {
        case Kind::exit_requested:
            save_and_close_widgets_on_exit(app);
            break;
        case Kind::exit:
            save_and_close_widgets_on_exit(app);
            stop_folder_watchers_on_exit(app);
            break;
        case Kind::window_event:
            if (event.window_label == windows::main_window_label &&
                event.window.kind == platform::WindowEvent::Kind::close_requested) {
                event.prevented = true;
                // Hidden with no icon to bring it back, the window would be lost until the next
                // start; iconified it stays in the task bar.
                if (!tray_icon_shown(app)) {
                    Status minimized = windows::minimize_main_window(app);
                    if (!minimized.ok())
                        std::fprintf(stderr, "failed to minimize main window: %s\n",
                                     minimized.error().c_str());
                    break;
                }
                Status hidden = windows::hide_main_window_to_tray(app);
                if (!hidden.ok())
                    std::fprintf(stderr, "failed to hide main window to tray: %s\n", hidden.error().c_str());
            }
            break;
        case Kind::ready:
            if (is_local_auto_sync_smoke_run()) {
                windows::hide_main_window_for_smoke_run(app);
                break;
            }
            if (auto monitors = app.states().get<windows::SharedMonitorPreferenceStore>()) {
                Status placed = windows::place_main_window_on_preferred_monitor(app, *monitors);
                if (!placed.ok())
                    std::fprintf(stderr, "failed to position main window on preferred monitor: %s\n",
                                 placed.error().c_str());
            }
            break;
    }
}

bool is_local_auto_sync_smoke_run() {
    return env_is("NEXT_PUBLIC_TEROA_TAURI_RUNTIME_SMOKE", "true") &&
           env_is("NEXT_PUBLIC_TEROA_TAURI_RUNTIME_SMOKE_PHASE", "local-auto-sync");
}

Status quit_app(platform::App& app, windows::SharedWidgetWindowStore& store) {
    TEROA_CHECK(windows::persist_widget_store(app, store));
    windows::close_all_widget_surfaces(app);
    app.exit(0);
    return ok_status();
}

Status open_external_url(platform::App& app, const std::string& url) {
    const std::string trimmed(unicode::trim(url));
    std::string lowered = trimmed;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lowered.rfind("https://", 0) != 0 && lowered.rfind("http://", 0) != 0)
        return fail("only http/https URLs may be opened externally");
    return app.opener().open_url(trimmed);
}

}  // namespace teroa::app
