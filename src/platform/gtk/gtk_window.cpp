#include "platform/gtk/gtk_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <limits>

// Xlib defines Status as a macro; ours is a type.
#undef Status

#include "core/json.h"
#include "platform/command_channel.h"
#include "platform/external_links.h"
#include "platform/gtk/builtin_operations.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/media_permission.h"
#include "platform/gtk/page_bridge.h"

namespace teroa::platform::gtk {
namespace {

std::int32_t to_i32(double value) {
    if (std::isnan(value)) return 0;
    double rounded = std::round(value);
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

int to_gdk(double logical) { return std::max(1, to_i32(logical)); }

GtkWebWindow* self_of(gpointer data) { return static_cast<GtkWebWindow*>(data); }

void on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                gpointer data) {
    self_of(data)->handle_page_message(message, reply);
}

gboolean on_message_with_reply(WebKitUserContentManager* manager, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer data) {
    on_message(manager, message, reply, data);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_STARTED) self_of(data)->handle_load_started();
}

LinkNavigation link_navigation_of(WebKitNavigationAction* action, bool new_window) {
    LinkNavigation link;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    link.url = uri != nullptr ? uri : "";
    link.link_click =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    link.mouse_button = webkit_navigation_action_get_mouse_button(action);
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    link.ctrl = (modifiers & GDK_CONTROL_MASK) != 0;
    link.shift = (modifiers & GDK_SHIFT_MASK) != 0;
    link.alt = (modifiers & GDK_MOD1_MASK) != 0;
    link.meta = (modifiers & (GDK_META_MASK | GDK_SUPER_MASK)) != 0;
    if (new_window) {
        const char* target = webkit_navigation_action_get_frame_name(action);
        link.target = target != nullptr ? target : "";
    }
    return link;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    if (!new_window && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    LinkNavigation link = link_navigation_of(action, new_window);
    if (opens_with_system_handler(link)) {
        webkit_policy_decision_ignore(decision);
        self_of(data)->open_with_system_handler(link.url);
        return TRUE;
    }
    // No window of ours opens from a page, and no page of another origin loads in one.
    if (new_window || !self_of(data)->allow_navigation(link.url)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

MediaRequestKind media_request_kind(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return MediaRequestKind::user_media;
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return MediaRequestKind::device_info;
    return MediaRequestKind::other;
}

// Every permission request is answered here, so none waits for a prompt the shell never shows.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    if (self_of(data)->grants_permission(media_request_kind(request)))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) { self_of(data)->handle_destroyed(); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    return self_of(data)->handle_delete() ? TRUE : FALSE;
}

gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    self_of(data)->handle_configure();
    return FALSE;
}

gboolean on_property_notify(GtkWidget*, GdkEventProperty* event, gpointer data) {
    if (event->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))
        self_of(data)->handle_frame_extents_changed();
    return FALSE;
}

void on_unrealize(GtkWidget*, gpointer data) { self_of(data)->handle_unrealized(); }

gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer data) {
    self_of(data)->handle_mapped();
    return FALSE;
}

// The monitor that holds most of the frame, as the window manager would say; none when the frame
// lies on no monitor.
std::optional<Monitor> monitor_holding_most(const Rect& frame, const std::vector<Monitor>& monitors) {
    std::optional<Monitor> best;
    long long best_area = 0;
    for (const Monitor& monitor : monitors) {
        long long left = std::max<long long>(frame.position.x, monitor.position.x);
        long long top = std::max<long long>(frame.position.y, monitor.position.y);
        long long right =
            std::min<long long>(frame.position.x + static_cast<long long>(frame.size.width),
                                monitor.position.x + static_cast<long long>(monitor.size.width));
        long long bottom =
            std::min<long long>(frame.position.y + static_cast<long long>(frame.size.height),
                                monitor.position.y + static_cast<long long>(monitor.size.height));
        long long area = (right > left && bottom > top) ? (right - left) * (bottom - top) : 0;
        if (area > best_area) {
            best_area = area;
            best = monitor;
        }
    }
    return best;
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    return self_of(data)->draw_background(cr) ? TRUE : FALSE;
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);
}

void on_dispatch_done(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);
}

std::string string_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (value != nullptr && jsc_value_is_string(value)) {
        char* chars = jsc_value_to_string(value);
        text = chars;
        g_free(chars);
    }
    if (value != nullptr) g_object_unref(value);
    return text;
}

}  // namespace

GtkWebWindow::GtkWebWindow(GtkApp& app, std::string label) : app_(app), label_(std::move(label)) {}

GtkWebWindow::~GtkWebWindow() = default;

Result<std::shared_ptr<GtkWebWindow>> GtkWebWindow::create(GtkApp& app, const WindowSpec& spec) {
    std::shared_ptr<GtkWebWindow> self(new GtkWebWindow(app, spec.label));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (window == nullptr) return fail("failed to create window " + spec.label);
    self->window_ = window;
    gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
    gtk_window_set_role(GTK_WINDOW(window), spec.label.c_str());

    // Transparency needs the RGBA visual before the window is realised and a compositor to blend.
    self->transparent_ = spec.transparent && app.transparency_available();
    if (self->transparent_) {
        GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
        gtk_widget_set_visual(window, visual);
        gtk_widget_set_app_paintable(window, TRUE);
        self->background_ = Rgba{0, 0, 0, 0};
    }
    g_signal_connect(window, "draw", G_CALLBACK(on_draw), self.get());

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
    if (spec.min_size) self->min_size_ = spec.min_size;
    if (spec.max_size) self->max_size_ = spec.max_size;
    self->apply_geometry_hints();
    if (spec.position)
        gtk_window_move(GTK_WINDOW(window), to_i32(spec.position->x), to_i32(spec.position->y));
    std::optional<Icon> icon = app.default_window_icon();
    if (icon && icon->width > 0 &&
        icon->rgba.size() == static_cast<std::size_t>(icon->width) * icon->height * 4) {
        GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                      static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
        gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
        g_object_unref(pixbuf);
        g_bytes_unref(bytes);
    }

    // One content manager per view: the message handler knows which window spoke.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    self->content_ = content;
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_handler,
                                                                           bridge_world);
    std::string signal = std::string("script-message-with-reply-received::") + bridge_handler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message_with_reply), self.get());
    std::string page_script(page_world_bridge_script());
    std::string isolated_script(isolated_world_bridge_script());
    WebKitUserScript* page_side =
        webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    WebKitUserScript* isolated_side = webkit_user_script_new_for_world(
        isolated_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, isolated_side);
    webkit_user_content_manager_add_script(content, page_side);
    webkit_user_script_unref(page_side);
    webkit_user_script_unref(isolated_side);

    WebKitWebView* view = nullptr;
    if (app.process_anchor() == nullptr) {
        WebKitSettings* settings = webkit_settings_new();
        // Software rendering starts faster and needs no GPU; the pages are plain documents.
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        // Voice calls: microphone capture and peer connections; who may capture is decided per
        // request by on_permission_request.
        webkit_settings_set_enable_media_stream(settings, TRUE);
        webkit_settings_set_enable_webrtc(settings, TRUE);
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
                                            "settings", settings, "user-content-manager", content, nullptr));
        g_object_unref(settings);
        app.set_process_anchor(view);
    } else {
        // Related views share the first view's web process. Its settings must be passed on: a view
        // made with defaults would composite through GL, a rasteriser and a compositor thread per
        // page, many megabytes each in the shared web process.
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", app.process_anchor(),
                                            "settings", webkit_web_view_get_settings(app.process_anchor()),
                                            "user-content-manager", content, nullptr));
    }
    self->view_ = view;
    if (self->transparent_) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), self.get());
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), self.get());
    g_signal_connect(view, "create", G_CALLBACK(on_create), self.get());
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), self.get());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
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

    webkit_web_view_load_uri(view, app.page_url(spec.url).c_str());
    if (spec.visible) gtk_widget_show(window);
    return self;
}

// --- threading ---

Status GtkWebWindow::gone() const { return fail("window " + label_ + " no longer exists"); }

Status GtkWebWindow::change(std::function<Status(GtkWebWindow&)> operation) {
    if (app_.on_loop_thread()) {
        if (destroyed_) return gone();
        return operation(*this);
    }
    if (destroyed_) return gone();
    std::shared_ptr<GtkWebWindow> self = shared_from_this();
    app_.post([self, operation = std::move(operation)] {
        if (self->destroyed_) return;
        Status done = operation(*self);
        (void)done;  // a queued change has no caller left to hear of its failure
    });
    return ok_status();
}

template <class T>
Result<T> GtkWebWindow::query(std::function<Result<T>(GtkWebWindow&)> question) {
    std::shared_ptr<GtkWebWindow> self = shared_from_this();
    return app_.ask<T>([self, question = std::move(question)]() -> Result<T> {
        if (self->destroyed_) return self->gone().failure();
        return question(*self);
    });
}

double GtkWebWindow::scale() const { return window_ != nullptr ? gtk_widget_get_scale_factor(window_) : 1.0; }

// --- visibility ---

Status GtkWebWindow::show() {
    return change([](GtkWebWindow& w) {
        gtk_widget_show(w.window_);
        return ok_status();
    });
}

Status GtkWebWindow::hide() {
    return change([](GtkWebWindow& w) {
        gtk_widget_hide(w.window_);
        return ok_status();
    });
}

Status GtkWebWindow::set_focus() {
    return change([](GtkWebWindow& w) {
        gtk_window_present(GTK_WINDOW(w.window_));
        return ok_status();
    });
}

Status GtkWebWindow::minimize() {
    return change([](GtkWebWindow& w) {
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
        if (gdk == nullptr) return false;
        return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    });
}

Status GtkWebWindow::destroy() {
    return change([](GtkWebWindow& w) {
        gtk_widget_destroy(w.window_);
        return ok_status();
    });
}

Status GtkWebWindow::close() {
    return change([](GtkWebWindow& w) {
        gtk_window_close(GTK_WINDOW(w.window_));
        return ok_status();
    });
}

// --- geometry ---

Rect GtkWebWindow::frame_now() {
    const double s = scale();
    GdkWindow* gdk = gtk_widget_get_window(window_);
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
    keep_frame(FrameExtents{frame.x, frame.y, frame.width, frame.height});
    return Rect{{to_i32(frame.x * s), to_i32(frame.y * s)},
                {static_cast<std::uint32_t>(frame.width * s), static_cast<std::uint32_t>(frame.height * s)}};
}

Rect GtkWebWindow::frame_kept() {
    if (!frame_ || !gtk_widget_get_realized(window_)) return frame_now();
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
        gtk_window_get_size(GTK_WINDOW(w.window_), &width, &height);
        return PhysicalSize{static_cast<std::uint32_t>(width * s), static_cast<std::uint32_t>(height * s)};
    });
}

Status GtkWebWindow::set_position(Position position) {
    return change([position](GtkWebWindow& w) {
        double x = 0, y = 0;
        if (const auto* physical = std::get_if<PhysicalPosition>(&position)) {
            x = physical->x / w.scale();
            y = physical->y / w.scale();
        } else {
            const auto& logical = std::get<LogicalPosition>(position);
            x = logical.x;
            y = logical.y;
        }
        gtk_window_move(GTK_WINDOW(w.window_), to_i32(x), to_i32(y));
        return ok_status();
    });
}

namespace {
LogicalSize logical_of(const Size& size, double scale) {
    if (const auto* physical = std::get_if<PhysicalSize>(&size))
        return LogicalSize{physical->width / scale, physical->height / scale};
    return std::get<LogicalSize>(size);
}
}  // namespace

Status GtkWebWindow::set_size(Size size) {
    return change([size](GtkWebWindow& w) {
        LogicalSize logical = logical_of(size, w.scale());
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
        if (entry.primary && !primary) primary = entry.monitor;
    }
    // RandR without a primary output: the first monitor is where the desktop starts.
    if (!primary && !monitors.empty()) primary = monitors.front();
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
            std::lock_guard<std::mutex> held(published_mutex_);
            frame = published_frame_;
        }
        std::optional<std::vector<X11Monitor>> monitors = app_.published_monitors();
        if (frame && monitors) {
            Result<PhysicalPosition> cursor = app_.pointer_off_loop();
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

Status GtkWebWindow::set_shadow(bool) {
    // X11 window managers draw no shadow of their own around undecorated windows, and the test
    // compositor draws none either: nothing to switch.
    return change([](GtkWebWindow&) { return ok_status(); });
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

Status GtkWebWindow::set_overlay_icon(std::optional<Icon> icon) {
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

std::string GtkWebWindow::page_title_for_test() const {
    const char* title = view_ != nullptr ? webkit_web_view_get_title(view_) : nullptr;
    return title != nullptr ? title : "";
}

std::string GtkWebWindow::window_title_for_test() const {
    const char* title = window_ != nullptr ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
    return title != nullptr ? title : "";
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

// --- scripts and events ---

Status GtkWebWindow::eval(std::string_view script) {
    return change([text = std::string(script)](GtkWebWindow& w) {
        if (w.view_ == nullptr) return w.gone();
        webkit_web_view_evaluate_javascript(w.view_, text.c_str(), static_cast<gssize>(text.size()), nullptr,
                                            nullptr, nullptr, on_script_done, nullptr);
        return ok_status();
    });
}

Status GtkWebWindow::navigate(std::string_view path) {
    return change([url = app_.page_url(path)](GtkWebWindow& w) {
        if (w.view_ == nullptr) return w.gone();
        webkit_web_view_load_uri(w.view_, url.c_str());
        return ok_status();
    });
}

void GtkWebWindow::on_window_event(WindowEventListener listener) {
    std::lock_guard<std::mutex> held(listeners_mutex_);
    listeners_.push_back(std::move(listener));
}

void GtkWebWindow::run_listeners(const WindowEvent& event, bool& prevent_close) {
    std::vector<WindowEventListener> listeners;
    {
        std::lock_guard<std::mutex> held(listeners_mutex_);
        listeners = listeners_;
    }
    for (const WindowEventListener& listener : listeners)
        listener(event, prevent_close);
}

void GtkWebWindow::deliver_event(const std::string& event, const std::string& payload_json) {
    if (destroyed_ || view_ == nullptr) return;
    pending_events_.emplace_back(event, payload_json);
    if (page_ready_) flush_events();
}

void GtkWebWindow::flush_events() {
    std::vector<std::pair<std::string, std::string>> events;
    events.swap(pending_events_);
    for (const auto& [event, payload] : events) {
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert(&arguments, "event", "s", event.c_str());
        g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
        webkit_web_view_call_async_javascript_function(view_, dispatch_call, -1,
                                                       g_variant_dict_end(&arguments), bridge_world, nullptr,
                                                       nullptr, on_dispatch_done, nullptr);
    }
}

void GtkWebWindow::handle_load_started() { page_ready_ = false; }

std::string GtkWebWindow::current_origin() const {
    const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
    return origin_of(uri != nullptr ? uri : "");
}

void GtkWebWindow::handle_page_message(JSCValue* message, WebKitScriptMessageReply* reply) {
    std::string kind = string_property(message, "kind");
    if (kind == "ready") {
        page_ready_ = true;
        flush_events();
        webkit_script_message_reply_return_value(reply, jsc_value_new_null(jsc_value_get_context(message)));
        return;
    }
    if (kind != "call") {
        webkit_script_message_reply_return_error_message(reply, "unknown bridge message");
        return;
    }
    PageCall call;
    call.name = string_property(message, "name");
    call.window_label = label_;
    // The caller is the window whose content manager received the message and the origin of the
    // document that its view shows; nothing the page sent decides either.
    call.origin = current_origin();
    Result<json::Value> args = json::parse(string_property(message, "args"));
    if (!args.ok()) {
        webkit_script_message_reply_return_error_message(
            reply, ("invalid command arguments: " + args.error()).c_str());
        return;
    }
    call.args.value = std::move(args).value();

    JSCContext* context = jsc_value_get_context(message);
    g_object_ref(context);
    webkit_script_message_reply_ref(reply);
    GtkApp* app = &app_;
    Responder responder([app, context, reply](CallOutcome outcome) {
        app->post([context, reply, outcome = std::move(outcome)] {
            if (outcome.ok) {
                JSCValue* value = jsc_value_new_string(context, outcome.body.c_str());
                webkit_script_message_reply_return_value(reply, value);
                g_object_unref(value);
            } else {
                webkit_script_message_reply_return_error_message(reply, outcome.body.c_str());
            }
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    });
    // The framework's own operations are answered here after the permission check; the rest go to
    // the shell's command channel, which checks them the same way. Both run on the worker pool.
    if (call.name.rfind("plugin:", 0) == 0) {
        std::shared_ptr<GtkWebWindow> self = shared_from_this();
        app_.workers().post([self, call = std::move(call), responder = std::move(responder)] {
            Status permitted = self->app_.admit(call);
            if (!permitted.ok()) {
                responder.reject(permitted.error());
                return;
            }
            Result<std::string> reply_json =
                run_builtin_operation(self->app_, *self, call.name, call.args.value);
            if (reply_json.ok())
                responder.resolve(*reply_json);
            else
                responder.reject(reply_json.error());
        });
        return;
    }
    deliver_page_call(app_, std::move(call), std::move(responder));
}

Status GtkWebWindow::start_dragging() {
    return change([](GtkWebWindow& w) {
        GdkDisplay* display = gtk_widget_get_display(w.window_);
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(w.window_), 1, x, y, GDK_CURRENT_TIME);
        return ok_status();
    });
}

void GtkWebWindow::open_with_system_handler(const std::string& url) {
    // Starting the handler may wait on the session bus; the loop goes on meanwhile.
    GtkApp* app = &app_;
    app_.workers().post([app, url] {
        Status opened = app->opener().open_url(url);
        if (!opened.ok())
            std::fprintf(stderr, "failed to open link %s: %s\n", url.c_str(), opened.error().c_str());
    });
}

bool GtkWebWindow::allow_navigation(const std::string& uri) {
    if (foreign_allowed_ && *foreign_allowed_ == uri) {
        foreign_allowed_.reset();
        return true;
    }
    return origin_of(uri) == app_.own_origin();
}

bool GtkWebWindow::grants_permission(MediaRequestKind kind) const {
    return grants_media_permission(kind, current_origin(), app_.own_origin());
}

void GtkWebWindow::load_foreign_html_for_test(const std::string& html, const std::string& base_uri) {
    foreign_allowed_ = base_uri;
    webkit_web_view_load_html(view_, html.c_str(), base_uri.c_str());
}

// --- lifecycle ---

bool GtkWebWindow::handle_delete() {
    bool prevent = false;
    WindowEvent event;
    event.kind = WindowEvent::Kind::close_requested;
    app_.deliver_window_event(label_, event, prevent);
    return prevent;  // true keeps the window
}

void GtkWebWindow::handle_destroyed() {
    if (destroyed_.exchange(true)) return;
    if (content_ != nullptr) {
        g_signal_handlers_disconnect_by_data(content_, this);
        g_object_unref(content_);
        content_ = nullptr;
    }
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
    view_ = nullptr;
    window_ = nullptr;
    bool ignored = false;
    WindowEvent event;
    event.kind = WindowEvent::Kind::destroyed;
    app_.deliver_window_event(label_, event, ignored);
    app_.window_destroyed(label_);  // may release this object: nothing after it
}

void GtkWebWindow::handle_frame_extents_changed() { keep_frame(std::nullopt); }

void GtkWebWindow::handle_unrealized() { keep_frame(std::nullopt); }

void GtkWebWindow::keep_frame(std::optional<FrameExtents> frame) {
    frame_ = frame;
    std::lock_guard<std::mutex> held(published_mutex_);
    if (!frame) {
        published_frame_.reset();
        return;
    }
    const double s = scale();
    published_frame_ = PublishedFrame{
        Rect{{to_i32(frame->x * s), to_i32(frame->y * s)},
             {static_cast<std::uint32_t>(frame->width * s), static_cast<std::uint32_t>(frame->height * s)}},
        s};
}

void GtkWebWindow::handle_configure() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk == nullptr) return;
    double s = scale();
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    keep_frame(FrameExtents{frame.x, frame.y, frame.width, frame.height});
    PhysicalPosition position{to_i32(frame.x * s), to_i32(frame.y * s)};
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    PhysicalSize size{static_cast<std::uint32_t>(width * s), static_cast<std::uint32_t>(height * s)};
    bool ignored = false;
    if (!(position == last_position_)) {
        last_position_ = position;
        WindowEvent moved;
        moved.kind = WindowEvent::Kind::moved;
        moved.position = position;
        app_.deliver_window_event(label_, moved, ignored);
    }
    if (!(size == last_size_)) {
        last_size_ = size;
        WindowEvent resized;
        resized.kind = WindowEvent::Kind::resized;
        resized.size = size;
        app_.deliver_window_event(label_, resized, ignored);
    }
}

}  // namespace teroa::platform::gtk
