/*
 * Tears down widget windows along with the records kept under their labels, either one window or
 * each matching label the app lists.
 */
#include "windows/widget_surfaces.h"

#include <memory>
#include <string>

#include "windows/widget_state.h"
#include "windows/widget_windows.h"

namespace teroa::windows {

Status destroy_widget_window(platform::Window& window, std::string_view label) {
    forget_widget_window_ready(label);
    forget_applied_window_flags(label);
    return window.destroy();
}

std::size_t close_all_widget_surfaces(platform::App& app) {
    std::size_t closed = 0;
    for (const std::string& label : app.window_labels()) {
        const bool widget = label.starts_with(widget_label_prefix);
        // The overlay's label must match in full, a widget's only by prefix; other windows stay
        // open.
        if (!widget && label != onboarding_overlay_label) continue;
        std::shared_ptr<platform::Window> window = app.get_window(label);
        if (!window) continue;
        (void)destroy_widget_window(*window, label);
        ++closed;
    }
    return closed;
}

}  // namespace teroa::windows
