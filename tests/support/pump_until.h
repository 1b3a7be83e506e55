#pragma once

#include <glib.h>

#include <chrono>
#include <thread>

#include "support/wait_until.h"

// Waiting for a condition while running the GLib loop of this thread, for tests whose answers come
// from that loop (GTK windows, web views, D-Bus replies).
namespace teroa::testing {

// Runs the default main context until `done` holds; false once `limit` has passed without it.
// `poll` spaces the checks of a costly condition (a screen read, a program run); the loop keeps
// running in between.
template <class Predicate>
bool pump_until(Predicate done, std::chrono::milliseconds limit = generous_deadline,
                std::chrono::milliseconds poll = std::chrono::milliseconds(0)) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        const auto next_check = Clock::now() + poll;
        do {
            if (Clock::now() > deadline) return done();
            if (!g_main_context_iteration(nullptr, FALSE))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (Clock::now() < next_check);
    }
    return true;
}

}  // namespace teroa::testing
