#pragma once

#include <string>

namespace teroa::testing {

// The title of the topmost named window that takes a click at (x, y) of the screen: the X
// server's choice, which passes over windows whose input region leaves the point out.
std::string title_of_window_at(int x, int y);

// Whether the pointer is at (x, y) of the screen.
bool pointer_is_at(int x, int y);

}  // namespace teroa::testing
