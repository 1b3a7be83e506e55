/*
 * Turns configuration into platform objects and starts the application. run_application asks the
 * factory for an App, installs the shortcut handler, registers the shared state, and only then
 * enters the loop with the hooks, so the setup steps and commands run by the loop find their state
 * already present. The hooks carry page calls to the permission check and the command handler, and
 * run events to their own handler.
 */
#include "app/assembly.h"

#include <cstdio>

#include "app/dispatch.h"
#include "app/run_events.h"
#include "app/shared_state.h"
#include "config/window_permissions.h"
#include "files/managed_folder_watchers.h"
#include "windows/authenticated_surfaces.h"
#include "windows/main_window.h"
#include "windows/monitor_preference.h"
#include "windows/widget_shortcut.h"
#include "windows/widget_state.h"

namespace teroa::app {

namespace {

// Returned when the factory gives no App; in other cases the exit code is what the loop returns.
constexpr int build_failure_exit_code = 101;

platform::WindowSpec window_spec(const WindowDefinition& definition) {
    platform::WindowSpec spec;
    spec.label = definition.label;
    spec.url = definition.url;
    spec.title = definition.title;
    spec.width = definition.width;
    spec.height = definition.height;
    // A position needs both coordinates: x = 100 without y leaves it unset. The minimum and
    // maximum sizes below follow the same rule.
    if (definition.x && definition.y) spec.position = platform::LogicalPosition{*definition.x, *definition.y};
    if (definition.min_width && definition.min_height)
        spec.min_size = platform::LogicalSize{*definition.min_width, *definition.min_height};
    if (definition.max_width && definition.max_height)
        spec.max_size = platform::LogicalSize{*definition.max_width, *definition.max_height};
    spec.resizable = definition.resizable;
    spec.visible = definition.visible;
    spec.focus = definition.focus;
    spec.transparent = definition.transparent;
    spec.decorations = definition.decorations;
    spec.shadow = definition.shadow;
    spec.skip_taskbar = definition.skip_taskbar;
    spec.always_on_top = definition.always_on_top;
    // The main window moves Back and Forward as a browser does; a widget window stays on its page.
    spec.history_navigation = definition.label == windows::main_window_label;
    return spec;
}

}  // namespace

std::vector<platform::WindowSpec> startup_windows(const AppConfiguration& config) {
    std::vector<platform::WindowSpec> specs;
    for (const WindowDefinition& definition : config.windows)
        if (definition.create) specs.push_back(window_spec(definition));
    return specs;
}

platform::Icon platform_icon(const WindowIcon& icon) {
    platform::Icon out;
    // The pixels are copied, so the result does not depend on the lifetime of the source icon.
    out.rgba.assign(icon.rgba.begin(), icon.rgba.end());
    out.width = WindowIcon::kWidth;
    out.height = WindowIcon::kHeight;
    return out;
}

// The handler keeps a reference to the App, so the App must stay alive for as long as the handler
// can be called.
void register_facilities(platform::App& app) {
    app.shortcuts().set_handler([&app](const std::string& accelerator, platform::ShortcutState state) {
        windows::handle_widget_shortcut(app, accelerator, state);
    });
}

// CommandCall looks these objects up by type, so a command that asks for a type not registered
// here gets an error reply.
void register_shared_state(platform::App& app) {
    app.states().manage(windows::make_shared_monitor_preference_store());
    app.states().manage(windows::make_shared_widget_store(windows::create_default_widget_store()));
    app.states().manage(windows::make_authenticated_surfaces_flag());
    app.states().manage(make_tray_state());
    app.states().manage(files::make_managed_folder_watchers());
}

platform::AppHooks application_hooks(std::vector<platform::WindowSpec> windows, SetupSteps steps) {
    platform::AppHooks hooks;
    hooks.startup_windows = std::move(windows);
    // The steps move into the closure, which therefore owns them after this function returns.
    hooks.setup = [steps = std::move(steps)](platform::App& app) { return setup_application(app, steps); };
    hooks.call_admission = [](const platform::PageCall& call) {
        return check_page_operation(call.name, PageCaller{call.window_label, call.origin});
    };
    hooks.command_handler = handle_command;
    hooks.non_blocking_command = answers_without_blocking;
    hooks.run_event_handler = handle_run_event;
    return hooks;
}

int run_application(const AppContext& context, const AppFactory& make_app, SetupSteps steps,
                    text::FileTextExtractor extract_text) {
    std::unique_ptr<platform::App> app = make_app(context);
    if (!app) {
        std::fprintf(stderr,
                     "failed to build Teroa Tauri application: the platform backend could not start\n");
        return build_failure_exit_code;
    }
    register_facilities(*app);
    register_shared_state(*app);
    // An empty extractor registers no DocumentTextSource at all, so asking for that state fails
    // instead of yielding an object with an uncallable function.
    if (extract_text)
        app->states().manage(
            std::make_shared<DocumentTextSource>(DocumentTextSource{std::move(extract_text)}));
    return app->run(application_hooks(startup_windows(context.config), std::move(steps)));
}

}  // namespace teroa::app
