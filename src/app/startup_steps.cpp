#include <system_error>

#include "app/setup.h"
#include "app/shared_state.h"
#include "app/tray.h"
#include "core/io_error.h"
#include "windows/monitors.h"
#include "windows/widget_layout.h"

namespace teroa::app {

SetupSteps default_setup_steps() {
    SetupSteps steps;
    steps.create_tray = [](platform::App& app) -> Status {
        auto tray = app.states().get<AppTrayState>();
        if (!tray) return fail(tray_state_lock_failed);
        return create_tray_icon(app, *tray);
    };
    steps.resolve_db_path = [](platform::App& app) -> Result<std::filesystem::path> {
        Result<std::filesystem::path> dir = app.data_dir();
        if (!dir.ok()) return fail("app_data_dir resolve failed: " + dir.error());
        std::error_code created;
        std::filesystem::create_directories(*dir, created);
        if (created) return fail(io_error_text(created));
        return *dir / "teroa-local.sqlite3";
    };
    // A restore that an earlier run asked for comes with the backups.
    steps.apply_pending_restore = [](platform::App&, const std::filesystem::path&) { return ok_status(); };
    steps.open_database = [](platform::App&, const std::filesystem::path&) { return ok_status(); };
    steps.load_bubble_sizes = [](platform::App&) { return ok_status(); };
    steps.register_database = [](platform::App&) {};
    steps.load_monitor_preference = [](platform::App& app) { return windows::load_monitor_preference(app); };
    steps.load_widget_layout = [](platform::App& app) { return windows::load_widget_window_layout(app); };
    return steps;
}

}  // namespace teroa::app
