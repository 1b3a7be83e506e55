#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/io_error.h"
#include "platform/os/folder_watch.h"

// The folder watch on Linux: one inotify watch per directory of the tree, kept in a map from watch
// descriptor to the directory's path, and an eventfd that wakes the thread to stop.
namespace teroa::platform::os {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<std::size_t> running_threads{0};

constexpr std::uint32_t watched_events = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM |
                                         IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                         IN_EXCL_UNLINK;

struct PendingPath {
    Clock::time_point first;
    Clock::time_point last;
    bool writing = false;  // opened for writing and not closed yet
};

struct PendingMove {
    fs::path from;
    bool skipped = false;  // the old name is one whose directories are not watched
    Clock::time_point at;
};

struct FdCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool is_under(const std::string& path, const std::string& dir) {
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

}  // namespace

struct FolderWatchState {
    ~FolderWatchState() {
        if (inotify_fd >= 0) ::close(inotify_fd);
        if (stop_fd >= 0) ::close(stop_fd);
    }

    int inotify_fd = -1;
    int stop_fd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> ended{false};
    bool started = false;
    FolderWatchHandler handler;
    FolderWatchOptions options;
    fs::path root;
    // The root's watch descriptor; a new one after lost changes, made under `root_mutex` so
    // that watching() never takes the new one for a stranger.
    std::atomic<int> root_wd{-1};
    mutable std::mutex root_mutex;

    // Used by the watch's thread only, once it runs.
    std::unordered_map<int, fs::path> directories;
    bool limit_reported = false;
    bool overflowed = false;
    std::vector<FolderWatchReport> errors;
    std::vector<fs::path> order;
    std::unordered_map<std::string, PendingPath> pending;
    std::unordered_map<std::uint32_t, PendingMove> moves;
    std::vector<fs::path> departed;
};

namespace {

bool skipped_directory(const FolderWatchState& state, std::string_view name) {
    return state.options.skip_directory && state.options.skip_directory(name);
}

void report_error(FolderWatchState& state, std::string text) {
    FolderWatchReport report;
    report.kind = FolderWatchReportKind::error;
    report.error = std::move(text);
    state.errors.push_back(std::move(report));
}

bool already_watched(const FolderWatchState& state, const fs::path& dir) {
    return std::any_of(state.directories.begin(), state.directories.end(),
                       [&](const auto& entry) { return entry.second == dir; });
}

// 0 when the directory is watched, else the system's error number.
int add_watch(FolderWatchState& state, const fs::path& dir, bool follow_link) {
    int wd = -1;
    if (state.options.watch_limit.has_value() && state.directories.size() >= *state.options.watch_limit &&
        !already_watched(state, dir)) {
        errno = ENOSPC;
    } else {
        wd = ::inotify_add_watch(state.inotify_fd, dir.c_str(),
                                 watched_events | (follow_link ? 0 : IN_DONT_FOLLOW));
    }
    if (wd < 0) return errno;
    state.directories[wd] = dir;
    if (dir == state.root) state.root_wd.store(wd);
    return 0;
}

// A directory below the root that cannot be watched: the rest of the tree keeps working.
void watch_failed(FolderWatchState& state, const fs::path& dir, int error) {
    if (error == ENOENT || error == ENOTDIR || error == ELOOP) return;  // gone or replaced meanwhile
    if (error == ENOSPC) {
        if (state.limit_reported) return;
        state.limit_reported = true;
        report_error(state,
                     "folder watched only in part, the system's limit of watches per user "
                     "(fs.inotify.max_user_watches) is reached: " +
                         state.root.string() + " (first directory left out: " + dir.string() + ")");
        return;
    }
    report_error(state, "folder watch of " + dir.string() + " failed: " + io_error_text(error));
}

enum class EntryKind { directory, regular_file, other };

EntryKind entry_kind(int dir_fd, const dirent& entry) {
    switch (entry.d_type) {
        case DT_DIR:
            return EntryKind::directory;
        case DT_REG:
            return EntryKind::regular_file;
        case DT_UNKNOWN:
            break;
        default:
            return EntryKind::other;
    }
    struct stat info {};
    if (::fstatat(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::other;
    if (S_ISDIR(info.st_mode)) return EntryKind::directory;
    if (S_ISREG(info.st_mode)) return EntryKind::regular_file;
    return EntryKind::other;
}

// Walks the tree below `dir` without following links, watching its directories when `watch` holds
// and handing every regular file to `file`.
template <class FileVisitor>
void walk_tree(FolderWatchState& state, const fs::path& dir, bool watch, FileVisitor&& file) {
    // O_NOFOLLOW: a directory swapped for a link since it was listed is not entered.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    std::unique_ptr<DIR, FdCloser> listing(::fdopendir(fd));
    if (!listing) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const fs::path child = dir / entry->d_name;
        switch (entry_kind(fd, *entry)) {
            case EntryKind::directory:
                if (skipped_directory(state, name)) break;
                if (watch) {
                    if (const int error = add_watch(state, child, false); error != 0) {
                        watch_failed(state, child, error);
                        break;
                    }
                }
                walk_tree(state, child, watch, file);
                break;
            case EntryKind::regular_file:
                file(child);
                break;
            case EntryKind::other:
                break;
        }
    }
}

void add_pending(FolderWatchState& state, const fs::path& path, Clock::time_point now, bool writing) {
    auto [entry, inserted] = state.pending.try_emplace(path.native(), PendingPath{now, now, writing});
    if (inserted) {
        state.order.push_back(path);
        return;
    }
    entry->second.last = now;
    entry->second.writing = writing;
}

// A directory that appeared: watched with everything below it, and its files reported, since
// their own events came before the watch.
void add_new_tree(FolderWatchState& state, const fs::path& dir, Clock::time_point now) {
    if (const int error = add_watch(state, dir, false); error != 0) {
        watch_failed(state, dir, error);
        return;
    }
    walk_tree(state, dir, true, [&](const fs::path& file) { add_pending(state, file, now, false); });
}

void forget_watches_below(FolderWatchState& state, const fs::path& dir) {
    const std::string& prefix = dir.native();
    for (auto entry = state.directories.begin(); entry != state.directories.end();) {
        if (entry->second.native() == prefix || is_under(entry->second.native(), prefix)) {
            ::inotify_rm_watch(state.inotify_fd, entry->first);
            entry = state.directories.erase(entry);
        } else {
            ++entry;
        }
    }
}

// A directory renamed inside the tree: its watches moved with it and take the new paths; each of
// its files is reported under the old path (gone) and under the new one.
void move_tree(FolderWatchState& state, const PendingMove& move, const fs::path& to, bool to_skipped,
               Clock::time_point now) {
    if (to_skipped) {
        forget_watches_below(state, move.from);
    } else if (!move.skipped) {
        const std::string& prefix = move.from.native();
        for (auto& [wd, path] : state.directories) {
            if (path.native() == prefix)
                path = to;
            else if (is_under(path.native(), prefix))
                path = fs::path(to.native() + path.native().substr(prefix.size()));
        }
    }
    std::vector<std::string> relatives;
    const std::string& base = to.native();
    // Watching again is harmless for directories watched already and catches those that were not.
    walk_tree(state, to, !to_skipped,
              [&](const fs::path& file) { relatives.push_back(file.native().substr(base.size())); });
    if (!to_skipped && move.skipped) {
        if (const int error = add_watch(state, to, false); error != 0) watch_failed(state, to, error);
    }
    if (!move.skipped)
        for (const std::string& relative : relatives)
            add_pending(state, fs::path(move.from.native() + relative), now, false);
    if (!to_skipped)
        for (const std::string& relative : relatives)
            add_pending(state, fs::path(base + relative), now, false);
}

bool is_plain_file(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void take_event(FolderWatchState& state, const inotify_event& event, const std::string& name,
                Clock::time_point now) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
        state.overflowed = true;
        return;
    }
    const auto dir = state.directories.find(event.wd);
    if (dir == state.directories.end()) return;
    const bool is_root = dir->second == state.root;
    if ((event.mask & IN_IGNORED) != 0) {
        state.directories.erase(dir);
        if (is_root) state.ended.store(true);
        return;
    }
    if (name.empty()) {
        // Whatever the path names from now on is not the directory watched: the watch ends.
        if (is_root && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
            report_error(state, "watched folder was removed or moved: " + state.root.string());
            state.ended.store(true);
        }
        return;
    }
    const fs::path path = dir->second / name;
    if ((event.mask & IN_ISDIR) != 0) {
        const bool skipped = skipped_directory(state, name);
        if ((event.mask & IN_CREATE) != 0) {
            if (!skipped) add_new_tree(state, path, now);
        } else if ((event.mask & IN_MOVED_FROM) != 0) {
            state.moves[event.cookie] = PendingMove{path, skipped, now};
        } else if ((event.mask & IN_MOVED_TO) != 0) {
            const auto move = state.moves.find(event.cookie);
            if (move != state.moves.end()) {
                const PendingMove from = move->second;
                state.moves.erase(move);
                move_tree(state, from, path, skipped, now);
            } else if (!skipped) {
                add_new_tree(state, path, now);
            }
        }
        // A removed directory's files were reported one by one as they went.
        return;
    }
    bool writing = false;
    if ((event.mask & IN_MODIFY) != 0)
        writing = true;
    else if ((event.mask & IN_CREATE) != 0)
        writing = is_plain_file(path);  // a new link or FIFO is never written to
    add_pending(state, path, now, writing);
}

void drain(FolderWatchState& state) {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(state.inotify_fd, buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) report_error(state, "folder watch read failed: " + io_error_text(errno));
            return;
        }
        if (length == 0) return;
        const Clock::time_point now = Clock::now();
        for (ssize_t offset = 0; offset < length;) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            const char* name = buffer + offset + sizeof(inotify_event);
            take_event(state, event, std::string(name, ::strnlen(name, event.len)), now);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
}

Clock::time_point ready_at(const FolderWatchState& state, const PendingPath& entry) {
    const Clock::time_point latest = entry.first + state.options.longest_hold;
    if (entry.writing) return latest;
    return std::min(entry.last + state.options.quiet, latest);
}

int poll_timeout(const FolderWatchState& state) {
    if (!state.errors.empty() || state.overflowed) return 0;
    std::optional<Clock::time_point> earliest;
    for (const auto& [path, entry] : state.pending) {
        const Clock::time_point at = ready_at(state, entry);
        if (!earliest || at < *earliest) earliest = at;
    }
    for (const auto& [cookie, move] : state.moves) {
        const Clock::time_point at = move.at + state.options.quiet;
        if (!earliest || at < *earliest) earliest = at;
    }
    if (!earliest) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*earliest - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(wait, 0, 60'000));
}

void deliver(FolderWatchState& state, const FolderWatchReport& report) {
    if (state.stopping.load()) return;
    state.handler(report);
}

// A rename whose other half never came: the directory left the tree, and its watches go with it
// (they would keep reporting from outside under the old paths). Its files are gone from the
// tree; the handler learns which from what it knows of them.
void settle_moves(FolderWatchState& state, Clock::time_point now) {
    for (auto move = state.moves.begin(); move != state.moves.end();) {
        if (now < move->second.at + state.options.quiet) {
            ++move;
            continue;
        }
        if (!move->second.skipped) {
            forget_watches_below(state, move->second.from);
            state.departed.push_back(move->second.from);
        }
        move = state.moves.erase(move);
    }
}

// Lost events leave the map of watches unknown too: every watch is dropped and the tree watched
// afresh, before the handler looks at the whole folder again.
void recover_from_overflow(FolderWatchState& state) {
    state.overflowed = false;
    std::unique_lock root_held(state.root_mutex);
    for (const auto& [wd, path] : state.directories)
        ::inotify_rm_watch(state.inotify_fd, wd);
    state.directories.clear();
    state.pending.clear();
    state.order.clear();
    state.moves.clear();
    if (const int error = add_watch(state, state.root, true); error != 0) {
        report_error(state, "folder watch of " + state.root.string() + " failed: " + io_error_text(error));
        state.ended.store(true);
    } else {
        root_held.unlock();
        walk_tree(state, state.root, true, [](const fs::path&) {});
    }
    if (root_held.owns_lock()) root_held.unlock();
    FolderWatchReport report;
    report.kind = FolderWatchReportKind::overflow;
    deliver(state, report);
}

void deliver_errors(FolderWatchState& state) {
    std::vector<FolderWatchReport> errors;
    errors.swap(state.errors);
    for (const FolderWatchReport& report : errors)
        deliver(state, report);
}

// `everything`: the watch ends, and what waits is reported now.
void deliver_ready(FolderWatchState& state, bool everything = false) {
    const Clock::time_point now = everything ? Clock::time_point::max() : Clock::now();
    settle_moves(state, now);
    std::vector<fs::path> kept;
    FolderWatchReport report;
    report.departed.swap(state.departed);
    for (fs::path& path : state.order) {
        const auto entry = state.pending.find(path.native());
        if (entry == state.pending.end()) continue;
        if (ready_at(state, entry->second) > now) {
            kept.push_back(std::move(path));
            continue;
        }
        state.pending.erase(entry);
        report.paths.push_back(std::move(path));
        if (report.paths.size() >= state.options.max_paths_per_report) {
            deliver(state, report);
            report.paths.clear();
            report.departed.clear();
        }
    }
    state.order = std::move(kept);
    if (!report.paths.empty() || !report.departed.empty()) deliver(state, report);
}

// The folder is gone: what happened in it before is still reported, and its watches are let go.
void end_watch(FolderWatchState& state) {
    deliver_errors(state);
    deliver_ready(state, true);
    for (const auto& [wd, path] : state.directories)
        ::inotify_rm_watch(state.inotify_fd, wd);
    state.directories.clear();
}

void run_watch(std::shared_ptr<FolderWatchState> shared) {
    struct Running {
        ~Running() { running_threads.fetch_sub(1); }
    } running;
    // Released before the count drops, so that a thread counted as ended holds nothing any more.
    const std::shared_ptr<FolderWatchState> state = std::move(shared);
    for (;;) {
        deliver_errors(*state);
        if (state->stopping.load()) return;
        pollfd fds[2] = {{state->stop_fd, POLLIN, 0}, {state->inotify_fd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, poll_timeout(*state));
        if (ready < 0) {
            if (errno == EINTR) continue;
            report_error(*state, "folder watch wait failed: " + io_error_text(errno));
            deliver_errors(*state);
            return;
        }
        if ((fds[0].revents & POLLIN) != 0 || state->stopping.load()) return;
        if ((fds[1].revents & POLLIN) != 0) drain(*state);
        deliver_errors(*state);
        if (state->overflowed && !state->ended.load()) recover_from_overflow(*state);
        if (state->ended.load()) {
            end_watch(*state);
            return;
        }
        deliver_ready(*state);
    }
}

}  // namespace

FolderWatch::~FolderWatch() {
    state_->stopping.store(true);
    const std::uint64_t one = 1;
    (void)!::write(state_->stop_fd, &one, sizeof one);
}

Status FolderWatch::start(const fs::path& folder) {
    FolderWatchState& state = *state_;
    if (state.started) return fail("folder watch already started");
    state.root = folder;
    // The folder itself is the one the user chose, so a link to it is followed; nothing below is.
    if (const int error = add_watch(state, folder, true); error != 0) return fail(io_error_text(error));
    walk_tree(state, folder, true, [](const fs::path&) {});
    running_threads.fetch_add(1);
    try {
        std::thread(run_watch, state_).detach();
    } catch (const std::system_error& error) {
        running_threads.fetch_sub(1);
        return fail(std::string("folder watch thread failed: ") + error.what());
    }
    state.started = true;
    return {};
}

bool FolderWatch::watching() const {
    const FolderWatchState& state = *state_;
    if (!state.started || state.ended.load()) return false;
    // The thread may not have seen the removal yet. Asking for a watch of what the path names
    // now answers the watch already held when it is the same directory, and a new one when not
    // (a new directory may even carry the old one's inode number).
    const std::lock_guard root_held(state.root_mutex);
    const int wd = ::inotify_add_watch(state.inotify_fd, state.root.c_str(), watched_events | IN_MASK_ADD);
    if (wd < 0) return false;
    if (wd == state.root_wd.load()) return true;
    ::inotify_rm_watch(state.inotify_fd, wd);
    return false;
}

Result<std::unique_ptr<FolderWatch>> create_folder_watch(FolderWatchHandler handler,
                                                         FolderWatchOptions options) {
    auto state = std::make_shared<FolderWatchState>();
    state->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state->inotify_fd < 0) return fail(io_error_text(errno));
    state->stop_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state->stop_fd < 0) return fail(io_error_text(errno));
    state->handler = std::move(handler);
    state->options = std::move(options);
    return std::make_unique<FolderWatch>(std::move(state));
}

std::size_t running_folder_watch_threads() { return running_threads.load(); }

}  // namespace teroa::platform::os
