#include "platform/gtk/history_keys.h"

#include <gdk/gdkkeysyms.h>

namespace teroa::platform::gtk {

namespace {

// X11 numbers the pointer's side buttons 8 (back) and 9 (forward).
constexpr guint back_button = 8;
constexpr guint forward_button = 9;

enum class Step { none, back, forward };

Step step_for_key(const GdkEventKey* event) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    switch (event->keyval) {
        case GDK_KEY_Back:
            return Step::back;
        case GDK_KEY_Forward:
            return Step::forward;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            return modifiers == GDK_MOD1_MASK ? Step::back : Step::none;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            return modifiers == GDK_MOD1_MASK ? Step::forward : Step::none;
        default:
            return Step::none;
    }
}

Step step_for_button(const GdkEventButton* event) {
    if (event->type != GDK_BUTTON_PRESS) return Step::none;
    if (event->button == back_button) return Step::back;
    if (event->button == forward_button) return Step::forward;
    return Step::none;
}

// Taken when it is a history key, even at either end of the history: the page gets no half of it.
gboolean take(WebKitWebView* view, Step step) {
    if (step == Step::none) return FALSE;
    if (step == Step::back && webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
    if (step == Step::forward && webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
    return TRUE;
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
    return take(WEBKIT_WEB_VIEW(widget), step_for_key(event));
}

gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
    return take(WEBKIT_WEB_VIEW(widget), step_for_button(event));
}

}  // namespace

void follow_history_keys(WebKitWebView* view) {
    // Connected before the view's own handlers, which would hand the event to the page.
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), nullptr);
}

}  // namespace teroa::platform::gtk
