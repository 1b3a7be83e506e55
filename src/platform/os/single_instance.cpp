#include "platform/os/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/io_error.h"
#include "platform/os/user_dirs.h"

namespace teroa::platform::os {

SingleInstanceGuard::SingleInstanceGuard(std::filesystem::path runtime_dir) {
    if (runtime_dir.empty()) {
        Result<std::filesystem::path> resolved = user_runtime_dir();
        if (!resolved.ok()) {
            problem_ = resolved.error();
            return;
        }
        runtime_dir = std::move(resolved).value();
    }
    std::error_code created;
    std::filesystem::create_directories(runtime_dir, created);
    lock_path_ = runtime_dir / (std::string(single_instance_name) + ".lock");
    // Close-on-exec: a browser or editor that we start must not inherit the lock and hold it
    // after we have gone. No-follow: a planted link cannot point the lock somewhere else.
    fd_ = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        problem_ = io_error_text(errno);
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        outcome_ = Outcome::acquired;
        return;
    }
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
        outcome_ = Outcome::already_running;
    } else {
        problem_ = io_error_text(error);
    }
}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace teroa::platform::os
