#pragma once

#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_preference.h"
#include "windows/monitors.h"

// The onboarding overlay: one borderless, transparent window on top of the desktop, centred on the
// preferred monitor. It is not a widget window and is never saved.
namespace teroa::windows {

inline constexpr const char* onboarding_overlay_page = "/desktop-widget/onboarding/";
inline constexpr const char* onboarding_overlay_title = "Teroa onboarding";

// Logical pixels: the monitor's size within 360..760 x 520..720, centred, never left of or above
// the monitor's origin.
struct OverlayPlacement {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const OverlayPlacement&, const OverlayPlacement&) = default;
};
OverlayPlacement onboarding_overlay_placement(const LogicalFrame& monitor);

// Brings an open overlay forward untouched, else makes it on the preferred monitor.
Status open_onboarding_overlay(platform::App& app, SharedMonitorPreferenceStore& monitors);
// Sends the overlay a close request; nothing when there is none.
Status close_onboarding_overlay(platform::App& app);

}  // namespace teroa::windows
