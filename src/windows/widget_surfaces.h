#pragma once

#include <cstddef>
#include <string>

#include "platform/app.h"

namespace teroa::windows {

inline constexpr const char* onboarding_overlay_label = "onboarding-overlay";

// Destroys every widget window and the onboarding overlay; single failures are ignored.
// Returns how many windows went.
std::size_t close_all_widget_surfaces(platform::App& app);

}  // namespace teroa::windows
