#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_preference.h"

// The main window "main" after the shell made it: showing and focusing it, routing it to a page
// of the app, centring it on the preferred monitor, hiding it, and the taskbar badge.
namespace teroa::windows {

inline constexpr const char* main_window_label = "main";

struct MainWindowShowInput {
    std::optional<std::string> route;  // "settings" opens the settings page; anything else only shows
    static constexpr std::string_view record_name = "MainWindowShowInput";
    static constexpr auto fields() { return std::tuple{record::field("route", &MainWindowShowInput::route)}; }
};

struct MainWindowRouteInput {
    std::string route;  // a path of the app's pages, with optional query and fragment
    static constexpr std::string_view record_name = "MainWindowRouteInput";
    static constexpr auto fields() {
        return std::tuple{record::field("route", &MainWindowRouteInput::route)};
    }
};

// Shows and focuses "main"; the route "settings" first sends its page to "/app/settings".
Status reveal_main_window(platform::App& app, const std::optional<std::string>& route = std::nullopt);
Status show_main_window(platform::App& app, const std::optional<MainWindowShowInput>& input);
// Hides "main"; succeeds when there is none.
Status hide_main_window_to_tray(platform::App& app);
// Iconifies "main", which keeps it in the task bar; succeeds when there is none.
Status minimize_main_window(platform::App& app);
// Hides "main" for an automated run; a failure is one standard-error line.
void hide_main_window_for_smoke_run(platform::App& app);
// Unminimises, shows and centres "main" on the preferred monitor, then focuses it.
Status place_main_window_on_preferred_monitor(platform::App& app, SharedMonitorPreferenceStore& monitors);

// The route the main window goes to, or the refusal: only paths under /app, never the chat (the
// chat has its own widget), and project rooms rewritten to their work or resources page.
Result<std::string> resolve_main_window_route(const std::string& route);
// Checks and rewrites the route, centres "main" on the preferred monitor and loads the route in
// it. Replies the final route.
Result<std::string> open_main_window_route(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                           const MainWindowRouteInput& input);

// The badge: a filled disc of 156 pixels in a 16 x 16 image, the same for every count.
platform::Icon app_badge_icon();
// Sets the badge on "main" (else the first window) for a count of 1 or more and clears it below;
// failures are dropped.
void set_app_badge_count(platform::App& app, std::int64_t count);

}  // namespace teroa::windows
