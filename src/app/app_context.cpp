/*
 * Fills in the application's fixed identity and its single startup window; no default window icon
 * is set here, so that field stays empty.
 */
#include "app/app_context.h"

namespace teroa::app {

platform::WindowSpec main_window_spec() {
    platform::WindowSpec spec;
    spec.label = "main";
    spec.url = "/app/";
    spec.title = "Teroa";
    spec.width = 1280;
    spec.height = 820;
    return spec;
}

AppContext build_app_context() {
    AppContext context;
    context.product_name = "Teroa";
    context.version = "0.1.0";
    context.identifier = "app.teroa.desktop";
    context.startup_windows = {main_window_spec()};
    return context;
}

}  // namespace teroa::app
