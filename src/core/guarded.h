#pragma once

#include <atomic>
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
        Lock held(this);
        if (poisoned_) return fail(poisoned_text_);
        return held;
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
    std::atomic<std::thread::id> holder_{};
    T value_;
};

}  // namespace teroa
