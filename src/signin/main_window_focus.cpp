/*
 * Looks up the main window by its label and raises it; each step runs even when an earlier one
 * fails.
 */
#include "signin/main_window_focus.h"

#include <memory>

namespace teroa::signin {

void focus_main_window(platform::App& app) {
    const std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    if (!window) return;
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
}

}  // namespace teroa::signin
