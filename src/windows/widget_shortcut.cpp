/*
 * Passes presses of the global shortcut on to the widget toggle.
 */
#include "windows/widget_shortcut.h"

#include <cstdio>

#include "windows/widget_close.h"

namespace teroa::windows {

void handle_widget_shortcut(platform::App& app, const std::string&, platform::ShortcutState state) {
    // Acting on the release as well would toggle twice per keystroke and undo the press.
    if (state != platform::ShortcutState::pressed) return;
    Status toggled = toggle_active_widget(app);
    if (!toggled.ok())
        std::fprintf(stderr, "failed to toggle widget from global shortcut: %s\n", toggled.error().c_str());
}

}  // namespace teroa::windows
