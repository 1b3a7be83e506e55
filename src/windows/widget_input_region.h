#pragma once

#include <optional>
#include <string_view>

#include "core/result.h"
#include "platform/window.h"
#include "windows/pointer_poller.h"

// Where a widget window takes the pointer on a desktop that shapes window input: exactly on what
// its page reported as interactive, so that a click anywhere else reaches the window below at once
// instead of after the next pass-through decision.
namespace teroa::windows {

// Nowhere while the user's click-through is on; the whole window while a drag or the pointer's
// grace lasts; else the union of the reported rectangles, each enlarged by the margin the
// pass-through decision gives it. Before any report (or `entry` none) the bar and the menu take the
// pointer nowhere and every other window everywhere, as the decision has it.
platform::InputRegion widget_input_region(std::string_view label, bool click_through,
                                          const WidgetPointerState* entry, PointerClock::time_point now);

// Sends the label's region to the window when it differs from the one sent last.
Status apply_widget_input_region(platform::Window& window, std::string_view label, bool click_through,
                                 PointerClock::time_point now = PointerClock::now());

// A new window of the label has no region yet: the next application sends it.
void forget_widget_input_region(std::string_view label);

}  // namespace teroa::windows
