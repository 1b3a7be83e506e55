#include "windows/widget_shortcut.h"

#include <cstdio>

#include "windows/authenticated_surfaces.h"

namespace teroa::windows {

void handle_widget_shortcut(platform::App& app, const std::string&, platform::ShortcutState state) {
    if (state != platform::ShortcutState::pressed) return;
    auto flag = app.states().get<AuthenticatedSurfacesFlag>();
    Result<bool> enabled = flag ? get_authenticated_surfaces_enabled(*flag)
                                : Result<bool>(fail(authenticated_surfaces_lock_failed));
    if (!enabled.ok()) {
        std::fprintf(stderr, "failed to toggle widget from global shortcut: %s\n", enabled.error().c_str());
        return;
    }
    if (!*enabled) {
        std::fprintf(stderr, "failed to toggle widget from global shortcut: %s\n",
                     "authenticated Tauri surfaces are not enabled");
        return;
    }
    // The toggle of the active bubble's window comes with the widget windows.
}

}  // namespace teroa::windows
