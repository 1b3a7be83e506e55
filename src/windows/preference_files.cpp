/*
 * Reads small files whole and replaces them in one step. A write creates the folder, takes a
 * process-wide lock, skips a generation that is not newer, then writes a temporary file and
 * renames it. The generation is recorded after success, so a failed write can be repeated with the
 * same number.
 */
#include "windows/preference_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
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
            // Saved first, because close may overwrite errno.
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

namespace {

// A write may take part of the text: if 4 of 10 bytes went out, the next call starts at byte 4
// with 6 left.
Status write_all(int fd, std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put < 0) {
            if (errno == EINTR) continue;
            return fail(io_error_text(errno));
        }
        written += static_cast<std::size_t>(put);
    }
    return ok_status();
}

// The whole text in a temporary file beside the target, synced, then renamed over it: the target
// always holds one complete text, the previous or the new one. The caller serialises writers.
Status replace_file(const std::filesystem::path& path, std::string_view text) {
    const std::filesystem::path temporary = path.string() + ".tmp";
    TEROA_TRY(const int fd, open_private_file(temporary, O_WRONLY | O_CREAT | O_TRUNC));
    Status written = write_all(fd, text);
    // Synced before the rename, so the target's name does not come to stand for text that is not
    // yet on disk. Each later step keeps the first error, and the file is closed either way.
    if (written.ok() && ::fsync(fd) != 0) written = fail(io_error_text(errno));
    if (::close(fd) != 0 && written.ok()) written = fail(io_error_text(errno));
    if (written.ok() && ::rename(temporary.c_str(), path.c_str()) != 0) written = fail(io_error_text(errno));
    if (!written.ok()) {
        ::unlink(temporary.c_str());
        return written;
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced here, so a folder that cannot be opened or synced does not
    // fail the write.
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return ok_status();
}

// One lock serves all paths; two writers of one target would otherwise share its temporary file.
struct FileWrites {
    std::mutex lock;
    // The generation last written to each path.
    std::map<std::string, std::uint64_t> written;
};

FileWrites& file_writes() {
    static FileWrites writes;
    return writes;
}

}  // namespace

Status write_preference_file(const std::filesystem::path& path, std::string_view text,
                             std::optional<std::uint64_t> generation) {
    TEROA_CHECK(create_private_dirs(path.parent_path()));
    FileWrites& writes = file_writes();
    std::lock_guard<std::mutex> one_writer(writes.lock);
    // After generation 5, a late 4 or a second 5 is skipped and reported as ok. A write without a
    // generation goes ahead and leaves the record unchanged.
    if (generation) {
        auto last = writes.written.find(path.string());
        // A newer snapshot is already on disk.
        if (last != writes.written.end() && last->second >= *generation) return ok_status();
    }
    TEROA_CHECK(replace_file(path, text));
    if (generation) writes.written.insert_or_assign(path.string(), *generation);
    return ok_status();
}

// A text shorter than three bytes gives a shorter piece, which does not match, so the loop ends.
std::string_view skip_byte_order_marks(std::string_view text) {
    while (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return text;
}

}  // namespace teroa::windows
