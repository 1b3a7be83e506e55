#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "platform/external_links.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/gtk_window_support.h"
#include "platform/gtk/media_permission.h"
#include "platform/gtk/page_bridge.h"
#include "platform/gtk/web_process_ends.h"

// The web view of a window: its settings, the shared web process, navigation and permissions.
namespace teroa::platform::gtk {
namespace {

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
    self_of(data)->handle_navigation(link.url);
    return FALSE;
}

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "out of memory";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "terminated";
    }
    return "unknown reason";
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    self_of(data)->handle_web_process_ended(termination_reason(reason));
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

void on_script_done(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);
}

WebKitSettings* new_page_settings(bool composited) {
    WebKitSettings* settings = webkit_settings_new();
    // Without compositing a page renders in software, starts faster and needs no GPU.
    webkit_settings_set_hardware_acceleration_policy(
        settings, composited ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Voice calls: microphone capture and peer connections; who may capture is decided per
    // request by on_permission_request.
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
    return settings;
}

// Loop thread only; kept for the life of the process.
WebKitSettings* page_settings(bool composited) {
    static WebKitSettings* plain = new_page_settings(false);
    static WebKitSettings* see_through = new_page_settings(true);
    return composited ? see_through : plain;
}

}  // namespace

void GtkWebWindow::make_web_view() {
    // Related views share the first view's web process. Views of one kind share one settings
    // object: a view made with defaults would composite through GL, a rasteriser and a compositor
    // thread per page, many megabytes each in the shared web process. A see-through window composites
    // all the same: drawn without it, a page's transparent parts keep what the last frames drew there.
    WebKitSettings* settings = page_settings(transparent_);
    WebKitWebView* view = nullptr;
    if (app_.process_anchor() == nullptr) {
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(),
                                            "settings", settings, "user-content-manager", content_, nullptr));
        app_.set_process_anchor(view);
    } else {
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", app_.process_anchor(),
                                            "settings", settings, "user-content-manager", content_, nullptr));
    }
    view_ = view;
    clear_view_background();
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
}

std::string GtkWebWindow::page_title_for_test() const {
    const char* title = view_ != nullptr ? webkit_web_view_get_title(view_) : nullptr;
    return title != nullptr ? title : "";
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

void GtkWebWindow::handle_load_started() {
    page_ready_ = false;
    const char* uri = webkit_web_view_get_uri(view_);
    showing_notice_ = uri != nullptr && notice_uri() == uri;
    if (recovered_scripts_ == RecoveredScripts::armed) {
        recovered_scripts_ = RecoveredScripts::in_use;
    } else if (recovered_scripts_ == RecoveredScripts::in_use) {
        // A load after the recovered one is a page of its own again.
        install_bridge_scripts(false);
        recovered_scripts_ = RecoveredScripts::none;
    }
}

std::string GtkWebWindow::notice_uri() const { return app_.page_url(web_process_notice_path); }

void GtkWebWindow::handle_navigation(const std::string& uri) {
    // The notice's button: this page comes back as a recovery, and so does every window that the
    // notice kept.
    if (!showing_notice_ || uri == notice_uri()) return;
    arm_recovered_scripts();
    app_.web_process_notice_answered(label_);
}

void GtkWebWindow::handle_web_process_ended(const char* reason) {
    // Events sent now would go nowhere; they wait for the reloaded page.
    page_ready_ = false;
    if (!showing_notice_) {
        const char* uri = webkit_web_view_get_uri(view_);
        if (uri != nullptr && *uri != '\0') page_uri_ = uri;
    }
    app_.web_process_ended(label_, reason);
}

void GtkWebWindow::recover_page(PageRecovery how) {
    if (view_ == nullptr || page_uri_.empty()) return;
    switch (how) {
        case PageRecovery::reload:
            arm_recovered_scripts();
            webkit_web_view_load_uri(view_, page_uri_.c_str());
            break;
        case PageRecovery::notice: {
            const std::string html = web_process_notice_html(page_uri_);
            webkit_web_view_load_html(view_, html.c_str(), notice_uri().c_str());
            break;
        }
        case PageRecovery::hidden_until_retry:
            // Its page is gone: nothing in it could be pressed, and it must not catch the pointer.
            if (!held_hidden_) show_when_back_ = gtk_widget_get_visible(window_) != FALSE;
            held_hidden_ = true;
            gtk_widget_hide(window_);
            awaiting_placement_ = false;
            break;
    }
}

void GtkWebWindow::reload_after_notice() {
    if (view_ == nullptr || page_uri_.empty()) return;
    arm_recovered_scripts();
    webkit_web_view_load_uri(view_, page_uri_.c_str());
}

Status GtkWebWindow::end_web_process() {
    return change([](GtkWebWindow& w) {
        if (w.view_ != nullptr) webkit_web_view_terminate_web_process(w.view_);
        return ok_status();
    });
}

std::string GtkWebWindow::current_origin() const {
    const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
    return origin_of(uri != nullptr ? uri : "");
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

}  // namespace teroa::platform::gtk
