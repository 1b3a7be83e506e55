#pragma once

#include <string>

#include "platform/app.h"

namespace teroa::windows {

// The one handler of the global shortcut, whichever accelerator fired. A release does nothing; a
// press toggles the active bubble's widget (showing it needs authenticated surfaces). A failure is
// one standard-error line, "failed to toggle widget from global shortcut: {}".
void handle_widget_shortcut(platform::App& app, const std::string& accelerator,
                            platform::ShortcutState state);

}  // namespace teroa::windows
