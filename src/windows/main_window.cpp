#include "windows/main_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "windows/monitors.h"

namespace teroa::windows {

namespace {

// A fixed script of our own; no page data goes into it.
constexpr const char* navigate_to_settings_script = "window.location.assign('/app/settings');";

std::int32_t centred(std::int32_t origin, std::uint32_t monitor_extent, std::uint32_t window_extent) {
    const std::int64_t gap =
        static_cast<std::int32_t>(monitor_extent) - static_cast<std::int32_t>(window_extent);
    return static_cast<std::int32_t>(origin + std::max<std::int64_t>(gap, 0) / 2);
}

}  // namespace

Status reveal_main_window(platform::App& app, const std::optional<std::string>& route) {
    std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    if (!window) return fail("main window not found");
    if (route && *route == "settings") TEROA_CHECK(window->eval(navigate_to_settings_script));
    (void)window->unminimize();  // may fail on a window that was never minimised
    TEROA_CHECK(window->show());
    TEROA_CHECK(window->set_focus());
    return ok_status();
}

Status hide_main_window_to_tray(platform::App& app) {
    std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    if (!window) return ok_status();
    return window->hide();
}

Status minimize_main_window(platform::App& app) {
    std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    if (!window) return ok_status();
    return window->minimize();
}

void hide_main_window_for_smoke_run(platform::App& app) {
    std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    if (!window) return;
    Status hidden = window->hide();
    if (!hidden.ok())
        std::fprintf(stderr, "failed to hide main window for local auto-sync smoke: %s\n",
                     hidden.error().c_str());
}

Status place_main_window_on_preferred_monitor(platform::App& app, SharedMonitorPreferenceStore& monitors) {
    std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    if (!window) return ok_status();
    (void)window->unminimize();
    (void)window->show();
    TEROA_TRY(std::string preferred, read_preferred_monitor_id(monitors));
    TEROA_TRY(std::optional<platform::Monitor> monitor, pick_preferred_monitor(app, preferred));
    if (!monitor) {
        (void)window->set_focus();
        return ok_status();
    }
    Result<platform::PhysicalSize> read_size = window->outer_size();
    const platform::PhysicalSize size = read_size.ok() ? *read_size : platform::PhysicalSize{1280, 820};
    const platform::PhysicalPosition target{centred(monitor->position.x, monitor->size.width, size.width),
                                            centred(monitor->position.y, monitor->size.height, size.height)};
    TEROA_CHECK(window->set_position(target));
    (void)window->set_focus();
    return ok_status();
}

}  // namespace teroa::windows
