#pragma once

#include <functional>
#include <memory>

#include "app/app_context.h"
#include "app/setup.h"
#include "core/result.h"
#include "platform/app.h"

namespace teroa::app {

// Registers the five shared states in their order (monitor preference "primary", the default
// widget store, the authenticated-surfaces flag false, an empty tray slot, no folder watchers).
void register_shared_state(platform::App& app);

// The hooks the framework runs: the startup windows of the context, the setup hook over `steps`,
// the command handler and the run-event handler.
platform::AppHooks application_hooks(const AppContext& context, SetupSteps steps);

// Runs `work` on a thread of its own with an 8 MiB stack and waits for it.
Status run_on_large_stack(const std::function<void()>& work);

// Makes the backend's App from the context (the backend is the build's choice).
using AppFactory = std::function<std::unique_ptr<platform::App>(const AppContext& context)>;

// Builds the context on its thread, builds the application, registers the facilities and shared
// state and runs the loop. Returns the exit code.
int run_application(const AppFactory& make_app, SetupSteps steps);

}  // namespace teroa::app
