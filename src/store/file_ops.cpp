/*
 * Wraps POSIX file calls for reading, writing, copying and removing files, with durability in
 * mind. Descriptors live in an Fd, which closes them on every return path. Writers send their
 * bytes through write_all and end with finish, which reports success only once the data is flushed
 * and the file closed. sync_folder is the separate step for the folder entry.
 */
#include "store/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/io_error.h"
#include "core/private_files.h"

namespace teroa::store::files {
namespace {

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice. A negative value from a failed open is allowed and is not closed.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, so that a failing close (a delayed write error) is seen.
    int close_now() {
        const int rc = ::close(fd_);
        // Cleared even when close failed, so the destructor cannot close a number that may by then
        // belong to another file.
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// Call it right after the failing call, before anything else can change errno. In a return
// statement the text is built before the Fd destructors run, so their close cannot disturb it.
Failure last_error() { return fail(io_error_text(errno)); }

Status write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        // write may take only part of the data: if 40000 of 65536 bytes go out, the next round
        // starts at byte 40000 with 25536 left.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Status finish(Fd& fd) {
    // The flush must come first, as it needs an open descriptor.
    if (::fsync(fd.get()) != 0) return last_error();
    if (fd.close_now() != 0) return last_error();
    return {};
}

}  // namespace

Result<std::string> read_all(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return last_error();
    std::string out;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) return out;
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

Status write_durably(const std::filesystem::path& path, std::string_view bytes) {
    TEROA_TRY(const int opened, open_private_file(path, O_WRONLY | O_CREAT | O_TRUNC));
    Fd fd(opened);
    TEROA_CHECK(write_all(fd.get(), bytes.data(), bytes.size()));
    return finish(fd);
}

Status copy_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The source is opened before the target, so a missing source leaves an existing target
    // untouched. The two paths must name different files, since opening the target empties it.
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return last_error();
    TEROA_TRY(const int opened, open_private_file(to, O_WRONLY | O_CREAT | O_TRUNC));
    Fd out(opened);
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) break;
        TEROA_CHECK(write_all(out.get(), buffer.data(), static_cast<std::size_t>(n)));
    }
    return finish(out);
}

void sync_folder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder. Failure to
    // open or flush is not reported.
    Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

Status remove_if_present(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_error();
    return {};
}

}  // namespace teroa::store::files
