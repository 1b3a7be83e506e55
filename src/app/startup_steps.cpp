#include <iostream>
#include <system_error>

#include "app/setup.h"
#include "app/shared_state.h"
#include "app/tray.h"
#include "core/private_files.h"
#include "platform/os/data_protection.h"
#include "store/local_db.h"
#include "store/startup.h"
#include "windows/bubble_sizes.h"
#include "windows/monitors.h"
#include "windows/widget_layout.h"

namespace teroa::app {

namespace {

void make_folder_private(const Result<std::filesystem::path>& folder, const char* which) {
    if (!folder.ok()) return;
    Status tightened = tighten_private_tree(*folder);
    if (!tightened.ok())
        std::cerr << "failed to make the " << which << " folder private: " << tightened.error() << "\n";
}

}  // namespace

SetupSteps default_setup_steps() {
    SetupSteps steps;
    steps.create_tray = [](platform::App& app) -> Status {
        auto tray = app.states().get<AppTrayState>();
        if (!tray) return fail(tray_state_lock_failed);
        return create_tray_icon(app, *tray);
    };
    steps.resolve_db_path = [](platform::App& app) { return store::resolve_local_db_path(app.data_dir()); };
    steps.start_store = [](platform::App& app, const std::filesystem::path& db_path) -> Status {
        // Earlier runs left both folders and their files readable by every local user; they are
        // made private before anything in them is read.
        make_folder_private(app.data_dir(), "data");
        // The key of the session mirror lives beside the preferences, outside the data folder and
        // its backups. Without a configuration folder only storing a session fails, later.
        Result<std::filesystem::path> config = app.config_dir();
        make_folder_private(config, "configuration");
        std::filesystem::path key_file;
        if (config.ok()) key_file = *config / platform::data_protection_key_file_name;
        auto remember = [](const std::string& bubble_type, double width, double height) {
            windows::remember_bubble_size(bubble_type,
                                          windows::clamp_bubble_size(bubble_type, width, height));
        };
        TEROA_TRY(std::unique_ptr<store::LocalDbState> db,
                  store::start_local_store(db_path, platform::DataProtection(key_file), remember, std::cerr));
        app.states().manage(std::shared_ptr<store::LocalDbState>(std::move(db)));
        return ok_status();
    };
    steps.load_monitor_preference = [](platform::App& app) { return windows::load_monitor_preference(app); };
    steps.load_widget_layout = [](platform::App& app) { return windows::load_widget_window_layout(app); };
    return steps;
}

}  // namespace teroa::app
