#pragma once

#include <string>

#include "app/shared_state.h"
#include "core/result.h"
#include "platform/app.h"

namespace teroa::app {

inline constexpr const char* tray_id = "teroa-main-tray";
inline constexpr const char* tray_show_item = "teroa-main-show";
inline constexpr const char* tray_quit_item = "teroa-main-quit";

// Builds the menu and the icon with both handlers and keeps the handle in `state`.
Status create_tray_icon(platform::App& app, AppTrayState& state);
// Whether the desktop shows the icon now; false without one or when its state cannot be read.
bool tray_icon_shown(platform::App& app);
void handle_tray_menu_event(platform::App& app, const std::string& item_id);
void handle_tray_icon_event(platform::App& app, const platform::TrayIconEvent& event);

}  // namespace teroa::app
