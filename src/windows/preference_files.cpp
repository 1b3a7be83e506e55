#include "windows/preference_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/io_error.h"
#include "core/private_files.h"

namespace teroa::windows {

Result<std::optional<std::string>> read_preference_file(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::optional<std::string>{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(io_error_text(errno));
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fail(io_error_text(error));
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return std::optional<std::string>{std::move(content)};
}

Status write_preference_file(const std::filesystem::path& path, std::string_view text) {
    TEROA_CHECK(create_private_dirs(path.parent_path()));
    TEROA_TRY(const int fd, open_private_file(path, O_WRONLY | O_CREAT | O_TRUNC));
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fail(io_error_text(error));
        }
        written += static_cast<std::size_t>(put);
    }
    if (::close(fd) != 0) return fail(io_error_text(errno));
    return ok_status();
}

std::string_view skip_byte_order_marks(std::string_view text) {
    while (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return text;
}

}  // namespace teroa::windows
