#pragma once

#include <cstddef>
#include <string_view>

#include "core/result.h"
#include "platform/app.h"

namespace teroa::windows {

inline constexpr const char* onboarding_overlay_label = "onboarding-overlay";

// Forgets the label's readiness and applied flags first, so that a window made later under the
// same label starts unready and with nothing applied, then destroys the window.
Status destroy_widget_window(platform::Window& window, std::string_view label);

// Destroys every widget window and the onboarding overlay. A failed destroy is ignored and still
// counted. Returns how many windows it acted on.
std::size_t close_all_widget_surfaces(platform::App& app);

}  // namespace teroa::windows
