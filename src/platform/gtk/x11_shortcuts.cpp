/*
 * Turns accelerator texts into key grabs on the X root window and calls one handler when a grabbed
 * key goes down or up. Registering, unregistering and asking all go through GtkApp, because the
 * list of grabs belongs to the loop thread; only the handler has a mutex. A grab joins the list
 * after its text has parsed, a keycode was found, the GDK filter is in place and the server has
 * accepted it. Key events come back through that filter to handle_key, which matches them against
 * the same list.
 */
#include "platform/gtk/x11_shortcuts.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

// Xlib defines Status as a macro; ours is a type.
#undef Status

#include "platform/gtk/gtk_app.h"

namespace teroa::platform::gtk {
namespace {

// Null when there is no default display or GDK runs on another backend such as Wayland, so callers
// test it before any Xlib call.
Display* x_display() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return GDK_DISPLAY_XDISPLAY(display);
}

// handle_key masks the event state with these same four X bits. A modifier added here must be
// added there too, or its shortcuts would be grabbed and then fail to match.
unsigned x_modifiers(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & modifier_control) mask |= ControlMask;
    if (modifiers & modifier_shift) mask |= ShiftMask;
    if (modifiers & modifier_alt) mask |= Mod1Mask;
    if (modifiers & modifier_super) mask |= Mod4Mask;
    return mask;
}

GdkFilterReturn key_filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    auto* self = static_cast<X11Shortcuts*>(data);
    bool handled = self->handle_key(event->xkey.keycode, event->xkey.state, event->type == KeyPress);
    // A handled key stops here; any other goes on to GDK as usual.
    return handled ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

}  // namespace

X11Shortcuts::X11Shortcuts(GtkApp& app) : app_(app) {}

X11Shortcuts::~X11Shortcuts() {
    // GDK finds a filter by function and data together, so both must be the ones grab installed.
    // Left in place, the filter would call into a destroyed object.
    if (filter_installed_) gdk_window_remove_filter(nullptr, key_filter, this);
}

void X11Shortcuts::set_handler(ShortcutHandler handler) {
    std::lock_guard<std::mutex> held(handler_mutex_);
    handler_ = std::move(handler);
}

// Finds which modifier bit NumLock sits on, since the keyboard mapping decides that and it is not
// fixed by X.
unsigned X11Shortcuts::lock_masks() const {
    Display* display = x_display();
    unsigned num_lock = 0;
    if (display != nullptr) {
        XModifierKeymap* map = XGetModifierMapping(display);
        KeyCode num_code = XKeysymToKeycode(display, XK_Num_Lock);
        if (map != nullptr && num_code != 0) {
            // The map is eight rows of max_keypermod keycodes, one row per modifier bit. With four
            // keys per row, NumLock found at index 17 is in row 4, which gives 1 << 4 = 16, the
            // value of Mod2Mask.
            for (int modifier = 0; modifier < 8; ++modifier)
                for (int k = 0; k < map->max_keypermod; ++k)
                    if (map->modifiermap[modifier * map->max_keypermod + k] == num_code)
                        num_lock = 1u << modifier;
        }
        if (map != nullptr) XFreeModifiermap(map);
    }
    // Mod2 is where NumLock usually sits, so it serves when the mapping cannot be read or has no
    // NumLock key.
    return num_lock == 0 ? Mod2Mask : num_lock;
}

Status X11Shortcuts::grab(std::string text) {
    Result<Accelerator> parsed = parse_accelerator(text);
    if (!parsed.ok()) return parsed.failure();
    // Parsed accelerators are compared, not texts, so two spellings that parse alike count as one
    // shortcut.
    for (const Grab& existing : grabs_)
        if (existing.accelerator == *parsed) return fail("shortcut " + text + " is already registered");
    Display* display = x_display();
    if (display == nullptr) return fail("failed to register shortcut " + text + ": no X display");
    KeySym keysym = XStringToKeysym(parsed->keysym.c_str());
    KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0)
        return fail("failed to register shortcut " + text + ": no key " + parsed->keysym +
                    " on this keyboard");
    // Installed once, at the first grab that gets this far, and kept even if the server then
    // refuses the keys. The null window makes GDK pass it the events of the whole application.
    if (!filter_installed_) {
        gdk_window_add_filter(nullptr, key_filter, this);
        filter_installed_ = true;
    }
    unsigned modifiers = x_modifiers(parsed->modifiers);
    unsigned num_lock = lock_masks();
    // X matches a passive grab on the exact modifier state. For Control (4), with CapsLock at 2
    // and NumLock at 16, the grabbed masks are 4, 6, 20 and 22.
    unsigned variants[] = {0, LockMask, num_lock, LockMask | num_lock};
    GdkDisplay* gdk = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdk);
    for (unsigned variant : variants)
        XGrabKey(display, keycode, modifiers | variant, DefaultRootWindow(display), False, GrabModeAsync,
                 GrabModeAsync);
    // Grab errors arrive asynchronously; the round trip brings them in while the trap is still
    // set.
    XSync(display, False);
    int error = gdk_x11_display_error_trap_pop(gdk);
    if (error != 0) {
        // Some of the four may have succeeded before one was refused, so all are released. The
        // second trap swallows errors from this cleanup.
        gdk_x11_display_error_trap_push(gdk);
        for (unsigned variant : variants)
            XUngrabKey(display, keycode, modifiers | variant, DefaultRootWindow(display));
        gdk_x11_display_error_trap_pop_ignored(gdk);
        return fail("failed to register shortcut " + text +
                    ": the key combination is taken by another program");
    }
    // The modifiers are stored without lock bits, which is the form handle_key compares.
    grabs_.push_back(Grab{std::move(text), *parsed, keycode, modifiers});
    return ok_status();
}

Status X11Shortcuts::ungrab(std::string_view text) {
    Result<Accelerator> parsed = parse_accelerator(text);
    if (!parsed.ok()) return parsed.failure();
    for (auto grab = grabs_.begin(); grab != grabs_.end(); ++grab) {
        if (!(grab->accelerator == *parsed)) continue;
        // Without a display there is nothing to release on the server, but the entry is still
        // dropped from the list.
        Display* display = x_display();
        if (display != nullptr) {
            unsigned num_lock = lock_masks();
            unsigned variants[] = {0, LockMask, num_lock, LockMask | num_lock};
            GdkDisplay* gdk = gdk_display_get_default();
            gdk_x11_display_error_trap_push(gdk);
            for (unsigned variant : variants)
                XUngrabKey(display, grab->keycode, grab->modifiers | variant, DefaultRootWindow(display));
            XSync(display, False);
            gdk_x11_display_error_trap_pop_ignored(gdk);
        }
        grabs_.erase(grab);
        return ok_status();
    }
    return fail("shortcut " + std::string(text) + " is not registered");
}

Status X11Shortcuts::register_shortcut(std::string_view accelerator) {
    return app_.ask_status([this, text = std::string(accelerator)] { return grab(text); });
}

Status X11Shortcuts::unregister_shortcut(std::string_view accelerator) {
    return app_.ask_status([this, text = std::string(accelerator)] { return ungrab(text); });
}

// Text that does not parse and a question the app could not answer both read as not registered.
bool X11Shortcuts::is_registered(std::string_view accelerator) {
    Result<Accelerator> parsed = parse_accelerator(accelerator);
    if (!parsed.ok()) return false;
    Result<bool> found = app_.ask<bool>([this, wanted = *parsed]() -> Result<bool> {
        for (const Grab& grab : grabs_)
            if (grab.accelerator == wanted) return true;
        return false;
    });
    return found.ok() && *found;
}

bool X11Shortcuts::handle_key(unsigned keycode, unsigned state, bool pressed) {
    const Grab* matched = nullptr;
    if (pressed) {
        // Drops the lock bits: a state of 22 (Control, CapsLock, NumLock) becomes 4 and matches a
        // grab stored with 4.
        unsigned relevant = state & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask);
        for (const Grab& grab : grabs_)
            if (grab.keycode == keycode && grab.modifiers == relevant) matched = &grab;
        if (matched != nullptr) held_ = matched->text;
    } else {
        // The modifiers may be let go first, so a release belongs to the key that was pressed.
        for (const Grab& grab : grabs_)
            if (grab.keycode == keycode && grab.text == held_) matched = &grab;
        if (matched != nullptr) held_.clear();
    }
    if (matched == nullptr) return false;
    // The handler is copied under the mutex and called outside it, so that it may itself call
    // set_handler without deadlocking.
    ShortcutHandler handler;
    {
        std::lock_guard<std::mutex> held(handler_mutex_);
        handler = handler_;
    }
    if (handler) handler(matched->text, pressed ? ShortcutState::pressed : ShortcutState::released);
    return true;
}

}  // namespace teroa::platform::gtk
