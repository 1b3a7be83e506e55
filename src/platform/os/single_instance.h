#pragma once

#include <filesystem>
#include <string>

namespace teroa::platform::os {

inline constexpr const char* single_instance_name = "TeroaDesktopSingleInstance";

// The per-log-on guard: an exclusive flock on "TeroaDesktopSingleInstance.lock" in the user's
// runtime directory, held for the life of the process. The system drops the lock when the process
// ends in any way, so a crashed instance never blocks the next start.
class SingleInstanceGuard {
public:
    enum class Outcome {
        acquired,         // this is the first instance
        already_running,  // another process of this user holds the lock
        unavailable,      // no lock could be taken; the program starts without a guard
    };

    // Tries once, without waiting. `runtime_dir` empty: the user's runtime directory.
    explicit SingleInstanceGuard(std::filesystem::path runtime_dir = {});
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    Outcome outcome() const { return outcome_; }
    // Why the guard is unavailable.
    const std::string& problem() const { return problem_; }
    const std::filesystem::path& lock_path() const { return lock_path_; }

private:
    Outcome outcome_ = Outcome::unavailable;
    int fd_ = -1;
    std::string problem_;
    std::filesystem::path lock_path_;
};

}  // namespace teroa::platform::os
