/*
 * Lets pointer pollers sleep until a process-wide count, guarded by a mutex, moves on. A poller
 * reads the count, looks at its window, then waits with the count it read, so a change made during
 * the look is not lost.
 */
#include "windows/pointer_wake.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace teroa::windows {

namespace {

struct PointerChanges {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;
};

PointerChanges& pointer_changes() {
    static PointerChanges changes;
    return changes;
}

// Registered in the application's state: the platform is asked once.
struct WidgetPointerWatch {
    std::once_flag asked;
    bool moves_reported = false;
};

}  // namespace

void wake_widget_pointer_pollers() {
    PointerChanges& changes = pointer_changes();
    {
        std::lock_guard<std::mutex> held(changes.mutex);
        ++changes.count;
    }
    changes.changed.notify_all();
}

std::uint64_t widget_pointer_changes() {
    PointerChanges& changes = pointer_changes();
    std::lock_guard<std::mutex> held(changes.mutex);
    return changes.count;
}

// The condition is tested before sleeping and after each wakeup, so a spurious wakeup does not end
// the wait.
void wait_for_widget_pointer_change(std::uint64_t seen, std::optional<PointerClock::time_point> until) {
    PointerChanges& changes = pointer_changes();
    std::unique_lock<std::mutex> held(changes.mutex);
    const auto moved_on = [&] { return changes.count != seen; };
    if (until)
        changes.changed.wait_until(held, *until, moved_on);
    else
        changes.changed.wait(held, moved_on);
}

bool watch_widget_pointer_inputs(platform::App& app) {
    app.states().manage(std::make_shared<WidgetPointerWatch>());  // the first one stays
    std::shared_ptr<WidgetPointerWatch> watch = app.states().get<WidgetPointerWatch>();
    // Threads arriving during the first call wait for it to finish, so the answer read below is
    // already stored.
    std::call_once(watch->asked, [&] { watch->moves_reported = app.watch_pointer_geometry(wake_widget_pointer_pollers); });
    return watch->moves_reported;
}

}  // namespace teroa::windows
