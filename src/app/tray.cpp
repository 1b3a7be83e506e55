/*
 * Builds the tray icon, keeps its handle in the shared tray state and answers its events. Choosing
 * the show item and left-clicking the icon both reveal the main window, and the quit item asks the
 * app to exit. The event handlers return nothing, so a window that cannot be shown is only logged.
 */
#include "app/tray.h"

#include <cstdio>

#include "windows/main_window.h"

namespace teroa::app {

Status create_tray_icon(platform::App& app, AppTrayState& state) {
    platform::TraySpec spec;
    spec.id = tray_id;
    spec.tooltip = "Teroa";
    spec.icon = app.default_window_icon();
    // These ids are what handle_tray_menu_event compares, so a new item needs a branch there too;
    // an unknown id does nothing.
    spec.menu = {platform::TrayMenuItem{tray_show_item, "열기", true, std::nullopt},
                 platform::TrayMenuItem{tray_quit_item, "종료", true, std::nullopt}};
    // Keeps the left click free for handle_tray_icon_event, which shows the window instead of the
    // menu.
    spec.menu_on_left_click = false;
    // Both handlers hold the app by reference, so it has to outlive the icon.
    spec.on_menu_event = [&app](const std::string& item_id) { handle_tray_menu_event(app, item_id); };
    spec.on_icon_event = [&app](const platform::TrayIconEvent& event) { handle_tray_icon_event(app, event); };
    TEROA_TRY(std::shared_ptr<platform::TrayIcon> icon, app.create_tray(std::move(spec)));
    // The lock is taken only once the icon exists, so a failed creation leaves the state
    // unchanged.
    TEROA_TRY(auto locked, state.lock());
    *locked = std::move(icon);
    return ok_status();
}

bool tray_icon_shown(platform::App& app) {
    auto state = app.states().get<AppTrayState>();
    if (!state) return false;
    Result<AppTrayState::Lock> locked = state->lock();
    if (!locked.ok()) return false;
    // A reference into the guarded value, so the lock must stay held until shown() has answered.
    const std::shared_ptr<platform::TrayIcon>& icon = **locked;
    return icon != nullptr && icon->shown();
}

void handle_tray_menu_event(platform::App& app, const std::string& item_id) {
    if (item_id == tray_show_item) {
        Status shown = windows::reveal_main_window(app);
        if (!shown.ok())
            std::fprintf(stderr, "failed to show main window from tray menu: %s\n", shown.error().c_str());
    } else if (item_id == tray_quit_item) {
        // The exit events that follow save the layout and close the widget windows.
        app.exit(0);
    }
}

void handle_tray_icon_event(platform::App& app, const platform::TrayIconEvent& event) {
    using Event = platform::TrayIconEvent;
    // Only the release of the left button counts. One left click with a down and an up event thus
    // reveals the window once, and a right click never does.
    if (event.kind != Event::Kind::click || event.button != Event::Button::left ||
        event.state != Event::ButtonState::up)
        return;
    Status shown = windows::reveal_main_window(app);
    if (!shown.ok())
        std::fprintf(stderr, "failed to show main window from tray click: %s\n", shown.error().c_str());
}

}  // namespace teroa::app
