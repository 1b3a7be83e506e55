#include "windows/widget_surfaces.h"

#include "windows/widget_state.h"

namespace teroa::windows {

std::size_t close_all_widget_surfaces(platform::App& app) {
    std::size_t closed = 0;
    for (const std::string& label : app.window_labels()) {
        const bool widget = label.rfind(std::string(widget_label_prefix), 0) == 0;
        if (!widget && label != onboarding_overlay_label) continue;
        std::shared_ptr<platform::Window> window = app.get_window(label);
        if (window && window->destroy().ok()) ++closed;
    }
    return closed;
}

}  // namespace teroa::windows
