#pragma once

#include <string>

#include "core/result.h"
#include "platform/app.h"
#include "windows/widget_state.h"

// The widget layout file "widget-window-layout.json" in the configuration directory.
namespace teroa::windows {

inline constexpr const char* widget_layout_file_name = "widget-window-layout.json";

// The file's text for a store: active bubble, the bar height 640.0 and every state in window-key
// order, indented.
std::string widget_layout_text(const WidgetWindowStore& store);

// Snapshots the shared store under its lock, releases it, then writes the file.
Status persist_widget_store(platform::App& app, SharedWidgetWindowStore& store);

// The stored layout, or the default store when there is no file. The full reading rules (bar
// height move, merging of repeated entries) come with the widget windows; this reads the file's
// records and normalises bubble types and modes.
Result<WidgetWindowStore> load_widget_window_layout(platform::App& app);

}  // namespace teroa::windows
