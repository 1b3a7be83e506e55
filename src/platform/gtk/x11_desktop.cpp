/*
 * Asks the X server for the monitors and the pointer position over a connection that the caller
 * opened and keeps. Listing monitors reads the root window's work area once, then trims each
 * monitor to the part of that rectangle lying on it. Nothing is remembered between calls.
 */
#include "platform/gtk/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <optional>
#include <string>

// Xlib defines Status as a macro; ours is a type.
#undef Status

namespace teroa::platform::gtk {
namespace {

// The work area of the current desktop as the window manager publishes it; none without one.
std::optional<Rect> desktop_work_area(Display* display) {
    ::Window root = DefaultRootWindow(display);
    // Gives an empty list for a property that is unset, of another type or not in 32-bit items, so
    // callers need no separate error check. True keeps XInternAtom from creating a name no client
    // has used. The limit of 1024 counts 32-bit items, room for 256 desktops of four values.
    auto read_cardinals = [&](const char* name) {
        std::vector<long> values;
        Atom atom = XInternAtom(display, name, True);
        if (atom == None) return values;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, atom, 0, 1024, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr && format == 32) {
            // Xlib hands over format 32 data as an array of long even where long has 64 bits, so
            // stepping through it as 32-bit integers would read wrong values.
            auto* longs = reinterpret_cast<long*>(data);
            values.assign(longs, longs + count);
        }
        if (data != nullptr) XFree(data);
        return values;
    };
    std::vector<long> areas = read_cardinals("_NET_WORKAREA");
    if (areas.size() < 4) return std::nullopt;
    std::vector<long> current = read_cardinals("_NET_CURRENT_DESKTOP");
    std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current[0]);
    if ((desktop + 1) * 4 > areas.size()) desktop = 0;
    // Each desktop takes four values in a row: x, y, width and height. Desktop 1 of two starts at
    // index 4.
    const long* area = &areas[desktop * 4];
    return Rect{{static_cast<std::int32_t>(area[0]), static_cast<std::int32_t>(area[1])},
                {static_cast<std::uint32_t>(std::max(0L, area[2])),
                 static_cast<std::uint32_t>(std::max(0L, area[3]))}};
}

Rect intersect_or_self(const Rect& monitor, const std::optional<Rect>& area) {
    if (!area) return monitor;
    // The edges are computed as long because a negative position plus an unsigned width would
    // wrap. A 1920x1080 monitor at 0,0 with an area of 1920x1053 at 0,27 gives top 27 and bottom
    // 1080, so 1920x1053 remains.
    long left = std::max<long>(monitor.position.x, area->position.x);
    long top = std::max<long>(monitor.position.y, area->position.y);
    long right = std::min<long>(monitor.position.x + static_cast<long>(monitor.size.width),
                                area->position.x + static_cast<long>(area->size.width));
    long bottom = std::min<long>(monitor.position.y + static_cast<long>(monitor.size.height),
                                 area->position.y + static_cast<long>(area->size.height));
    // No overlap means the area says nothing about this monitor, which then counts as wholly
    // usable. With an area ending at x 1920, a monitor starting there has left and right both 1920
    // and comes back whole.
    if (right <= left || bottom <= top) return monitor;
    return Rect{{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top)},
                {static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)}};
}

}  // namespace

Result<std::vector<X11Monitor>> list_x11_monitors(Display* display, double scale) {
    if (display == nullptr) return fail("no X display");
    int count = 0;
    XRRMonitorInfo* infos = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    // XRRGetMonitors reports failure with a negative count. A null list with a count of zero
    // passes and gives an empty result.
    if (infos == nullptr && count < 0) return fail("failed to list monitors: RandR is not available");
    std::optional<Rect> work_area = desktop_work_area(display);
    std::vector<X11Monitor> monitors;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& info = infos[i];
        X11Monitor entry;
        if (info.name != None) {
            char* name = XGetAtomName(display, info.name);
            if (name != nullptr) {
                entry.monitor.name = std::string(name);
                XFree(name);
            }
        }
        entry.monitor.position = {info.x, info.y};
        entry.monitor.size = {static_cast<std::uint32_t>(info.width),
                              static_cast<std::uint32_t>(info.height)};
        entry.monitor.scale_factor = scale;
        entry.monitor.work_area =
            intersect_or_self(Rect{entry.monitor.position, entry.monitor.size}, work_area);
        entry.primary = info.primary != 0;
        monitors.push_back(std::move(entry));
    }
    if (infos != nullptr) XRRFreeMonitors(infos);
    return monitors;
}

Result<PhysicalPosition> x11_pointer_position(Display* display) {
    if (display == nullptr) return fail("no X display");
    ::Window root_return = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // XQueryPointer returns False when the pointer is on another screen than this root window, and
    // the coordinates then give no usable position.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root_return, &child, &root_x, &root_y, &x, &y,
                       &mask))
        return fail("failed to read the cursor position: the pointer is on another screen");
    return PhysicalPosition{root_x, root_y};
}

}  // namespace teroa::platform::gtk
