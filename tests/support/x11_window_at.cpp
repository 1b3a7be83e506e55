/*
 * Answers tests' questions about what the X server holds: the title under a point, the items of a
 * property, the pointer's position. title_of_window_at and pointer_is_at open a connection of
 * their own and close it before returning, giving an empty title or false when none opens;
 * window_property_items works on the caller's connection. XErrorsIgnored swaps Xlib's process-wide
 * error handler, so that a window vanishing midway does not end the process.
 */
#include "support/x11_window_at.h"

#include <X11/Xlib.h>

namespace teroa::testing {

namespace {

// One slot for the process, so guards must not overlap: a second one would save ignore_error here.
XErrorHandler handler_before_ignoring = nullptr;

int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

XErrorsIgnored::XErrorsIgnored(Display* display) : display_(display) {
    XSync(display_, False);
    handler_before_ignoring = XSetErrorHandler(ignore_error);
}

XErrorsIgnored::~XErrorsIgnored() {
    XSync(display_, False);
    XSetErrorHandler(handler_before_ignoring);
}

std::string title_of_window_at(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return "";
    std::string title;
    {
        // The inner scope ends this guard before XCloseDisplay, because its destructor still syncs
        // the connection.
        const XErrorsIgnored ignored(display);
        const ::Window root = DefaultRootWindow(display);
        ::Window current = root;
        for (;;) {
            int local_x = 0, local_y = 0;
            ::Window child = 0;
            // Steps from `current` to its child under the point, so an unnamed frame is passed
            // through to the named window inside it. Child 0 means nothing lies deeper, and the
            // title stays empty.
            if (!XTranslateCoordinates(display, root, current, x, y, &local_x, &local_y, &child) ||
                child == 0)
                break;
            char* name = nullptr;
            if (XFetchName(display, child, &name) && name != nullptr) {
                title = name;
                XFree(name);
                break;
            }
            current = child;
        }
    }
    XCloseDisplay(display);
    return title;
}

std::vector<unsigned long> window_property_items(Display* display, unsigned long window, const char* name,
                                                 unsigned long type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // The length counts 32-bit units, so at most the first 1024 items are returned.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

bool pointer_is_at(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    ::Window root_back = 0, child = 0;
    int root_x = 0, root_y = 0, local_x = 0, local_y = 0;
    unsigned int buttons = 0;
    // XQueryPointer returns False when the pointer is on another screen than this root.
    const bool read = XQueryPointer(display, DefaultRootWindow(display), &root_back, &child, &root_x, &root_y,
                                    &local_x, &local_y, &buttons);
    XCloseDisplay(display);
    return read && root_x == x && root_y == y;
}

}  // namespace teroa::testing
