/*
 * Keeps at most one overlay, found by its label: opening it again brings the existing window
 * forward, and only when there is none is a new one sized and created. The place is worked out
 * once, at creation, from the preferred monitor's logical frame, so an overlay already open
 * doesn't follow a later change of monitor.
 */
#include "windows/onboarding_overlay.h"

#include <algorithm>

#include "windows/widget_surfaces.h"

namespace teroa::windows {

OverlayPlacement onboarding_overlay_placement(const LogicalFrame& monitor) {
    // The upper bound first, then the lower: a small monitor still gets the least usable overlay.
    const double width = std::max(std::min(monitor.width, 760.0), 360.0);
    const double height = std::max(std::min(monitor.height, 720.0), 520.0);
    // A 1440 x 900 monitor at the origin gives 760 x 720 at (340, 90). On one 300 wide the overlay
    // is 360, and the margin of -30 becomes 0, so it runs over the right edge instead of the left.
    return {monitor.x + std::max((monitor.width - width) * 0.5, 0.0),
            monitor.y + std::max((monitor.height - height) * 0.5, 0.0), width, height};
}

Status open_onboarding_overlay(platform::App& app, SharedMonitorPreferenceStore& monitors) {
    // Only the focus result is reported; a failed unminimise or show doesn't stop the steps after
    // it.
    if (std::shared_ptr<platform::Window> open = app.get_window(onboarding_overlay_label)) {
        (void)open->unminimize();
        (void)open->show();
        return open->set_focus();
    }
    TEROA_TRY(std::string preferred, read_preferred_monitor_id(monitors));
    TEROA_TRY(std::optional<platform::Monitor> monitor, pick_preferred_monitor(app, preferred));
    // With no monitor at all, the frame is the 1440 x 900 fallback, so the overlay is still
    // created.
    const OverlayPlacement place = onboarding_overlay_placement(monitor_logical_frame(monitor));

    platform::WindowSpec spec;
    spec.label = onboarding_overlay_label;
    spec.url = onboarding_overlay_page;
    spec.title = onboarding_overlay_title;
    spec.width = place.width;
    spec.height = place.height;
    // Equal minimum and maximum pin the size, in addition to resizable = false.
    spec.min_size = platform::LogicalSize{place.width, place.height};
    spec.max_size = platform::LogicalSize{place.width, place.height};
    spec.position = platform::LogicalPosition{place.x, place.y};
    spec.resizable = false;
    spec.visible = true;
    spec.focus = true;
    // Transparent windows and their web views start with a clear background.
    spec.transparent = true;
    spec.decorations = false;
    spec.shadow = false;
    spec.skip_taskbar = true;
    spec.always_on_top = true;
    TEROA_TRY(std::shared_ptr<platform::Window> window, app.create_window(spec));
    // The overlay has to receive mouse input itself instead of letting it through to the windows
    // beneath.
    return window->set_ignore_cursor_events(false);
}

Status close_onboarding_overlay(platform::App& app) {
    std::shared_ptr<platform::Window> window = app.get_window(onboarding_overlay_label);
    if (!window) return ok_status();
    return window->close();
}

}  // namespace teroa::windows
