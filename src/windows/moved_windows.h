#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/app.h"

// A widget window the user moved keeps its new place: the monitor under its centre and its
// offset there go into its state and the layout file.
namespace teroa::windows {

// The listener every widget window gets: a move marks the window dragged and records its place.
void handle_window_event(platform::App& app, const std::string& label, const platform::WindowEvent& event);

// The window's new outer position in physical pixels; labels of other windows are left alone.
Status persist_moved_widget_position(platform::App& app, std::string_view label, platform::PhysicalPosition at);

}  // namespace teroa::windows
