#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/window.h"

namespace teroa::app {

// What the framework builds the application from: identity, the windows created at start and
// the default window icon. The configuration subsystem fills it from its own tables.
struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;  // names the per-user data and configuration directories
    std::vector<platform::WindowSpec> startup_windows;
    std::optional<platform::Icon> default_window_icon;
};

// The main window "main" with the page "/app/", 1280 by 820.
platform::WindowSpec main_window_spec();
AppContext build_app_context();

}  // namespace teroa::app
