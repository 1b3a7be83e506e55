#pragma once

#include <sys/stat.h>

#include <filesystem>

// Permission bits of files and folders, for the tests of the program's private folders.
namespace teroa::testing {

// The mode bits of `path` itself (links not followed); 01000, which matches no mode, when absent.
inline unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 01000;
    return info.st_mode & 07777;
}

// The umask of a test's scope, restored afterwards.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : before_(::umask(mask)) {}
    ~UmaskScope() { ::umask(before_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t before_;
};

}  // namespace teroa::testing
