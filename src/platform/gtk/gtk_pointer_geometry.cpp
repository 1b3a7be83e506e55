/*
 * Listeners live in a shared list that is never altered once published: registering swaps in a
 * longer copy under geometry_mutex_, and telling walks whichever list it picked up.
 */
#include <cstdio>

#include "platform/gtk/gtk_app.h"

// Who hears that the pointer geometry changed: the listeners of watch_pointer_geometry(), told by
// the pointer watch of every move and by the loop of every window and monitor change.
namespace teroa::platform::gtk {

bool GtkApp::watch_pointer_geometry(std::function<void()> listener) {
    std::lock_guard<std::mutex> held(geometry_mutex_);
    auto listeners = geometry_listeners_ ? std::make_shared<std::vector<std::function<void()>>>(*geometry_listeners_)
                                         : std::make_shared<std::vector<std::function<void()>>>();
    listeners->push_back(std::move(listener));
    geometry_listeners_ = std::move(listeners);
    // Only the first call tries to start the watch. After a failure later calls also return false,
    // yet their listeners stay registered and still hear tell_pointer_geometry_changed() from
    // elsewhere.
    if (!pointer_watch_tried_) {
        pointer_watch_tried_ = true;
        std::string name;
        {
            // Taken while geometry_mutex_ is held, so taking the two in the opposite order could
            // deadlock.
            std::lock_guard<std::mutex> published(published_mutex_);
            name = display_name_;
        }
        Result<std::unique_ptr<X11PointerWatch>> watch =
            X11PointerWatch::start(name, [this](const PointerReading& reading) {
                // Shared before the listeners are told, so that one asking for the cursor can find
                // this reading.
                if (reading.cursor.ok()) share_cursor(*reading.cursor, reading.asked_at);
                tell_pointer_geometry_changed();
            });
        if (watch.ok())
            pointer_watch_ = std::move(watch).value();
        else
            std::fprintf(stderr, "pointer moves are not reported: %s\n", watch.error().c_str());
    }
    return pointer_watch_ != nullptr;
}

void GtkApp::tell_pointer_geometry_changed() {
    std::shared_ptr<const std::vector<std::function<void()>>> listeners;
    {
        // Held only for the pointer copy: a listener may itself register another, which is first
        // told next time.
        std::lock_guard<std::mutex> held(geometry_mutex_);
        listeners = geometry_listeners_;
    }
    if (!listeners) return;
    for (const std::function<void()>& listener : *listeners)
        listener();
}

}  // namespace teroa::platform::gtk
