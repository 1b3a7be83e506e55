#pragma once

#include <string>

#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_preference.h"
#include "windows/widget_state.h"

namespace teroa::app {

// Places the main window on Ready, turns its close button into hiding it (iconifying it while no
// tray icon is shown), and saves the widget layout and closes the widget windows on the way out.
void handle_run_event(platform::App& app, platform::RunEvent& event);

// Both test variables hold their exact values.
bool is_local_auto_sync_smoke_run();

// Saves the layout first; when that fails the error is the reply and the program runs on.
Status quit_app(platform::App& app, windows::SharedWidgetWindowStore& store);

// Only http and https, checked after trimming; the trimmed text goes to the opener as sent.
Status open_external_url(platform::App& app, const std::string& url);

}  // namespace teroa::app
