#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/setup.h"
#include "config/app_config.h"
#include "config/window_icon.h"
#include "core/result.h"
#include "platform/app.h"
#include "text/file_text_extractor.h"

namespace teroa::app {

// The windows that the configuration creates at start ("main"), as the platform makes them.
std::vector<platform::WindowSpec> startup_windows(const AppConfiguration& config);
platform::Icon platform_icon(const WindowIcon& icon);

// Sets up the facilities in their order: dialogs, the global shortcut with the widget's handler
// and no shortcut, notifications, the opener (dialogs, notifications and the opener come ready
// with the backend).
void register_facilities(platform::App& app);

// Registers the five shared states in their order (monitor preference "primary", the default
// widget store, the authenticated-surfaces flag false, an empty tray slot, no folder watchers).
void register_shared_state(platform::App& app);

// The hooks the framework runs: the startup windows, the setup hook over `steps`, the window
// permission check of every call, the command handler and the run-event handler.
platform::AppHooks application_hooks(std::vector<platform::WindowSpec> windows, SetupSteps steps);

// Makes the backend's App from the context (the backend is the build's choice).
using AppFactory = std::function<std::unique_ptr<platform::App>(const AppContext& context)>;

// Builds the application from the context, registers the facilities and shared state (with
// `extract_text` as the source of documents' text when given) and runs the loop. Returns the exit
// code.
int run_application(const AppContext& context, const AppFactory& make_app, SetupSteps steps,
                    text::FileTextExtractor extract_text = {});

}  // namespace teroa::app
