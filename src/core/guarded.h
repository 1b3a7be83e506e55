#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/result.h"

namespace teroa {

// Shared state behind a mutex that can be poisoned: when a holder leaves by an exception, or a
// test poisons it, every later lock() fails with the state's fixed text until the process ends.
template <class T>
class Guarded {
public:
    template <class... Args>
    explicit Guarded(std::string poisoned_text, Args&&... args)
        : poisoned_text_(std::move(poisoned_text)), value_(std::forward<Args>(args)...) {}

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    class Lock {
    public:
        Lock(Lock&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              guard_(std::move(other.guard_)),
              exceptions_(other.exceptions_) {}
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (owner_ == nullptr) return;
            if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
            owner_->holder_.store(std::thread::id());
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Lock(Guarded* owner)
            : owner_(owner), guard_(owner->mutex_), exceptions_(std::uncaught_exceptions()) {
            owner_->holder_.store(std::this_thread::get_id());
        }
        Guarded* owner_;
        std::unique_lock<std::mutex> guard_;
        int exceptions_;
    };

    Result<Lock> lock() {
        waiting_.fetch_add(1);
        Lock held(this);
        waiting_.fetch_sub(1);
        grants_.fetch_add(1);
        if (poisoned_) return fail(poisoned_text_);
        return held;
    }

    // Whether another thread is waiting for the lock now (a long holder's cue to let it go).
    bool has_waiters() const { return waiting_.load() > 0; }

    // For a holder that takes the lock again and again (a long scan between its batches): called
    // without the lock, returns once a thread that was waiting for it has had it, so that a mutex
    // that favours the thread already running cannot keep the others out.
    void let_waiters_in() {
        const std::uint64_t seen = grants_.load();
        while (waiting_.load() > 0 && grants_.load() == seen)
            std::this_thread::yield();
    }

    const std::string& poisoned_text() const { return poisoned_text_; }

    // Whether the calling thread holds the lock now; for checks of lock order in debug builds.
    bool held_by_current_thread() const { return holder_.load() == std::this_thread::get_id(); }

    // For tests: behaves as if a holder had ended abnormally.
    void poison_for_test() {
        std::lock_guard<std::mutex> held(mutex_);
        poisoned_ = true;
    }

private:
    std::string poisoned_text_;
    std::mutex mutex_;
    bool poisoned_ = false;
    std::atomic<int> waiting_{0};
    std::atomic<std::uint64_t> grants_{0};
    std::atomic<std::thread::id> holder_{};
    T value_;
};

}  // namespace teroa
