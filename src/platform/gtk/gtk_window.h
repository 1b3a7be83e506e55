#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/media_permission.h"
#include "platform/gtk/web_process_ends.h"
#include "platform/window.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;

namespace teroa::platform::gtk {

class GtkApp;

// One GtkWindow holding one WebKitWebView with a content manager of its own, so that every page
// message names its window. Operations on the loop thread act at once; from other threads changes
// are queued to the loop and queries wait for its answer.
class GtkWebWindow final : public Window, public std::enable_shared_from_this<GtkWebWindow> {
public:
    // Loop thread only.
    static Result<std::shared_ptr<GtkWebWindow>> create(GtkApp& app, const WindowSpec& spec);
    ~GtkWebWindow() override;

    const std::string& label() const override { return label_; }

    Status show() override;
    Status hide() override;
    Status set_focus() override;
    Status minimize() override;
    Status unminimize() override;
    Result<bool> is_visible() override;
    Result<bool> is_minimized() override;
    Status destroy() override;
    // Ends the web process that draws this window's page at once (the program's exit).
    Status end_web_process();
    Status close() override;

    Result<PhysicalPosition> outer_position() override;
    Result<PhysicalSize> outer_size() override;
    Result<PhysicalSize> inner_size() override;
    Status set_position(Position position) override;
    Status set_size(Size size) override;
    Status set_min_size(std::optional<Size> size) override;
    Status set_max_size(std::optional<Size> size) override;
    Result<double> scale_factor() override;
    Result<std::optional<Monitor>> current_monitor() override;
    Result<PointerGeometry> pointer_geometry() override;

    Status set_always_on_top(bool on) override;
    Status set_ignore_cursor_events(bool ignore) override;
    Status set_input_region(std::optional<InputRegion> region) override;
    Status set_shadow(bool on) override;
    Status set_background_color(std::optional<Rgba> color) override;
    Status set_overlay_icon(std::optional<Icon> icon) override;

    Status eval(std::string_view script) override;
    Status navigate(std::string_view path) override;
    void on_window_event(WindowEventListener listener) override;

    // Starts the window manager's move of the window under the pointer (a page's drag handle).
    Status start_dragging();

    // --- backend internals, loop thread only ---
    // Sends one event to the page's dispatcher, or keeps it until the page is ready.
    void deliver_event(const std::string& event, const std::string& payload_json);
    void run_listeners(const WindowEvent& event, bool& prevent_close);
    // Test seam: shows a page of a foreign origin in this window (navigation to other origins is
    // otherwise refused), to prove that its calls are refused.
    void load_foreign_html_for_test(const std::string& html, const std::string& base_uri);
    std::optional<std::string> overlay_icon_for_test() const;
    std::string page_title_for_test() const;
    // The window's own title (its name on the X server).
    std::string window_title_for_test() const;
    // Whether the window was last told to ignore the cursor.
    bool ignores_cursor_for_test() const { return ignores_cursor_; }

    // Signal handlers.
    // A page's call arrives as its call text; the isolated side's own messages as objects.
    void handle_page_message(JSCValue* message, WebKitScriptMessageReply* reply);
    void handle_bridge_message(JSCValue* message, WebKitScriptMessageReply* reply);
    void handle_load_started();
    // The web process that drew this page has ended; the app gathers the windows it served.
    void handle_web_process_ended(const char* reason);
    // Loads the page that the ended process showed again, shows the notice that offers to, or
    // hides the window until the notice is answered.
    void recover_page(PageRecovery how);
    // The notice was answered in another window: this one loads its page again too.
    void reload_after_notice();
    // A see-through window (a widget) lies over others and never shows the notice.
    bool see_through() const { return see_through_; }
    bool allow_navigation(const std::string& uri);
    // An allowed navigation of this window's page is about to start.
    void handle_navigation(const std::string& uri);
    bool grants_permission(MediaRequestKind kind) const;
    // A link the user asked to open outside (a new-window or modified click): to the opener.
    void open_with_system_handler(const std::string& url);
    void handle_destroyed();
    bool handle_delete();
    void handle_configure();
    void handle_frame_extents_changed();
    void handle_unrealized();
    void handle_mapped();
    // The window manager has mapped a window that was shown: its frame is the one it placed.
    void handle_placed();
    bool draw_background(void* cairo);

private:
    GtkWebWindow(GtkApp& app, std::string label);
    // Steps of create(), each in the file of its concern.
    void make_transparent(bool wanted);
    void clear_view_background();
    void make_bridge_content();
    // The bridge's two scripts, the page's side telling whether the shell loaded it again after
    // its web process ended.
    void install_bridge_scripts(bool recovered);
    // The next document this window loads is told that it is a recovery; the one after it is not.
    void arm_recovered_scripts();
    void make_web_view();
    Status change(std::function<Status(GtkWebWindow&)> operation);
    template <class T>
    Result<T> query(std::function<Result<T>(GtkWebWindow&)> question);
    Status gone() const;
    // Shows the window (raised and focused when `present`); a hidden one then awaits its placement.
    void show_now(bool present = false);
    void apply_geometry_hints();
    void flush_events();
    void apply_input_shape();
    bool takes_whole_window() const;
    std::string current_origin() const;
    double scale() const;
    // The outer frame in physical pixels, asked of the X server.
    Rect frame_now();
    // The same from the last configure event of the realised window; asked afresh without one.
    Rect frame_kept();

    GtkApp& app_;
    std::string label_;
    std::atomic<bool> destroyed_{false};

    // Loop thread only.
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    bool transparent_ = false;
    bool ignores_cursor_ = false;
    std::optional<InputRegion> input_region_;
    bool resizable_ = true;
    std::optional<LogicalSize> min_size_;
    std::optional<LogicalSize> max_size_;
    std::optional<Rgba> background_;
    std::optional<Icon> overlay_icon_;
    bool page_ready_ = false;
    std::vector<std::pair<std::string, std::string>> pending_events_;
    std::optional<std::string> foreign_allowed_;
    // The page to load again after its web process ended, and whether the notice shows instead.
    std::string page_uri_;
    bool showing_notice_ = false;
    bool see_through_ = false;
    // The bridge scripts tell of a recovery from arm_recovered_scripts() until the load after the
    // recovered one starts.
    enum class RecoveredScripts { none, armed, in_use };
    RecoveredScripts recovered_scripts_ = RecoveredScripts::none;
    // Hidden while its page is gone after repeated ends; shown again (when it was meant to be
    // visible) once its page is back. Showing and hiding meanwhile change only that wish.
    bool held_hidden_ = false;
    bool show_when_back_ = false;
    std::string notice_uri() const;
    PhysicalPosition last_position_{INT32_MIN, INT32_MIN};
    PhysicalSize last_size_;
    // The realised window's frame in GDK's units, as of its last configure event.
    struct FrameExtents {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    std::optional<FrameExtents> frame_;
    void keep_frame(std::optional<FrameExtents> frame);
    // The frame to report of what the X server says: from a window shown and not yet placed by the
    // window manager, which says 0,0 while it frames it, the place the window is going to.
    FrameExtents reported_frame(FrameExtents frame) const;
    // In GDK's units: the place last asked for or, once placed, where the window manager put it.
    std::optional<std::pair<int, int>> intended_position_;
    bool awaiting_placement_ = false;
    // The kept frame in physical pixels and the scale, for threads off the loop.
    struct PublishedFrame {
        Rect frame;
        double scale = 1;
    };
    std::mutex published_mutex_;
    std::optional<PublishedFrame> published_frame_;

    std::mutex listeners_mutex_;
    std::vector<WindowEventListener> listeners_;
};

}  // namespace teroa::platform::gtk
