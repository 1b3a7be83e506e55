#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_preference.h"

// The main window's show, hide and placement steps used by the shell's tray and run events.
namespace teroa::windows {

inline constexpr const char* main_window_label = "main";

// Shows and focuses "main"; the route "settings" first sends its page to "/app/settings".
Status reveal_main_window(platform::App& app, const std::optional<std::string>& route = std::nullopt);
// Hides "main"; succeeds when there is none.
Status hide_main_window_to_tray(platform::App& app);
// Iconifies "main", which keeps it in the task bar; succeeds when there is none.
Status minimize_main_window(platform::App& app);
// Hides "main" for an automated run; a failure is one standard-error line.
void hide_main_window_for_smoke_run(platform::App& app);
// Unminimises, shows and centres "main" on the preferred monitor, then focuses it.
Status place_main_window_on_preferred_monitor(platform::App& app, SharedMonitorPreferenceStore& monitors);

}  // namespace teroa::windows
