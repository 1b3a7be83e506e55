#pragma once

#include <optional>
#include <string>

#include "platform/window.h"

namespace teroa::platform {

// Events of the event loop's life, delivered to the one run-event handler on the loop thread.
struct RunEvent {
    enum class Kind { ready, window_event, exit_requested, exit };
    Kind kind = Kind::ready;
    std::string window_label;      // window_event
    WindowEvent window;            // window_event
    std::optional<int> exit_code;  // exit_requested, exit
    // For a close request: keeps the window. For an exit request: keeps the loop running.
    bool prevented = false;
};

// Where an emitted event goes: one label, or every window.
struct EventTarget {
    std::optional<std::string> label;
    static EventTarget all() { return {}; }
    static EventTarget window(std::string label) { return {std::move(label)}; }
};

}  // namespace teroa::platform
