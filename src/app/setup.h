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
    // The store's start-up over that path, in this order: the data and configuration folders made
    // private (a failure there is one standard-error line), a restore that an earlier run asked for,
    // the connection with WAL and foreign keys (their results ignored), the schema, the stored
    // bubble sizes (a failure there is one standard-error line, and start-up goes on), and last
    // the registration of the connection as the shared database state.
    std::function<Status(platform::App&, const std::filesystem::path&)> start_store;
    std::function<Result<std::string>(platform::App&)> load_monitor_preference;
    std::function<Result<windows::WidgetWindowStore>(platform::App&)> load_widget_layout;
};

// The program's own steps.
SetupSteps default_setup_steps();

// The setup hook: what the shell cannot run without ends start-up with its text; a preference
// that cannot be loaded costs only that preference and one standard-error line.
Status setup_application(platform::App& app, const SetupSteps& steps);

}  // namespace teroa::app
