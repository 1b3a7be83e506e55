#pragma once

#include <string>
#include <vector>

struct _XDisplay;

namespace teroa::testing {

// While it lives, X errors are ignored instead of ending the process (Xlib's default): a window
// listed a moment ago may be gone by the time it is asked about. It syncs `display` on both ends,
// so that the errors of its own requests arrive inside it.
class XErrorsIgnored {
public:
    explicit XErrorsIgnored(_XDisplay* display);
    ~XErrorsIgnored();
    XErrorsIgnored(const XErrorsIgnored&) = delete;
    XErrorsIgnored& operator=(const XErrorsIgnored&) = delete;

private:
    _XDisplay* display_;
};

// The title of the topmost named window that takes a click at (x, y) of the screen: the X
// server's choice, which passes over windows whose input region leaves the point out.
std::string title_of_window_at(int x, int y);

// The items of a window's property of 32-bit items (a CARDINAL, WINDOW or ATOM list), as the X
// server holds them; empty when the window has no such property. `window` and `type` are XIDs.
std::vector<unsigned long> window_property_items(_XDisplay* display, unsigned long window, const char* name,
                                                 unsigned long type);

// Whether the pointer is at (x, y) of the screen.
bool pointer_is_at(int x, int y);

}  // namespace teroa::testing
