/*
 * Drives one top-level GTK window that holds a web view. Public calls go through change(), which
 * runs at once on the loop thread and is queued from elsewhere, or through query(), which asks the
 * loop and returns its answer; GTK's signals enter by the free callbacks and end in the handle_
 * methods. A frame read from X passes reported_frame() and then keep_frame(), which stores it for
 * the loop and publishes a copy in physical pixels under published_mutex_. pointer_geometry() uses
 * that copy to answer other threads without the loop. handle_destroyed() ends it all: it sets
 * destroyed_, clears the widget pointers and tells the app.
 */
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/history_keys.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <limits>

// Xlib defines Status as a macro; ours is a type.
#undef Status

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window_support.h"

// The window itself: its creation, X11 properties, geometry, visibility and lifecycle.
namespace teroa::platform::gtk {
namespace {

// The callbacks get the window object as a bare pointer that holds no reference;
// handle_destroyed() disconnects them before the app may release the object.
void on_destroy(GtkWidget*, gpointer data) { self_of(data)->handle_destroyed(); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    // After a delete-event GTK destroys the window unless a handler returns TRUE, so TRUE means
    // that a listener wants to keep it.
    return self_of(data)->handle_delete() ? TRUE : FALSE;
}

gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    self_of(data)->handle_configure();
    // FALSE lets GTK go on to its own configure handler, which lays the window out for its new
    // size; TRUE would cut that off.
    return FALSE;
}

gboolean on_property_notify(GtkWidget*, GdkEventProperty* event, gpointer data) {
    // Atoms are interned, so this compares names without comparing text; changes of other
    // properties are ignored.
    if (event->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))
        self_of(data)->handle_frame_extents_changed();
    return FALSE;
}

void on_unrealize(GtkWidget*, gpointer data) { self_of(data)->handle_unrealized(); }

gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer data) {
    // The placement is settled first, so that handle_mapped() already finds the real frame kept.
    self_of(data)->handle_placed();
    self_of(data)->handle_mapped();
    return FALSE;
}

// The monitor that holds most of the frame, as the window manager would say; none when the frame
// lies on no monitor.
std::optional<Monitor> monitor_holding_most(const Rect& frame, const std::vector<Monitor>& monitors) {
    std::optional<Monitor> best;
    long long best_area = 0;
    for (const Monitor& monitor : monitors) {
        // The overlap runs from the larger of the two left edges to the smaller of the two right
        // edges, and likewise from top to bottom.
        long long left = std::max<long long>(frame.position.x, monitor.position.x);
        long long top = std::max<long long>(frame.position.y, monitor.position.y);
        // The cast keeps the sum signed: a 32-bit position of -100 plus an unsigned width of 50
        // would otherwise wrap to 4294967246 instead of giving -50.
        long long right =
            std::min<long long>(frame.position.x + static_cast<long long>(frame.size.width),
                                monitor.position.x + static_cast<long long>(monitor.size.width));
        long long bottom =
            std::min<long long>(frame.position.y + static_cast<long long>(frame.size.height),
                                monitor.position.y + static_cast<long long>(monitor.size.height));
        // Both spans are tested before multiplying, since two negative ones would give a positive
        // area. A 400x300 frame at x 1800 over two monitors 1920 wide, side by side, has 120x300 =
        // 36000 on the first and 280x300 = 84000 on the second, so the second wins.
        long long area = (right > left && bottom > top) ? (right - left) * (bottom - top) : 0;
        // The strict comparison gives a tie to the monitor listed first and keeps an area of zero
        // from ever winning.
        if (area > best_area) {
            best_area = area;
            best = monitor;
        }
    }
    return best;
}

}  // namespace

GtkWebWindow::GtkWebWindow(GtkApp& app, std::string label) : app_(app), label_(std::move(label)) {}

GtkWebWindow::~GtkWebWindow() = default;

// Touches GTK directly instead of going through change(), so it has to be called on the loop
// thread. The caller must keep the returned pointer until the window is destroyed, because the
// signal handlers hold no reference of their own.
Result<std::shared_ptr<GtkWebWindow>> GtkWebWindow::create(GtkApp& app, const WindowSpec& spec) {
    // The object needs a shared_ptr as its owner from the start: change() and query() call
    // shared_from_this().
    std::shared_ptr<GtkWebWindow> self(new GtkWebWindow(app, spec.label));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (window == nullptr) return fail("failed to create window " + spec.label);
    self->window_ = window;
    gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
    gtk_window_set_role(GTK_WINDOW(window), spec.label.c_str());

    self->make_transparent(spec.transparent);
    self->see_through_ = spec.transparent;

    // These settings may come before the window is shown: GTK remembers them and applies them when
    // the window is mapped.
    gtk_window_set_decorated(GTK_WINDOW(window), spec.decorations ? TRUE : FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), spec.always_on_top ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), spec.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), spec.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), spec.focus ? TRUE : FALSE);
    self->resizable_ = spec.resizable;
    gtk_window_set_default_size(GTK_WINDOW(window), to_gdk(spec.width), to_gdk(spec.height));
    if (!spec.resizable) {
        // A window that the user may not resize keeps exactly the size it is given.
        self->min_size_ = LogicalSize{spec.width, spec.height};
        self->max_size_ = LogicalSize{spec.width, spec.height};
    }
    // Limits given in the spec come last and replace the ones set above, each on its own.
    if (spec.min_size) self->min_size_ = spec.min_size;
    if (spec.max_size) self->max_size_ = spec.max_size;
    self->apply_geometry_hints();
    if (spec.position) {
        // Kept in logical pixels, as GTK takes them; reported_frame() answers with this place
        // until the window manager has put the window somewhere.
        self->intended_position_ = {to_i32(spec.position->x), to_i32(spec.position->y)};
        gtk_window_move(GTK_WINDOW(window), self->intended_position_->first,
                        self->intended_position_->second);
    }
    std::optional<Icon> icon = app.default_window_icon();
    // RGBA takes 4 bytes a pixel, so a 32x32 icon must have exactly 4096. An icon of another
    // length is skipped, or the pixbuf would read past the data; widening the width first keeps
    // the product from wrapping at 32 bits.
    if (icon && icon->width > 0 &&
        icon->rgba.size() == static_cast<std::size_t>(icon->width) * icon->height * 4) {
        // g_bytes_new() copies the pixels, so the pixbuf does not depend on the local icon, which
        // goes away at the end of this function.
        GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                      static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
        gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
        // The window holds its own reference to the pixbuf, and the pixbuf one to the bytes, so
        // both of ours are dropped.
        g_object_unref(pixbuf);
        g_bytes_unref(bytes);
    }

    self->make_bridge_content();
    self->make_web_view();
    if (spec.history_navigation) follow_history_keys(self->view_);
    // A window that is not focused when created still takes the keyboard once clicked: its page
    // has fields to type in. Not taking focus on map is what keeps it from stealing the focus.

    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), self.get());
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), self.get());
    // The window manager's frame extents arrive as a property of the window.
    gtk_widget_add_events(window, GDK_PROPERTY_CHANGE_MASK);
    g_signal_connect(window, "property-notify-event", G_CALLBACK(on_property_notify), self.get());
    g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), self.get());
    g_signal_connect(window, "map-event", G_CALLBACK(on_map_event), self.get());

    Status loading = self->navigate(spec.url);
    (void)loading;  // a window made just now exists: loading its page cannot fail here
    // Shown last, when the handlers are connected and the page is requested, so that the first
    // configure and map events are not missed.
    if (spec.visible) self->show_now();
    return self;
}

// --- threading ---

Status GtkWebWindow::gone() const { return fail("window " + label_ + " no longer exists"); }

// On the loop thread the caller gets the operation's own status. From another thread a good status
// only means that the window still existed when the change was queued: a setter has then not yet
// taken effect.
Status GtkWebWindow::change(std::function<Status(GtkWebWindow&)> operation) {
    if (app_.on_loop_thread()) {
        if (destroyed_) return gone();
        return operation(*this);
    }
    if (destroyed_) return gone();
    // The queued task shares ownership, so the object outlives the wait even if the app lets go of
    // it meanwhile.
    std::shared_ptr<GtkWebWindow> self = shared_from_this();
    app_.post([self, operation = std::move(operation)] {
        // Tested again on the loop, since the window may have been destroyed between posting and
        // running; the operations use window_ without a null check.
        if (self->destroyed_) return;
        Status done = operation(*self);
        (void)done;  // a queued change has no caller left to hear of its failure
    });
    return ok_status();
}

// The test for destroyed_ runs on the loop, where handle_destroyed() runs too, so the window
// cannot vanish between the test and the question. The template is defined here because only this
// code instantiates it.
template <class T>
Result<T> GtkWebWindow::query(std::function<Result<T>(GtkWebWindow&)> question) {
    std::shared_ptr<GtkWebWindow> self = shared_from_this();
    return app_.ask<T>([self, question = std::move(question)]() -> Result<T> {
        if (self->destroyed_) return self->gone().failure();
        return question(*self);
    });
}

// Physical pixels are logical ones times this factor: at 2, a frame at 100,50 is reported at
// 200,100. Without a window it falls back to 1.
double GtkWebWindow::scale() const { return window_ != nullptr ? gtk_widget_get_scale_factor(window_) : 1.0; }

// --- visibility ---

void GtkWebWindow::show_now(bool present) {
    // Read before showing. A window already on screen may get no new map-event, and
    // awaiting_placement_ would then stay set and hide its real position.
    const bool was_hidden = !gtk_widget_get_visible(window_);
    if (present)
        gtk_window_present(GTK_WINDOW(window_));
    else
        gtk_widget_show(window_);
    if (was_hidden) awaiting_placement_ = true;
}

Status GtkWebWindow::show() {
    return change([](GtkWebWindow& w) {
        // While held_hidden_ is set the window is not shown; the wish is only noted, and a later
        // hide() withdraws it.
        if (w.held_hidden_)
            w.show_when_back_ = true;
        else
            w.show_now();
        return ok_status();
    });
}

Status GtkWebWindow::hide() {
    return change([](GtkWebWindow& w) {
        w.show_when_back_ = false;
        gtk_widget_hide(w.window_);
        // A window hidden before it was mapped gets no map-event to clear this, so it is cleared
        // here.
        w.awaiting_placement_ = false;
        return ok_status();
    });
}

Status GtkWebWindow::set_focus() {
    return change([](GtkWebWindow& w) {
        // Focusing also shows a hidden window, so it respects held_hidden_ in the same way as
        // show().
        if (w.held_hidden_) {
            w.show_when_back_ = true;
            return ok_status();
        }
        w.show_now(true);
        return ok_status();
    });
}

Status GtkWebWindow::minimize() {
    return change([](GtkWebWindow& w) {
        // Only a request to the window manager: is_minimized() reports true once the state has
        // come back from it.
        gtk_window_iconify(GTK_WINDOW(w.window_));
        return ok_status();
    });
}

Status GtkWebWindow::unminimize() {
    return change([](GtkWebWindow& w) {
        gtk_window_deiconify(GTK_WINDOW(w.window_));
        return ok_status();
    });
}

Result<bool> GtkWebWindow::is_visible() {
    return query<bool>(
        [](GtkWebWindow& w) -> Result<bool> { return gtk_widget_get_visible(w.window_) != FALSE; });
}

Result<bool> GtkWebWindow::is_minimized() {
    return query<bool>([](GtkWebWindow& w) -> Result<bool> {
        GdkWindow* gdk = gtk_widget_get_window(w.window_);
        // A window not yet realized has no GdkWindow and so no state to read; it counts as not
        // minimized.
        if (gdk == nullptr) return false;
        return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    });
}

Status GtkWebWindow::destroy() {
    return change([](GtkWebWindow& w) {
        // Skips the delete-event, so listeners cannot prevent it; close() is the call that asks
        // them.
        gtk_widget_destroy(w.window_);
        return ok_status();
    });
}

Status GtkWebWindow::close() {
    return change([](GtkWebWindow& w) {
        // Sends a delete-event as the title bar's button would, which leads to handle_delete() and
        // its listeners. GTK ignores the call on a window that is not realized.
        gtk_window_close(GTK_WINDOW(w.window_));
        return ok_status();
    });
}

// --- geometry ---

Rect GtkWebWindow::frame_now() {
    const double s = scale();
    GdkWindow* gdk = gtk_widget_get_window(window_);
    // Before realization there is no X window to measure, so GTK's own position and size stand in
    // for the frame. That answer is not kept or published.
    if (gdk == nullptr || !gtk_widget_get_realized(window_)) {
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
        gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
        return Rect{{to_i32(x * s), to_i32(y * s)},
                    {static_cast<std::uint32_t>(width * s), static_cast<std::uint32_t>(height * s)}};
    }
    // A few round trips to the X server (the frame extents, the geometry, the root position).
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    const FrameExtents reported = reported_frame({frame.x, frame.y, frame.width, frame.height});
    // Each measurement also refreshes the kept and the published frame, so reading the geometry
    // may notify those who follow the pointer.
    keep_frame(reported);
    return Rect{
        {to_i32(reported.x * s), to_i32(reported.y * s)},
        {static_cast<std::uint32_t>(reported.width * s), static_cast<std::uint32_t>(reported.height * s)}};
}

GtkWebWindow::FrameExtents GtkWebWindow::reported_frame(FrameExtents reported) const {
    // Between show and map the X position is not yet the window manager's choice. If X says 0,0
    // with 800x600 and 300,200 was asked for, the result is 300,200 with 800x600: the size is
    // taken as measured.
    if (awaiting_placement_ && intended_position_) {
        reported.x = intended_position_->first;
        reported.y = intended_position_->second;
    }
    return reported;
}

Rect GtkWebWindow::frame_kept() {
    // Answers without a round trip to X where it can. After the extents changed or the window was
    // unrealized frame_ is empty, and frame_now() measures again and fills it if there is an X
    // window.
    if (!frame_ || awaiting_placement_ || !gtk_widget_get_realized(window_)) return frame_now();
    const double s = scale();
    return Rect{
        {to_i32(frame_->x * s), to_i32(frame_->y * s)},
        {static_cast<std::uint32_t>(frame_->width * s), static_cast<std::uint32_t>(frame_->height * s)}};
}

Result<PhysicalPosition> GtkWebWindow::outer_position() {
    return query<PhysicalPosition>(
        [](GtkWebWindow& w) -> Result<PhysicalPosition> { return w.frame_now().position; });
}

Result<PhysicalSize> GtkWebWindow::outer_size() {
    return query<PhysicalSize>([](GtkWebWindow& w) -> Result<PhysicalSize> { return w.frame_now().size; });
}

Result<PhysicalSize> GtkWebWindow::inner_size() {
    return query<PhysicalSize>([](GtkWebWindow& w) -> Result<PhysicalSize> {
        double s = w.scale();
        int width = 0, height = 0;
        // GTK's size leaves out the window manager's decorations, unlike the frame behind
        // outer_size().
        gtk_window_get_size(GTK_WINDOW(w.window_), &width, &height);
        return PhysicalSize{static_cast<std::uint32_t>(width * s), static_cast<std::uint32_t>(height * s)};
    });
}

Status GtkWebWindow::set_position(Position position) {
    return change([position](GtkWebWindow& w) {
        double x = 0, y = 0;
        if (const auto* physical = std::get_if<PhysicalPosition>(&position)) {
            // GTK moves windows in logical pixels: a physical 300,200 at scale 2 becomes 150,100.
            // The scale is read when the change runs, not when it was asked for.
            x = physical->x / w.scale();
            y = physical->y / w.scale();
        } else {
            const auto& logical = std::get<LogicalPosition>(position);
            x = logical.x;
            y = logical.y;
        }
        w.intended_position_ = {to_i32(x), to_i32(y)};
        gtk_window_move(GTK_WINDOW(w.window_), to_i32(x), to_i32(y));
        // Off the loop the kept frame answers: it takes the new place before the window has one.
        if (w.awaiting_placement_ && gtk_widget_get_realized(w.window_)) (void)w.frame_now();
        return ok_status();
    });
}

namespace {
// A physical 1600x1200 at scale 2 gives 800x600; a logical size passes unchanged.
LogicalSize logical_of(const Size& size, double scale) {
    if (const auto* physical = std::get_if<PhysicalSize>(&size))
        return LogicalSize{physical->width / scale, physical->height / scale};
    return std::get<LogicalSize>(size);
}
}  // namespace

Status GtkWebWindow::set_size(Size size) {
    return change([size](GtkWebWindow& w) {
        LogicalSize logical = logical_of(size, w.scale());
        // A fixed window has its minimum and maximum at its current size. Both must move before
        // the resize, or GTK would hold a window fixed at 800x600 to that size when asked for
        // 1000x700.
        if (!w.resizable_) {
            w.min_size_ = logical;
            w.max_size_ = logical;
            w.apply_geometry_hints();
        }
        gtk_window_resize(GTK_WINDOW(w.window_), to_gdk(logical.width), to_gdk(logical.height));
        return ok_status();
    });
}

Status GtkWebWindow::set_min_size(std::optional<Size> size) {
    return change([size](GtkWebWindow& w) {
        // No size means no limit: the old one is removed and the hints are sent again without it.
        w.min_size_.reset();
        if (size) w.min_size_ = logical_of(*size, w.scale());
        w.apply_geometry_hints();
        return ok_status();
    });
}

Status GtkWebWindow::set_max_size(std::optional<Size> size) {
    return change([size](GtkWebWindow& w) {
        w.max_size_.reset();
        if (size) w.max_size_ = logical_of(*size, w.scale());
        w.apply_geometry_hints();
        return ok_status();
    });
}

// Each call replaces the whole set of hints, so both limits are sent together even when only one
// changed. A limit that is not set stays out of the mask, and GTK then ignores its zero fields.
void GtkWebWindow::apply_geometry_hints() {
    GdkGeometry geometry{};
    unsigned mask = 0;
    if (min_size_) {
        geometry.min_width = to_gdk(min_size_->width);
        geometry.min_height = to_gdk(min_size_->height);
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (max_size_) {
        geometry.max_width = to_gdk(max_size_->width);
        geometry.max_height = to_gdk(max_size_->height);
        mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

Result<double> GtkWebWindow::scale_factor() {
    return query<double>([](GtkWebWindow& w) -> Result<double> { return w.scale(); });
}

Result<std::optional<Monitor>> GtkWebWindow::current_monitor() {
    return query<std::optional<Monitor>>([](GtkWebWindow& w) -> Result<std::optional<Monitor>> {
        const Rect frame = w.frame_now();
        // A failure to list the monitors is returned from here; a frame outside all of them is a
        // success with no monitor.
        TEROA_TRY(std::vector<Monitor> monitors, w.app_.monitors());
        return monitor_holding_most(frame, monitors);
    });
}

namespace {

PointerGeometry geometry_of(Result<PhysicalPosition> cursor, const Rect& frame, double scale,
                            const Result<std::vector<X11Monitor>>& listed) {
    PointerGeometry geometry;
    geometry.cursor = std::move(cursor);
    geometry.outer_position = frame.position;
    geometry.outer_size = frame.size;
    geometry.scale_factor = scale;
    // Without a monitor list only the three monitor fields carry the failure; the cursor and the
    // frame stay usable. A failed cursor read likewise stays in its own field.
    if (!listed.ok()) {
        geometry.current_monitor = listed.failure();
        geometry.monitors = listed.failure();
        geometry.primary_monitor = listed.failure();
        return geometry;
    }
    std::vector<Monitor> monitors;
    std::optional<Monitor> primary;
    for (const X11Monitor& entry : *listed) {
        monitors.push_back(entry.monitor);
        // If several entries are marked primary, the first one counts.
        if (entry.primary && !primary) primary = entry.monitor;
    }
    // RandR without a primary output: the first monitor is where the desktop starts.
    if (!primary && !monitors.empty()) primary = monitors.front();
    // Has to come before the list is moved into the result on the next statement, which leaves it
    // without its entries.
    geometry.current_monitor = monitor_holding_most(frame, monitors);
    geometry.monitors = std::move(monitors);
    geometry.primary_monitor = std::move(primary);
    return geometry;
}

}  // namespace

Result<PointerGeometry> GtkWebWindow::pointer_geometry() {
    // Off the loop, once the loop keeps the frame and the monitors, only the cursor is read: over
    // the thread's own X connection, without waking the loop (the pollers ask 12 times a second).
    if (!app_.on_loop_thread()) {
        std::optional<PublishedFrame> frame;
        {
            // The frame and its scale are copied together under the lock, so they belong to the
            // same moment. The lock is released before the cursor is read.
            std::lock_guard<std::mutex> held(published_mutex_);
            frame = published_frame_;
        }
        std::optional<std::vector<X11Monitor>> monitors = app_.published_monitors();
        if (frame && monitors) {
            Result<PhysicalPosition> cursor = app_.pointer_off_loop();
            // If the cursor cannot be read on this thread, the question goes to the loop like any
            // other.
            if (cursor.ok())
                return geometry_of(std::move(cursor), frame->frame, frame->scale, std::move(*monitors));
        }
    }
    return query<PointerGeometry>([](GtkWebWindow& w) -> Result<PointerGeometry> {
        // One round trip to the X server, for the cursor; the frame follows the configure events
        // and the monitor list the screen's change signals.
        return geometry_of(w.app_.pointer_now(), w.frame_kept(), w.scale(), w.app_.cached_monitors());
    });
}

// --- flags ---

Status GtkWebWindow::set_always_on_top(bool on) {
    return change([on](GtkWebWindow& w) {
        gtk_window_set_keep_above(GTK_WINDOW(w.window_), on ? TRUE : FALSE);
        return ok_status();
    });
}


Status GtkWebWindow::set_shadow(bool) {
    // X11 window managers draw no shadow of their own around undecorated windows, and the test
    // compositor draws none either: nothing to switch.
    return change([](GtkWebWindow&) { return ok_status(); });
}

Status GtkWebWindow::set_overlay_icon(std::optional<Icon> icon) {
    // Checked on the caller's thread, so that a malformed icon is reported even when the change
    // itself is queued. A 16x16 icon needs 1024 bytes; no icon at all passes and clears the one
    // kept.
    if (icon && (icon->width == 0 || icon->height == 0 ||
                 icon->rgba.size() != static_cast<std::size_t>(icon->width) * icon->height * 4)) {
        return fail("invalid overlay icon: " + std::to_string(icon->rgba.size()) + " bytes for " +
                    std::to_string(icon->width) + "x" + std::to_string(icon->height) + " pixels");
    }
    // Linux task bars have no overlay icon; the window keeps it so that it is not lost.
    return change([icon = std::move(icon)](GtkWebWindow& w) {
        w.overlay_icon_ = icon;
        return ok_status();
    });
}

std::optional<std::string> GtkWebWindow::overlay_icon_for_test() const {
    if (!overlay_icon_) return std::nullopt;
    return std::to_string(overlay_icon_->width) + "x" + std::to_string(overlay_icon_->height);
}

std::string GtkWebWindow::window_title_for_test() const {
    const char* title = window_ != nullptr ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
    // GTK returns null for a title never set, and a std::string must not be built from null.
    return title != nullptr ? title : "";
}

void GtkWebWindow::on_window_event(WindowEventListener listener) {
    // Listeners may be added from any thread, so the list has a mutex of its own.
    std::lock_guard<std::mutex> held(listeners_mutex_);
    listeners_.push_back(std::move(listener));
}

void GtkWebWindow::run_listeners(const WindowEvent& event, bool& prevent_close) {
    std::vector<WindowEventListener> listeners;
    {
        std::lock_guard<std::mutex> held(listeners_mutex_);
        // The listeners run on a copy with the lock released, so one of them may register another
        // without a deadlock; the new one hears the next event. They share one prevent_close, and
        // each sees what those before it left there.
        listeners = listeners_;
    }
    for (const WindowEventListener& listener : listeners)
        listener(event, prevent_close);
}

Status GtkWebWindow::start_dragging() {
    return change([](GtkWebWindow& w) {
        GdkDisplay* display = gtk_widget_get_display(w.window_);
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        int x = 0, y = 0;
        // Read when the change runs, in root coordinates, as the drag needs them; a queued call
        // therefore starts from where the pointer is by then.
        gdk_device_get_position(pointer, nullptr, &x, &y);
        // Button 1 is the left one, which the window manager expects to be held. There is no event
        // at hand to take a time from, hence GDK_CURRENT_TIME.
        gtk_window_begin_move_drag(GTK_WINDOW(w.window_), 1, x, y, GDK_CURRENT_TIME);
        return ok_status();
    });
}

// --- lifecycle ---

bool GtkWebWindow::handle_delete() {
    bool prevent = false;
    WindowEvent event;
    event.kind = WindowEvent::Kind::close_requested;
    // A listener vetoes by setting prevent; if none does it stays false and GTK goes on to destroy
    // the window.
    app_.deliver_window_event(label_, event, prevent);
    return prevent;  // true keeps the window
}

void GtkWebWindow::handle_destroyed() {
    // The exchange lets the teardown run once only, and from here on change() and query() turn
    // callers away.
    if (destroyed_.exchange(true)) return;
    if (content_ != nullptr) {
        g_signal_handlers_disconnect_by_data(content_, this);
        // content_ carries a reference of ours that must be given back; the other two pointers are
        // only cleared, as GTK itself tears down the window and its children.
        g_object_unref(content_);
        content_ = nullptr;
    }
    // Disconnected while the pointers are still set, so that signals sent during the rest of GTK's
    // teardown do not reach this object.
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
    view_ = nullptr;
    window_ = nullptr;
    bool ignored = false;
    WindowEvent event;
    event.kind = WindowEvent::Kind::destroyed;
    // Sent after the pointers are cleared: a listener that calls back into this window gets a
    // failure and does not touch a dying widget.
    app_.deliver_window_event(label_, event, ignored);
    app_.window_destroyed(label_);  // may release this object: nothing after it
}

// The decorations may change size without a new place for the window, so the kept frame is dropped
// and measured again at the next need.
void GtkWebWindow::handle_frame_extents_changed() { keep_frame(std::nullopt); }

// The X window is going away, and the last frame must not answer for it; other threads go through
// the loop until a new one is kept.
void GtkWebWindow::handle_unrealized() { keep_frame(std::nullopt); }

// The one place that writes both copies, so they agree: frame_ in logical pixels for the loop, and
// the published one in physical pixels with the scale used for it.
void GtkWebWindow::keep_frame(std::optional<FrameExtents> frame) {
    frame_ = frame;
    std::optional<PublishedFrame> published;
    if (frame) {
        const double s = scale();
        published = PublishedFrame{
            Rect{{to_i32(frame->x * s), to_i32(frame->y * s)},
                 {static_cast<std::uint32_t>(frame->width * s), static_cast<std::uint32_t>(frame->height * s)}},
            s};
    }
    {
        std::lock_guard<std::mutex> held(published_mutex_);
        // An unchanged frame, or none both before and after, ends here without a notice. The test
        // for an empty one comes first because the comparison reads through both optionals.
        const bool same = published_frame_.has_value() == published.has_value() &&
                          (!published || (published_frame_->frame == published->frame &&
                                          published_frame_->scale == published->scale));
        if (same) return;
        published_frame_ = published;
    }
    // Whoever follows the pointer over this window looks again.
    app_.tell_pointer_geometry_changed();
}
void GtkWebWindow::handle_placed() {
    // A map-event can also come when no placement is pending, as after a minimized window is
    // restored.
    if (!awaiting_placement_) return;
    // Cleared before the frame is read, or reported_frame() would again answer with the place
    // asked for.
    awaiting_placement_ = false;
    // Where the window manager put it, which may differ from where it was asked to.
    handle_configure();
}


void GtkWebWindow::handle_configure() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk == nullptr) return;
    double s = scale();
    GdkRectangle gdk_frame;
    gdk_window_get_frame_extents(gdk, &gdk_frame);
    const FrameExtents frame = reported_frame({gdk_frame.x, gdk_frame.y, gdk_frame.width, gdk_frame.height});
    // Kept before any event goes out, so that a listener asking for the geometry gets the new
    // frame.
    keep_frame(frame);
    // A placed window shown again goes back where it last was, not to the place first asked for.
    if (!awaiting_placement_) intended_position_ = {frame.x, frame.y};
    PhysicalPosition position{to_i32(frame.x * s), to_i32(frame.y * s)};
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    PhysicalSize size{static_cast<std::uint32_t>(width * s), static_cast<std::uint32_t>(height * s)};
    bool ignored = false;
    // Configure events also come when nothing moved, so only a real difference is passed on: a
    // drag from 100,100 to 140,100 gives one moved event and no resized one. The new value is
    // stored before delivery, so a listener that causes another configure does not get the same
    // event twice.
    if (!(position == last_position_)) {
        last_position_ = position;
        WindowEvent moved;
        moved.kind = WindowEvent::Kind::moved;
        moved.position = position;
        app_.deliver_window_event(label_, moved, ignored);
    }
    // Compares the inner size, without decorations, while the position above is that of the outer
    // frame.
    if (!(size == last_size_)) {
        last_size_ = size;
        WindowEvent resized;
        resized.kind = WindowEvent::Kind::resized;
        resized.size = size;
        app_.deliver_window_event(label_, resized, ignored);
    }
}

}  // namespace teroa::platform::gtk
