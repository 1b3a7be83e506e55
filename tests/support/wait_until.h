#pragma once

#include <chrono>
#include <thread>

// Waiting for a condition in tests. A test waits for the very thing it checks, with a deadline far
// above what an idle machine needs: the machine running the tests may be fully loaded.
namespace teroa::testing {

inline constexpr std::chrono::milliseconds generous_deadline = std::chrono::seconds(60);

// Checks `done` every `poll` until it holds; false once `limit` has passed without it.
template <class Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds limit = generous_deadline,
                std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace teroa::testing
