/*
 * Runs the start-up steps in order and copies the last two results into the registered stores. A
 * failure in the tray, the database path or the store start-up ends the setup, while a preference
 * or layout that cannot be loaded is logged and skipped.
 */
#include "app/setup.h"

#include <cstdio>

#include "windows/monitor_preference.h"

namespace teroa::app {

Status setup_application(platform::App& app, const SetupSteps& steps) {
    TEROA_CHECK(steps.create_tray(app));
    TEROA_TRY(std::filesystem::path db_path, steps.resolve_db_path(app));
    TEROA_CHECK(steps.start_store(app, db_path));

    Result<std::string> preferred = steps.load_monitor_preference(app);
    if (!preferred.ok()) {
        std::fprintf(stderr, "failed to load monitor preference: %s\n", preferred.error().c_str());
    } else if (auto monitors = app.states().get<windows::SharedMonitorPreferenceStore>()) {
        // Unlike a failed load, a failed lock ends the setup with its error, before the layout is
        // loaded.
        TEROA_TRY(auto locked, monitors->lock());
        locked->preferred_monitor_id = std::move(preferred).value();
    }

    Result<windows::WidgetWindowStore> layout = steps.load_widget_layout(app);
    if (!layout.ok()) {
        std::fprintf(stderr, "failed to load widget window layout: %s\n", layout.error().c_str());
        // The layout is the last step, so returning success here skips nothing but the update of
        // the widget store.
        return ok_status();
    }
    if (auto store = app.states().get<windows::SharedWidgetWindowStore>()) {
        TEROA_TRY(auto locked, store->lock());
        *locked = std::move(layout).value();
    }
    return ok_status();
}

}  // namespace teroa::app
