#include <glib.h>

#include <chrono>
#include <cstdio>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/web_process_ends.h"

// Bringing the pages back after their web process ended.
namespace teroa::platform::gtk {
namespace {

// Long enough for every view of the ended process to have said so.
constexpr guint gather_ms = 50;

}  // namespace

void GtkApp::web_process_ended(const std::string& label, const std::string& reason) {
    if (exiting_) return;
    if (ended_windows_.empty()) {
        end_reason_ = reason;
        recovery_source_ = g_timeout_add(gather_ms, [](gpointer data) -> gboolean {
            static_cast<GtkApp*>(data)->recover_from_web_process_end();
            return G_SOURCE_REMOVE;
        }, this);
    }
    ended_windows_.push_back(label);
}

void GtkApp::recover_from_web_process_end() {
    recovery_source_ = 0;
    std::vector<std::string> labels;
    labels.swap(ended_windows_);
    const WebProcessAnswer answer = record_web_process_end(web_process_ends_, std::chrono::steady_clock::now());
    std::fprintf(stderr, "%s\n", web_process_ended_line(end_reason_, labels.size(), answer).c_str());
    for (const std::string& label : labels)
        if (std::shared_ptr<GtkWebWindow> window = gtk_window(label))
            window->recover_page(answer == WebProcessAnswer::show_notice);
}

}  // namespace teroa::platform::gtk
