#include <gtk/gtk.h>

#include "platform/gtk/gtk_window.h"

// Cursor pass-through of a window through its X11 input shape.
namespace teroa::platform::gtk {

Status GtkWebWindow::set_ignore_cursor_events(bool ignore) {
    return change([ignore](GtkWebWindow& w) {
        // An empty input region lets every click fall through to the window below (XShape); no
        // region gives the whole window its input back. GTK keeps it across realisation.
        w.ignores_cursor_ = ignore;
        w.apply_input_shape();
        return ok_status();
    });
}

void GtkWebWindow::apply_input_shape() {
    if (ignores_cursor_) {
        cairo_region_t* empty = cairo_region_create();
        gtk_widget_input_shape_combine_region(window_, empty);
        cairo_region_destroy(empty);
    } else {
        gtk_widget_input_shape_combine_region(window_, nullptr);
    }
}

void GtkWebWindow::handle_mapped() {
    // The window manager copies the input region onto its frame only when told of a change: a
    // region set before it framed the window would leave the frame taking every click.
    if (!ignores_cursor_) return;
    gtk_widget_input_shape_combine_region(window_, nullptr);
    apply_input_shape();
}

}  // namespace teroa::platform::gtk
