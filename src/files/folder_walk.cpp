/*
 * Lists a folder recursively through opendir and readdir, collecting the full paths of regular
 * files. Each entry passes the name rule first, then its kind decides whether the walk recurses,
 * appends or skips. A regular file's finished path is tested once more as a whole, so an ignored
 * component in the root's own path keeps its files out too.
 */
#include "files/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "core/io_error.h"
#include "core/unicode.h"

namespace teroa::files {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

enum class EntryKind { directory, regular_file, other };

// The entry's kind from the listing itself; only a file system that does not report kinds costs
// an lstat, which never follows the entry.
EntryKind entry_kind(DIR* dir, const dirent& entry) {
    switch (entry.d_type) {
        case DT_DIR:
            return EntryKind::directory;
        case DT_REG:
            return EntryKind::regular_file;
        case DT_UNKNOWN:
            break;
        default:
            return EntryKind::other;  // links, FIFOs, sockets, devices
    }
    struct stat info {};
    // An entry that vanished since it was listed counts as `other`, so it is skipped and does not
    // end the walk.
    if (::fstatat(::dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::other;
    if (S_ISDIR(info.st_mode)) return EntryKind::directory;
    if (S_ISREG(info.st_mode)) return EntryKind::regular_file;
    return EntryKind::other;
}

}  // namespace

bool is_ignored_name(std::string_view name) {
    // Must come first: `front()` on an empty view is undefined.
    if (name.empty()) return false;
    // ".tmp" counts only at the end, ".sb-" anywhere: "a.tmp" and "a.txt.sb-1" are ignored,
    // "a.tmp.txt" is not.
    return name.front() == '.' || name == "node_modules" || starts_with(name, "~$") ||
           ends_with(name, ".tmp") || ends_with(name, ".temp") || name.find(".sb-") != std::string_view::npos;
}

bool is_ignored_path(const std::filesystem::path& path) {
    const std::string text = unicode::decode_utf8_lossy(path.native());
    const std::string_view all = text;
    std::size_t pos = 0;
    // For "a/b" the components start at 0 and 2, then `pos` becomes 4 and the loop ends. A
    // trailing separator leaves one empty component, which is skipped.
    while (pos <= all.size()) {
        std::size_t end = all.find('/', pos);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view component = all.substr(pos, end - pos);
        // "." names a component only at the very start of a relative path.
        const bool leading_dot = pos == 0 && component == ".";
        if (!component.empty() && (component != "." || leading_dot) && is_ignored_name(component))
            return true;
        pos = end + 1;
    }
    return false;
}

Status walk_managed_folder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return fail(io_error_text(errno));
    const std::string& base = folder.native();
    const bool has_separator = !base.empty() && base.back() == '/';
    for (;;) {
        // `readdir` returns null both at the end and on failure, and only `errno` tells them
        // apart. It is cleared before each call because the loop body may have set it.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return fail(io_error_text(errno));
            return {};
        }
        const std::string_view raw_name = entry->d_name;
        if (raw_name == "." || raw_name == "..") continue;
        if (is_ignored_name(unicode::decode_utf8_lossy(raw_name))) continue;
        // Joined from the raw bytes, not the decoded text, so a name that is invalid UTF-8 can
        // still be opened. The root "/" gives "/a", not "//a".
        std::filesystem::path full(has_separator ? base + std::string(raw_name)
                                                 : base + "/" + std::string(raw_name));
        switch (entry_kind(dir.get(), *entry)) {
            case EntryKind::directory:
                // The parent's stream stays open during the recursion, so a walk holds one open
                // directory per level.
                TEROA_CHECK(walk_managed_folder(full, files));
                break;
            case EntryKind::regular_file:
                if (!is_ignored_path(full)) files.push_back(std::move(full));
                break;
            case EntryKind::other:
                break;
        }
    }
}

}  // namespace teroa::files
