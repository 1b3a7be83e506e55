#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/gtk_window_support.h"

// Drawing of transparent windows: the RGBA visual, the cleared background and the web view's
// own background colour.
namespace teroa::platform::gtk {
namespace {

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    return self_of(data)->draw_background(cr) ? TRUE : FALSE;
}


}  // namespace

void GtkWebWindow::make_transparent(bool wanted) {
    // Transparency needs the RGBA visual before the window is realised and a compositor to blend.
    transparent_ = wanted && app_.transparency_available();
    if (transparent_) {
        GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_));
        gtk_widget_set_visual(window_, visual);
        gtk_widget_set_app_paintable(window_, TRUE);
        background_ = Rgba{0, 0, 0, 0};
    }
    g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);
}

void GtkWebWindow::clear_view_background() {
    if (!transparent_) return;
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
}

Status GtkWebWindow::set_background_color(std::optional<Rgba> color) {
    return change([color](GtkWebWindow& w) {
        w.background_ = color;
        Rgba value = color.value_or(Rgba{255, 255, 255, 255});
        // An opaque window cannot show through: a see-through colour keeps the default page
        // background there (a widget window without a compositor), rather than turning black.
        if (!w.transparent_ && value.a < 255) value = Rgba{255, 255, 255, 255};
        GdkRGBA rgba{value.r / 255.0, value.g / 255.0, value.b / 255.0, value.a / 255.0};
        if (w.view_ != nullptr) webkit_web_view_set_background_color(w.view_, &rgba);
        gtk_widget_queue_draw(w.window_);
        return ok_status();
    });
}


bool GtkWebWindow::draw_background(void* cairo) {
    if (!transparent_) return false;
    auto* cr = static_cast<cairo_t*>(cairo);
    Rgba color = background_.value_or(Rgba{0, 0, 0, 0});
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return false;  // the web view draws on top
}


}  // namespace teroa::platform::gtk
