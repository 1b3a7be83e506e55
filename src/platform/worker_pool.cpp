/*
 * Runs posted jobs in queue order on threads that are started on demand and stay until the
 * destructor. One mutex guards the queue, the counters and the stop flag; work gives it up only
 * while it waits or runs a job.
 */
#include "platform/worker_pool.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace teroa::platform {

WorkerPool::WorkerPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> held(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The lock is already released here, because workers need it to drain the queue and leave.
    for (std::thread& thread : threads_)
        thread.join();
}

void WorkerPool::post(std::function<void()> job) {
    std::unique_lock<std::mutex> held(mutex_);
    jobs_.push_back(std::move(job));
    // A notified thread counts as idle until it wakes, so idle threads are weighed against the
    // queue length: with one idle and two jobs queued, 1 < 2 starts another.
    if (idle_threads_ < jobs_.size() && threads_.size() < max_threads_) {
        threads_.emplace_back([this] { work(); });
    }
    held.unlock();
    wake_.notify_one();
}

void WorkerPool::wait_idle() {
    std::unique_lock<std::mutex> held(mutex_);
    // A job leaves the queue before it runs, so running_ must be checked too. Calling this from
    // inside a job would never return.
    idle_.wait(held, [this] { return jobs_.empty() && running_ == 0; });
}

std::size_t WorkerPool::thread_count() {
    std::lock_guard<std::mutex> held(mutex_);
    return threads_.size();
}

void WorkerPool::work() {
    std::unique_lock<std::mutex> held(mutex_);
    for (;;) {
        ++idle_threads_;
        wake_.wait(held, [this] { return stopping_ || !jobs_.empty(); });
        --idle_threads_;
        if (jobs_.empty()) return;  // stopping, and nothing left to run
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        held.unlock();
        try {
            job();
        } catch (const std::exception& error) {
            // A job must not take the pool down; its responder answers when the job is dropped.
            std::fprintf(stderr, "failed to run a worker job: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "failed to run a worker job: unknown exception\n");
        }
        // Destroys the job's captures while unlocked and still counted as running, so their
        // destructors may call post, and wait_idle does not return before they finish.
        job = nullptr;
        held.lock();
        --running_;
        if (jobs_.empty() && running_ == 0) idle_.notify_all();
    }
}

}  // namespace teroa::platform
