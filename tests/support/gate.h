#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/wait_until.h"

// A gate that work under test (an extraction, a copy) waits at until the test opens it, so that a
// test can look at what the rest of the program does while that work is held.
namespace teroa::testing {

class Gate {
public:
    void wait_open() {
        std::unique_lock held(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(held, [this] { return open_; });
    }
    void open() {
        std::lock_guard held(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Whether `count` waits have begun (also those that passed the open gate) within the deadline.
    bool wait_for_waiters(int count, std::chrono::milliseconds deadline = generous_deadline) {
        std::unique_lock held(mutex_);
        return changed_.wait_for(held, deadline, [&] { return waiting_ >= count; });
    }
    int waiters() {
        std::lock_guard held(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

}  // namespace teroa::testing
