#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace teroa::platform {

// The threads that run page calls and task commands. A command may block for a long time (the
// sign-in listener waits up to 120 s), so the pool adds a thread whenever every thread is busy,
// up to `max_threads`; beyond that jobs wait their turn.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t max_threads = 32);
    ~WorkerPool();  // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);
    // Waits until no job is queued or running (tests).
    void wait_idle();
    std::size_t thread_count();

private:
    void work();

    std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_threads_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
};

}  // namespace teroa::platform
