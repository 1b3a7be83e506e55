#include <gtk/gtk.h>

#include <cmath>

#include "platform/gtk/gtk_window.h"

// Where a window takes the pointer, through its X11 input shape: the window below gets every click
// outside it at once, with nothing to wait for.
namespace teroa::platform::gtk {

Status GtkWebWindow::set_ignore_cursor_events(bool ignore) {
    return change([ignore](GtkWebWindow& w) {
        w.ignores_cursor_ = ignore;
        w.apply_input_shape();
        return ok_status();
    });
}

Status GtkWebWindow::set_input_region(std::optional<InputRegion> region) {
    return change([region = std::move(region)](GtkWebWindow& w) {
        w.input_region_ = region;
        w.apply_input_shape();
        return ok_status();
    });
}

bool GtkWebWindow::takes_whole_window() const {
    return input_region_ ? input_region_->whole : !ignores_cursor_;
}

void GtkWebWindow::apply_input_shape() {
    // No region gives the whole window its input back; an empty one lets every click fall through.
    // GTK keeps the region across realisation.
    if (takes_whole_window()) {
        gtk_widget_input_shape_combine_region(window_, nullptr);
        return;
    }
    cairo_region_t* shape = cairo_region_create();
    if (input_region_) {
        for (const LogicalRect& r : input_region_->rects) {
            // Outward to whole pixels, so that no edge of an interactive part lets a click through.
            const double left = std::floor(r.x), top = std::floor(r.y);
            const double right = std::ceil(r.x + r.width), bottom = std::ceil(r.y + r.height);
            if (!(right > left && bottom > top) || !std::isfinite(right - left) || !std::isfinite(bottom - top))
                continue;
            const cairo_rectangle_int_t pixels{static_cast<int>(std::max(left, -1e6)),
                                               static_cast<int>(std::max(top, -1e6)),
                                               static_cast<int>(std::min(right - left, 1e6)),
                                               static_cast<int>(std::min(bottom - top, 1e6))};
            cairo_region_union_rectangle(shape, &pixels);
        }
    }
    gtk_widget_input_shape_combine_region(window_, shape);
    cairo_region_destroy(shape);
}

void GtkWebWindow::handle_mapped() {
    // The window manager copies the input region onto its frame only when told of a change: a
    // region set before it framed the window would leave the frame taking every click.
    if (takes_whole_window()) return;
    gtk_widget_input_shape_combine_region(window_, nullptr);
    apply_input_shape();
}

}  // namespace teroa::platform::gtk
