#include <glib.h>

#include <algorithm>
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
    std::vector<std::shared_ptr<GtkWebWindow>> windows;
    std::vector<EndedWindow> ended;
    for (const std::string& label : labels)
        if (std::shared_ptr<GtkWebWindow> window = gtk_window(label)) {
            windows.push_back(window);
            ended.push_back(EndedWindow{label, window->see_through()});
        }
    const std::vector<PageRecovery> plan = plan_page_recovery(answer, ended);
    std::fprintf(stderr, "%s\n", web_process_ended_line(end_reason_, plan).c_str());
    const bool noticed = std::find(plan.begin(), plan.end(), PageRecovery::notice) != plan.end();
    std::vector<std::string> kept;
    if (!noticed) kept.swap(notice_windows_);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        std::erase(kept, ended[i].label);
        if (plan[i] != PageRecovery::reload &&
            std::find(notice_windows_.begin(), notice_windows_.end(), ended[i].label) == notice_windows_.end())
            notice_windows_.push_back(ended[i].label);
        windows[i]->recover_page(plan[i]);
    }
    // The notice's own window came back without it: nobody is left to answer it for the windows
    // it kept, so they come back too.
    for (const std::string& label : kept)
        if (std::shared_ptr<GtkWebWindow> window = gtk_window(label)) window->reload_after_notice();
}

void GtkApp::web_process_notice_answered(const std::string& label) {
    std::vector<std::string> labels;
    labels.swap(notice_windows_);
    for (const std::string& other : labels)
        if (other != label)
            if (std::shared_ptr<GtkWebWindow> window = gtk_window(other)) window->reload_after_notice();
}

}  // namespace teroa::platform::gtk
