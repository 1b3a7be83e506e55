/*
 * Runs the real program twice as child processes that share one set of private folders, and checks
 * that the second gives way to the first. ProgramRun owns a child from spawn to reaping,
 * lock_is_held probes the lock file from outside, and shows_a_window searches the X window tree
 * for the child's pid. The order matters: the second start comes only once the first is seen
 * holding the lock, so it is clear which one must exit.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/virtual_display.h"
#include "support/wait_until.h"
#include "support/x11_window_at.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

// The program sits beside the test tree of the build: <build>/tests/app/test_app and
// <build>/src/app/teroa.
std::filesystem::path program_path() {
    // A path in TEROA_EXECUTABLE wins over the build layout. Otherwise three parent steps lead
    // from <build>/tests/app/test_app to <build>.
    if (const char* given = std::getenv("TEROA_EXECUTABLE")) return given;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "src" /
           "app" / "teroa";
}

// Owns one child process. A pid can be collected only once and may then be reused by the system,
// so reaped_ guards later waits and the kill in the destructor.
class ProgramRun {
public:
    // The entries given are the child's whole environment; nothing is inherited from the test
    // process.
    explicit ProgramRun(const std::vector<std::string>& environment) {
        std::vector<char*> env;
        for (const std::string& entry : environment)
            env.push_back(const_cast<char*>(entry.c_str()));
        // posix_spawn finds the end of the environment, as of argv, by a null pointer.
        env.push_back(nullptr);
        std::string path = program_path().string();
        char* argv[] = {path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawn returns an error number rather than -1, so only 0 means that pid_ is valid.
        spawned_ = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, env.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // An ASSERT that leaves the test early must not leave the program running or a zombie behind.
    ~ProgramRun() {
        if (spawned_ && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool spawned() const { return spawned_; }
    // Also collects the child: with WNOHANG, waitpid gives 0 while it runs and its pid once it has
    // ended, and the status is then kept for wait_exit.
    bool running() {
        if (reaped_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            status_ = status;
            return false;
        }
        return true;
    }
    // The exit status once it ended within `limit`, else -1.
    int wait_exit(std::chrono::milliseconds limit = teroa::testing::generous_deadline) {
        teroa::testing::wait_until([&] { return !running(); }, limit);
        if (!reaped_) return -1;
        // Death by signal maps to 128 plus its number, so SIGTERM (15) gives 143 and cannot be
        // mistaken for the -1 of a timeout.
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    void terminate() { kill(pid_, SIGTERM); }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool spawned_ = false;
    bool reaped_ = false;
    int status_ = 0;
};

// Whether a window of process `pid` is shown on the display: a top-level window or one inside a
// window manager's frame, with _NET_WM_PID naming the process.
bool shows_a_window(pid_t pid) {
    // With a null name Xlib takes DISPLAY from this process's environment, not from the list given
    // to the child.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    auto owned_and_viewable = [&](::Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Xlib hands over format 32 data as an array of longs, even where long has 64 bits. The
        // count and format tests come first, so data is read only when there is one such value.
        bool owned = XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                        &count, &after, &data) == Success &&
                     count == 1 && format == 32 &&
                     *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
        if (data != nullptr) XFree(data);
        XWindowAttributes attributes;
        // IsViewable also needs every ancestor to be mapped, so a window in a hidden frame does
        // not count.
        return owned && XGetWindowAttributes(display, window, &attributes) &&
               attributes.map_state == IsViewable;
    };
    std::function<bool(::Window, int)> search = [&](::Window window, int depth) {
        if (owned_and_viewable(window)) return true;
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        // The window itself is tested before the depth, so a start at 3 covers the root and three
        // levels below it.
        if (depth == 0 || !XQueryTree(display, window, &root, &parent, &children, &count)) return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i)
            found = search(children[i], depth - 1);
        if (children != nullptr) XFree(children);
        return found;
    };
    bool found = false;
    {
        // A window may vanish between being listed and being queried, and Xlib's default error
        // handler would end the test process. The scope closes before the display does.
        const teroa::testing::XErrorsIgnored ignored(display);
        found = search(DefaultRootWindow(display), 3);
    }
    XCloseDisplay(display);
    return found;
}

bool lock_is_held(const std::filesystem::path& lock_file) {
    // Without O_CREAT a lock file not yet made reads as not held. flock belongs to the open file,
    // so this separate open competes with the program's own.
    const int fd = open(lock_file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    // A lock won by the probe is given back at once, so that it does not stand in the way of a
    // start.
    if (!held) flock(fd, LOCK_UN);
    close(fd);
    return held;
}

TEST(SingleInstanceProcess, SecondStartExitsAtOnceWithZeroAndTheFirstRunsOn) {
    ASSERT_TRUE(std::filesystem::exists(program_path())) << program_path();
    const auto root = std::filesystem::temp_directory_path() / ("teroa-process-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    for (const char* dir : {"runtime", "data", "config", "home"})
        std::filesystem::create_directories(root / dir);
    // The program opens its windows on a display; the test brings its own.
    const std::string display = "DISPLAY=" + teroa::testing::shared_display().name();
    const std::vector<std::string> environment = {display, "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                                                  "XDG_DATA_HOME=" + (root / "data").string(),
                                                  "XDG_CONFIG_HOME=" + (root / "config").string(),
                                                  "HOME=" + (root / "home").string()};
    const auto lock_file = root / "runtime" / "TeroaDesktopSingleInstance.lock";

    ProgramRun first(environment);
    ASSERT_TRUE(first.spawned());
    // The wait also ends if the first program dies, so a failed start shows in the asserts below
    // without using up the deadline.
    teroa::testing::wait_until([&] { return lock_is_held(lock_file) || !first.running(); });
    ASSERT_TRUE(lock_is_held(lock_file));
    ASSERT_TRUE(first.running());

    ProgramRun second(environment);
    ASSERT_TRUE(second.spawned());
    // Only a normal exit with code 0 passes: a timeout gives -1 and a signal 128 or more.
    EXPECT_EQ(second.wait_exit(), 0);

    // After the second has gone, the first still gets as far as its window, and runs on.
    EXPECT_TRUE(teroa::testing::wait_until([&] { return shows_a_window(first.pid()) || !first.running(); },
                                           teroa::testing::generous_deadline, std::chrono::milliseconds(50)));
    EXPECT_TRUE(shows_a_window(first.pid()));
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(lock_is_held(lock_file));

    // Once the first has gone, the lock is free for the next start.
    first.terminate();
    EXPECT_NE(first.wait_exit(), -1);
    // The kernel drops a flock when its last descriptor closes, so an end by signal frees it too.
    EXPECT_FALSE(lock_is_held(lock_file));
    std::filesystem::remove_all(root);
}

}  // namespace
