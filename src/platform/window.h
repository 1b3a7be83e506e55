#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/geometry.h"

namespace teroa::platform {

// How a window is made. The url is a path of the embedded pages ("/app/"), served at the shell's
// own origin by the backend.
struct WindowSpec {
    std::string label;
    std::string url;
    std::string title;
    double width = 800;                       // logical
    double height = 600;                      // logical
    std::optional<LogicalPosition> position;  // none: the backend's default placement
    std::optional<LogicalSize> min_size;
    std::optional<LogicalSize> max_size;
    bool resizable = true;
    bool visible = true;
    bool focus = true;
    bool transparent = false;
    bool decorations = true;
    bool shadow = true;
    bool skip_taskbar = false;
    bool always_on_top = false;
    // Alt+Left/Right and the mouse's back and forward buttons move through the page's history.
    bool history_navigation = false;
};

// What happens to one window. A close request can be prevented by a listener or by the run-event
// handler; otherwise the backend destroys the window.
struct WindowEvent {
    enum class Kind { close_requested, destroyed, moved, resized, focused, unfocused, scale_factor_changed };
    Kind kind = Kind::close_requested;
    PhysicalPosition position;  // moved
    PhysicalSize size;          // resized
    double scale_factor = 1.0;  // scale_factor_changed
};

using WindowEventListener = std::function<void(const WindowEvent&, bool& prevent_close)>;

// Everything a pointer test of one window reads, taken in one visit to the event loop: the
// desktop cursor, the window's outer frame, its scale and the monitor holding it, and the
// monitors. Each part holds what its own query would answer, failure included.
struct PointerGeometry {
    Result<PhysicalPosition> cursor = Failure{};
    Result<PhysicalPosition> outer_position = Failure{};
    Result<PhysicalSize> outer_size = Failure{};
    Result<double> scale_factor = Failure{};
    Result<std::optional<Monitor>> current_monitor = Failure{};
    Result<std::vector<Monitor>> monitors = Failure{};
    Result<std::optional<Monitor>> primary_monitor = Failure{};
};

// One native window with its web view. Every operation may fail with the window layer's text;
// queries from a worker thread wait for the event loop, changes are queued to it.
class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    virtual Status show() = 0;
    virtual Status hide() = 0;
    virtual Status set_focus() = 0;
    virtual Status minimize() = 0;
    virtual Status unminimize() = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<bool> is_minimized() = 0;
    // Removes the window at once, without a close request.
    virtual Status destroy() = 0;
    // Sends a close request, as the window's close button does.
    virtual Status close() = 0;

    virtual Result<PhysicalPosition> outer_position() = 0;
    virtual Result<PhysicalSize> outer_size() = 0;
    virtual Result<PhysicalSize> inner_size() = 0;
    virtual Status set_position(Position position) = 0;
    virtual Status set_size(Size size) = 0;
    virtual Status set_min_size(std::optional<Size> size) = 0;
    virtual Status set_max_size(std::optional<Size> size) = 0;
    virtual Result<double> scale_factor() = 0;
    virtual Result<std::optional<Monitor>> current_monitor() = 0;
    // The window's geometry with the cursor and the monitors at once, for a caller that polls.
    // A window that no longer exists fails as a whole.
    virtual Result<PointerGeometry> pointer_geometry() = 0;

    virtual Status set_always_on_top(bool on) = 0;
    virtual Status set_ignore_cursor_events(bool ignore) = 0;
    // Where a desktop that shapes a window's input (X11) lets the window take the pointer; while a
    // region is set it decides alone, and none gives the decision back to set_ignore_cursor_events.
    // Elsewhere the region is kept and has no effect.
    virtual Status set_input_region(std::optional<InputRegion> region) = 0;
    virtual Status set_shadow(bool on) = 0;
    // The colour behind the page, of the window and of its web view; none restores the default.
    virtual Status set_background_color(std::optional<Rgba> color) = 0;
    // The taskbar overlay icon; none clears it.
    virtual Status set_overlay_icon(std::optional<Icon> icon) = 0;

    // Runs a script of the program's own in the page; page data never goes into script text.
    virtual Status eval(std::string_view script) = 0;
    // Loads a path of the shell's own pages ("/app/settings") in the window.
    virtual Status navigate(std::string_view path) = 0;

    // Listeners run on the event loop before the run-event handler sees the event.
    virtual void on_window_event(WindowEventListener listener) = 0;
};

}  // namespace teroa::platform
