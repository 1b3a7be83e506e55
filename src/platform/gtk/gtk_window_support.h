#pragma once

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/gtk/gtk_window.h"

// Small conversions shared by the files of the GTK window.
namespace teroa::platform::gtk {

// Rounded to the nearest integer, saturating at the ends; NaN gives 0.
inline std::int32_t to_i32(double value) {
    if (std::isnan(value)) return 0;
    double rounded = std::round(value);
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

// GTK sizes are at least one pixel.
inline int to_gdk(double logical) { return std::max(1, to_i32(logical)); }

// The window that a signal handler was connected with.
inline GtkWebWindow* self_of(gpointer data) { return static_cast<GtkWebWindow*>(data); }

}  // namespace teroa::platform::gtk
