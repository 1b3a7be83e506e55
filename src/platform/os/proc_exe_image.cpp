#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/os/foreground_probe.h"

namespace teroa::platform {

ProcessImage proc_exe_image(std::uint32_t pid) {
    // The process directory stands for the process handle: when it cannot be opened the process is
    // gone or hidden from us; when it opens but its exe link does not read, the process has no
    // image that we may see (a kernel thread, or another user's process).
    const std::string dir = "/proc/" + std::to_string(pid);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ProcessImageFailure::open_failed;
    std::string path(4096, '\0');
    ssize_t length = -1;
    for (;;) {
        length = ::readlinkat(fd, "exe", path.data(), path.size());
        if (length < 0 || static_cast<std::size_t>(length) < path.size() || path.size() >= (1u << 16)) break;
        path.resize(path.size() * 2);  // a link as long as the buffer may have been cut off
    }
    ::close(fd);
    if (length <= 0) return ProcessImageFailure::query_failed;
    path.resize(static_cast<std::size_t>(length));
    return path;
}

}  // namespace teroa::platform
