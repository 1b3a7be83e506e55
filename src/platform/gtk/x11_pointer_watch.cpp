/*
 * Watches for pointer moves on a thread and an X connection of its own, and hands each new
 * position to a callback. Starting it selects the events and fills in the object before the thread
 * runs; the thread then empties the event queue, reads the position once for the whole batch and
 * sleeps until the connection or the stop descriptor wakes it. The destructor signals that
 * descriptor and waits for the thread before closing anything.
 */
#include "platform/gtk/x11_pointer_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/gtk/x11_desktop.h"

// Xlib defines Status as a macro; ours is a type.
#undef Status

namespace teroa::platform::gtk {

namespace {

Display* as_display(void* display) { return static_cast<Display*>(display); }

// Whether the event tells that the pointer moved.
bool is_move(Display* display, XEvent& event, int xi_opcode) {
    switch (event.type) {
        case MotionNotify:
        case EnterNotify:
        case LeaveNotify:
            return true;
        case GenericEvent: {
            if (event.xcookie.extension != xi_opcode) return false;
            const bool raw_motion = event.xcookie.evtype == XI_RawMotion;
            // The event type is known without the cookie's data, but data that has been fetched
            // must be freed by the client. Doing both here leaves none behind.
            if (XGetEventData(display, &event.xcookie)) XFreeEventData(display, &event.xcookie);
            return raw_motion;
        }
        default:
            return false;
    }
}

}  // namespace

Result<std::unique_ptr<X11PointerWatch>> X11PointerWatch::start(const std::string& display_name,
                                                                 PointerMoved moved) {
    Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (display == nullptr) return fail("failed to open the display " + display_name);
    int opcode = 0, first_event = 0, first_error = 0;
    // These go in as the version this client speaks and come back as the server's, so 2.1 is
    // turned down while 2.2 and 3.0 pass.
    int major = 2, minor = 2;
    // 2.2: raw events reach this client whether or not the device is grabbed.
    if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2)) {
        XCloseDisplay(display);
        return fail("the X server has no XInput 2.2");
    }
    const ::Window root = DefaultRootWindow(display);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, root, &mask, 1);
    XSelectInput(display, root, PointerMotionMask | EnterWindowMask | LeaveWindowMask);
    // Sends the selections and waits until the server has handled them. False keeps events that
    // have already arrived in the queue.
    XSync(display, False);

    const int stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd < 0) {
        XCloseDisplay(display);
        return fail("failed to make the pointer watch's wake-up");
    }
    // Every member that run() reads is set before the thread starts. The raw pointer stays valid
    // when the unique_ptr is moved, and the destructor joins the thread before the object goes
    // away.
    std::unique_ptr<X11PointerWatch> watch(new X11PointerWatch());
    watch->display_ = display;
    watch->xi_opcode_ = opcode;
    watch->stop_fd_ = stop_fd;
    watch->moved_ = std::move(moved);
    watch->thread_ = std::thread([raw = watch.get()] { raw->run(); });
    return watch;
}

// The order matters: run() uses both the connection and the descriptor, so they are closed only
// after the join. The watch must not be destroyed from inside its own callback, because a thread
// cannot join itself.
X11PointerWatch::~X11PointerWatch() {
    if (stop_fd_ >= 0) {
        const std::uint64_t one = 1;
        (void)!write(stop_fd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (display_ != nullptr) XCloseDisplay(as_display(display_));
    if (stop_fd_ >= 0) close(stop_fd_);
}

void X11PointerWatch::run() {
    Display* display = as_display(display_);
    pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    for (;;) {
        bool moved = false;
        // Xlib may already have read events from the socket into its own queue, where poll would
        // not see them, so the queue is emptied before sleeping.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            moved = is_move(display, event, xi_opcode_) || moved;
        }
        if (moved) {
            // Read after the batch, so the answer is no older than the last move it reports.
            PointerReading reading;
            // Taken before the query, so the position is never older than this time. A failed
            // query is passed on to the callback too.
            reading.asked_at = std::chrono::steady_clock::now();
            reading.cursor = x11_pointer_position(display);
            moved_(reading);
            continue;  // the reading may have brought further events in
        }
        // Waits without a timeout. A signal only leads to another round, while any other poll
        // error ends the thread.
        if (poll(watched, 2, -1) < 0 && errno != EINTR) return;
        if (watched[1].revents != 0) return;
        if (watched[0].revents & (POLLERR | POLLHUP)) return;
    }
}

}  // namespace teroa::platform::gtk
