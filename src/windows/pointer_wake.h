#pragma once

#include <cstdint>
#include <optional>

#include "platform/app.h"
#include "windows/pointer_poller.h"

// What the widget windows' pointer pollers wait for: a change of anything their decision reads, or
// a moment. One process-wide count of changes: every change wakes every poller, and each looks at
// its own window only; between changes they sleep.
namespace teroa::windows {

// Counts a change and wakes every waiting poller.
void wake_widget_pointer_pollers();

// The changes counted so far.
std::uint64_t widget_pointer_changes();

// Returns once the count differs from `seen`, or once `until` has come (none: only a change).
void wait_for_widget_pointer_change(std::uint64_t seen, std::optional<PointerClock::time_point> until);

// Has the application's platform wake the pollers whenever the pointer moves or a window or a
// monitor changes; once per application, later calls only answer. Answers whether the platform
// reports pointer moves: where it does not, a poller must look again every poll period.
bool watch_widget_pointer_inputs(platform::App& app);

// Wakes the pollers when it goes out of scope: for a change made over several steps that may leave
// early, such as a state application.
struct WidgetPointerChange {
    WidgetPointerChange() = default;
    WidgetPointerChange(const WidgetPointerChange&) = delete;
    WidgetPointerChange& operator=(const WidgetPointerChange&) = delete;
    ~WidgetPointerChange() { wake_widget_pointer_pollers(); }
};

}  // namespace teroa::windows
