/*
 * Decides which part of a widget window takes the pointer and sends that region to the window when
 * it has changed. The decision itself is a pure function of its arguments. The sending side keeps
 * the last region per label in the shared pointer states, reads and updates it under their lock,
 * and calls the window after releasing it.
 */
#include "windows/widget_input_region.h"

#include "windows/widget_state.h"

namespace teroa::windows {
platform::InputRegion widget_input_region(std::string_view label, bool click_through,
                                          const WidgetPointerState* entry, PointerClock::time_point now) {
    platform::InputRegion region;
    // Tested first, so the user's click-through wins even during a drag.
    if (click_through) return region;
    if (entry != nullptr && is_widget_pointer_state_recent(*entry, now)) {
        region.whole = true;
        return region;
    }
    if (entry == nullptr || entry->rects.empty()) {
        const std::optional<std::string> type = bubble_type_from_label(label);
        // A label that yields no bubble type counts as an ordinary window and takes the pointer
        // everywhere.
        region.whole = !(type && (*type == "bar" || *type == "menu"));
        return region;
    }
    // The origin moves out by one margin and the size grows by two, so all four sides gain the
    // same.
    for (const WidgetInteractiveRect& r : entry->rects)
        region.rects.push_back(platform::LogicalRect{r.x - widget_rect_margin, r.y - widget_rect_margin,
                                                     r.width + 2 * widget_rect_margin,
                                                     r.height + 2 * widget_rect_margin});
    return region;
}

Status apply_widget_input_region(platform::Window& window, std::string_view label, bool click_through,
                                 PointerClock::time_point now) {
    platform::InputRegion region;
    {
        Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
        // Without the lock there is neither a report nor a last region to compare with, so the
        // region for an unreported window is sent unconditionally.
        if (!held.ok()) return window.set_input_region(widget_input_region(label, click_through, nullptr, now));
        auto found = (*held)->entries.find(label);
        if (found == (*held)->entries.end())
            found = (*held)->entries.emplace(std::string(label), WidgetPointerState{}).first;
        region = widget_input_region(label, click_through, &found->second, now);
        if (found->second.applied_region == region) return ok_status();
        found->second.applied_region = region;
    }
    Status sent = window.set_input_region(region);
    // The region was recorded before sending; dropping it makes the next call send again instead
    // of taking the failed one as applied.
    if (!sent.ok()) forget_widget_input_region(label);
    return sent;
}

void forget_widget_input_region(std::string_view label) {
    Result<SharedWidgetPointerStates::Lock> held = widget_pointer_states().lock();
    if (!held.ok()) return;
    auto found = (*held)->entries.find(label);
    if (found != (*held)->entries.end()) found->second.applied_region.reset();
}

}  // namespace teroa::windows
