/*
 * Runs the start-up steps in order and words their errors. The first failure ends the sequence: a
 * window that cannot be created keeps the setup hook from running, while windows created before it
 * are not closed here.
 */
#include "platform/app.h"

namespace teroa::platform {

std::string setup_failed_text(const std::string& detail) { return "Failed to setup app: " + detail; }

std::string setup_hook_error_text(const std::string& hook_error) {
    return "error encountered during setup hook: " + hook_error;
}

Status start_loop(App& app, const AppHooks& hooks) {
    for (const WindowSpec& spec : hooks.startup_windows) {
        Result<std::shared_ptr<Window>> created = app.create_window(spec);
        if (!created.ok()) return fail("failed to create window " + spec.label + ": " + created.error());
    }
    // Without a hook, start-up succeeds once the windows exist.
    if (hooks.setup) {
        Status setup = hooks.setup(app);
        if (!setup.ok()) return fail(setup_hook_error_text(setup.error()));
    }
    return ok_status();
}

}  // namespace teroa::platform
