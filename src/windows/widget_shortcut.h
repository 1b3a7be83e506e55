#pragma once

#include <string>

#include "platform/app.h"

namespace teroa::windows {

// The one handler of the global shortcut. A release does nothing; a press toggles the widget
// window of the active bubble while authenticated surfaces are on. Errors are one standard-error
// line, "failed to toggle widget from global shortcut: {}".
void handle_widget_shortcut(platform::App& app, const std::string& accelerator,
                            platform::ShortcutState state);

}  // namespace teroa::windows
