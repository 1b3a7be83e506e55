#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/result.h"
#include "platform/app.h"
#include "windows/widget_state.h"

namespace teroa::app {

// The steps of the setup hook, each built in its own subsystem. Tests replace single steps.
struct SetupSteps {
    std::function<Status(platform::App&)> create_tray;
    // Also creates the data folder.
    std::function<Result<std::filesystem::path>(platform::App&)> resolve_db_path;
    std::function<Status(platform::App&, const std::filesystem::path&)> apply_pending_restore;
    // Opens the connection, switches on WAL and foreign keys (results ignored), runs the schema.
    std::function<Status(platform::App&, const std::filesystem::path&)> open_database;
    // On the connection just opened, before it is shared.
    std::function<Status(platform::App&)> load_bubble_sizes;
    // Registers the connection as the shared database state.
    std::function<void(platform::App&)> register_database;
    std::function<Result<std::string>(platform::App&)> load_monitor_preference;
    std::function<Result<windows::WidgetWindowStore>(platform::App&)> load_widget_layout;
};

// The program's own steps.
SetupSteps default_setup_steps();

// The setup hook: what the shell cannot run without ends start-up with its text; a preference
// that cannot be loaded costs only that preference and one standard-error line.
Status setup_application(platform::App& app, const SetupSteps& steps);

}  // namespace teroa::app
