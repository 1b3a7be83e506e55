#include "app/assembly.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/authenticated_surfaces.h"
#include "app/dispatch.h"
#include "app/run_events.h"
#include "app/shared_state.h"
#include "files/managed_folder_watchers.h"
#include "windows/monitor_preference.h"
#include "windows/widget_shortcut.h"
#include "windows/widget_state.h"

namespace teroa::app {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;
constexpr int context_failure_exit_code = 101;

void* run_work(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

}  // namespace

void register_shared_state(platform::App& app) {
    app.states().manage(windows::make_shared_monitor_preference_store());
    app.states().manage(windows::make_shared_widget_store(windows::create_default_widget_store()));
    app.states().manage(make_authenticated_surfaces_flag());
    app.states().manage(make_tray_state());
    app.states().manage(files::make_managed_folder_watchers());
}

platform::AppHooks application_hooks(const AppContext& context, SetupSteps steps) {
    platform::AppHooks hooks;
    hooks.startup_windows = context.startup_windows;
    hooks.setup = [steps = std::move(steps)](platform::App& app) { return setup_application(app, steps); };
    hooks.command_handler = handle_command;
    hooks.run_event_handler = handle_run_event;
    return hooks;
}

Status run_on_large_stack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_stack_size);
    pthread_t thread;
    const int created =
        pthread_create(&thread, &attributes, run_work, const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attributes);
    if (created != 0)
        return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
    pthread_join(thread, nullptr);
    return ok_status();
}

int run_application(const AppFactory& make_app, SetupSteps steps) {
    AppContext context;
    bool built = false;
    Status thread = run_on_large_stack([&] {
        context = build_app_context();
        built = true;
    });
    if (!thread.ok()) {
        std::fprintf(stderr, "%s\n", thread.error().c_str());
        return context_failure_exit_code;
    }
    if (!built) {
        std::fprintf(stderr, "the generated application context failed during its creation\n");
        return context_failure_exit_code;
    }
    std::unique_ptr<platform::App> app = make_app(context);
    if (!app) {
        std::fprintf(stderr,
                     "failed to build Teroa Tauri application: the platform backend could not start\n");
        return context_failure_exit_code;
    }
    // Facilities in their order: dialogs and notifications come with the backend; the global
    // shortcut gets the widget's handler and no shortcut; the opener is the backend's.
    platform::App& running = *app;
    running.shortcuts().set_handler(
        [&running](const std::string& accelerator, platform::ShortcutState state) {
            windows::handle_widget_shortcut(running, accelerator, state);
        });
    register_shared_state(running);
    return running.run(application_hooks(context, std::move(steps)));
}

}  // namespace teroa::app
