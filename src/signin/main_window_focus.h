#pragma once

#include <string_view>

#include "platform/app.h"

// Bringing the main window forward once a sign-in went through.
namespace teroa::signin {

inline constexpr std::string_view main_window_label = "main";

// Leaves the minimised state, shows and focuses the window "main"; nothing when there is none.
// A failing step is skipped and not reported: the sign-in itself has succeeded.
void focus_main_window(platform::App& app);

}  // namespace teroa::signin
