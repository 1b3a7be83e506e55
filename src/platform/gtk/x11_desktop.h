#pragma once

#include <vector>

#include "core/result.h"
#include "platform/geometry.h"

typedef struct _XDisplay Display;

// What X11 itself says about the desktop: RandR monitors, the window manager's work area and the
// pointer. Every value is in physical pixels. Loop thread only (the display connection is GDK's).
namespace teroa::platform::gtk {

struct X11Monitor {
    Monitor monitor;
    bool primary = false;
};

// In RandR's order. `scale` is GDK's scale factor for the screen.
Result<std::vector<X11Monitor>> list_x11_monitors(Display* display, double scale);
Result<PhysicalPosition> x11_pointer_position(Display* display);

}  // namespace teroa::platform::gtk
