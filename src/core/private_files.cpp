/*
 * Keeps folders and files closed to other users by comparing their mode bits with the wanted ones
 * and changing them where they differ. Work on paths goes through set_mode, which answers 0 or an
 * errno value, while open_private_file uses the descriptor it has just opened. Error numbers
 * become text just before a public function returns, and no state is kept between calls.
 */
#include "core/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "core/io_error.h"

namespace teroa {

namespace {

// Changes only what needs it, so a folder that is already private is not written to.
int set_mode(const std::filesystem::path& path, mode_t mode) {
    struct stat info {};
    // lstat sees the link itself, so a link is left alone with result 0; chmod would change its
    // target. The mask includes the set-id and sticky bits, so 02700 differs from 0700 and is
    // rewritten.
    if (::lstat(path.c_str(), &info) != 0) return errno;
    if (S_ISLNK(info.st_mode) || (info.st_mode & 07777) == mode) return 0;
    if (::chmod(path.c_str(), mode) != 0) return errno;
    return 0;
}

}  // namespace

Status create_private_dirs(const std::filesystem::path& dir) {
    // The folders that do not exist yet, outermost first once reversed.
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    // Must run before create_directories, after which new and old folders look alike. For /a/b/c
    // with just /a present, this collects c, then b, and stops at /a.
    for (std::filesystem::path at = dir; !at.empty(); at = at.parent_path()) {
        if (std::filesystem::symlink_status(at, ec).type() != std::filesystem::file_type::not_found) break;
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(io_error_text(ec));
    // New folders are empty until this returns, so no file is ever readable through them.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (int error = set_mode(*it, private_dir_mode); error != 0) return fail(io_error_text(error));
    if (missing.empty())
        if (int error = set_mode(dir, private_dir_mode); error != 0) return fail(io_error_text(error));
    return ok_status();
}

Result<int> open_private_file(const std::filesystem::path& path, int flags) {
    // The umask can narrow the mode given here, and an existing file ignores it, hence the check
    // on the open descriptor below. The caller must close the returned descriptor.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, private_file_mode);
    if (fd < 0) return fail(io_error_text(errno));
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) != private_file_mode &&
        ::fchmod(fd, private_file_mode) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail(io_error_text(error));
    }
    return fd;
}

Status make_file_private(const std::filesystem::path& path) {
    const int error = set_mode(path, private_file_mode);
    if (error != 0 && error != ENOENT) return fail(io_error_text(error));
    return ok_status();
}

Status tighten_private_tree(const std::filesystem::path& dir) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) {
        if (errno == ENOENT) return ok_status();
        return fail(io_error_text(errno));
    }
    if (!S_ISDIR(info.st_mode)) return ok_status();
    int first_error = set_mode(dir, private_dir_mode);
    std::error_code ec;
    // The walk does not enter linked folders: a link's target is not the program's to change.
    std::filesystem::recursive_directory_iterator walk(
        dir, std::filesystem::directory_options::skip_permission_denied, ec);
    const std::filesystem::recursive_directory_iterator end;
    while (!ec && walk != end) {
        const std::filesystem::file_status status = walk->symlink_status(ec);
        if (!ec) {
            int error = 0;
            // A subfolder gets its mode before increment tries to enter it, so one that lacked
            // owner rights can then be read.
            if (status.type() == std::filesystem::file_type::directory)
                error = set_mode(walk->path(), private_dir_mode);
            else if (status.type() == std::filesystem::file_type::regular)
                error = set_mode(walk->path(), private_file_mode);
            if (first_error == 0) first_error = error;
        }
        ec.clear();
        walk.increment(ec);
    }
    if (ec && first_error == 0) first_error = ec.value();
    if (first_error != 0) return fail(io_error_text(first_error));
    return ok_status();
}

}  // namespace teroa
