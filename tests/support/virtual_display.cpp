/*
 * Starts the desktop that GUI tests need as child processes: an X server, optionally a window
 * manager and a compositor, and separately a session bus. Both start functions work alike: they
 * open a pipe, spawn a server that writes its address into it, wait for that line and export it in
 * the environment, where programs started later find it. Each process is noted in its owning
 * object, whose destructor stops it, also when a later step fails. The environment variables are
 * process-wide, so a second display or bus replaces the first one for new clients.
 */
#include "virtual_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace teroa::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The virtual screen has to hold both monitors side by side: 1920 + 1280 = 3200 of 3840 pixels in
// width, and 1080 of 1200 in height.
constexpr const char* dummy_config = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 1200
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
)";

// The child keeps every inherited descriptor but `close_fd` (the read end of the display pipe),
// and is ended with the test process even when that one crashes (the signal follows the thread
// that started it, which is the main thread here).
Result<pid_t> spawn(const std::vector<std::string>& argv, int close_fd = -1,
                    const std::string& log = "/dev/null") {
    // Built before the fork, because the child must not allocate memory between fork and exec. The
    // pointers refer to the strings in argv, which outlive the exec call.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) return fail("cannot start " + argv[0] + ": " + std::strerror(errno));
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would ever come; the changed
        // parent process id shows it.
        if (getppid() != parent) _exit(127);
        int in = open("/dev/null", O_RDONLY);
        // Append mode lets the X server, window manager and compositor share one log without
        // overwriting each other.
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in >= 0) dup2(in, 0);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (close_fd >= 0) close(close_fd);
        execvp(args[0], args.data());
        // Reached only when exec failed. spawn() has already returned a process id by then, so a
        // missing program shows up as exit status 127, not as a failure of spawn(). _exit skips
        // the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    return pid;
}

// Asks every child to end at once, then waits for each (killing what does not end within 2 s).
void stop_all(const std::vector<pid_t>& children) {
    for (pid_t pid : children)
        kill(pid, SIGTERM);
    // One deadline for all the children together, so a stubborn one uses up the time of those
    // after it.
    auto deadline = Clock::now() + std::chrono::seconds(2);
    for (pid_t pid : children) {
        while (waitpid(pid, nullptr, WNOHANG) != pid) {
            if (Clock::now() > deadline) {
                kill(pid, SIGKILL);
                // This wait may block, since SIGKILL cannot be caught or ignored.
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// Reads the first line that a starting server writes to its pipe (-displayfd, --print-address).
// Deadlines here are far above an idle machine's start times: the tests may run on a loaded one.
Result<std::string> read_first_line(int fd, pid_t server) {
    std::string text;
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 50 ms lets the loop notice between them that the server has exited.
        if (poll(&p, 1, 50) > 0) {
            char buffer[32];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
                // The line can arrive in pieces: "9" and then "9\n" give "99". Whatever follows
                // the newline is dropped.
                if (text.find('\n') != std::string::npos) return text.substr(0, text.find('\n'));
            } else if (n == 0) {
                // End of file means that no process holds the write end any more. The callers
                // therefore close their own copy before reading.
                break;
            }
        }
        if (waitpid(server, nullptr, WNOHANG) == server) return fail("the server exited during start");
    }
    return fail("the server did not report where it listens");
}

// Waits until `ready` holds on a connection to the display.
bool wait_for(const std::string& display, bool (*ready)(Display*)) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return false;
    bool done = false;
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!done && Clock::now() < deadline) {
        done = ready(connection);
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(connection);
    return done;
}

bool window_manager_running(Display* d) {
    // A window manager that follows the EWMH convention stores the id of one of its windows in
    // this property of the root window, so a single item there means it is up.
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                    &count, &after, &data) == Success &&
                 count == 1;
    // Xlib allocates the property data, and it has to be released with XFree.
    if (data != nullptr) XFree(data);
    return found;
}

bool compositor_running(Display* d) {
    // A compositing manager for screen 0 owns this selection while it runs.
    return XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != None;
}

}  // namespace

int run_program(const std::vector<std::string>& argv) {
    Result<pid_t> pid = spawn(argv);
    if (!pid.ok()) return -1;
    int status = 0;
    if (waitpid(*pid, &status, 0) != *pid) return -1;
    // Gives -1 for a program ended by a signal, as for one that could not be forked, so a caller
    // comparing with 0 catches every failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Result<std::unique_ptr<VirtualDisplay>> VirtualDisplay::start(VirtualDisplayOptions options) {
    // Made first, so that each early return below destroys it, which stops the children started so
    // far and removes the scratch directory.
    std::unique_ptr<VirtualDisplay> display(new VirtualDisplay());
    display->monitors_ = options.monitors;
    char scratch[] = "/tmp/teroa-x11-XXXXXX";
    if (mkdtemp(scratch) == nullptr)
        return fail(std::string("cannot make scratch directory: ") + std::strerror(errno));
    display->scratch_dir_ = scratch;
    std::string log = display->scratch_dir_ + "/x.log";

    int fds[2];
    if (pipe(fds) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    // pipe() without O_CLOEXEC leaves the write end open across exec, so this number is valid in
    // the server too.
    std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> server;
    if (options.monitors >= 2) {
        std::string config = display->scratch_dir_ + "/xorg.conf";
        std::ofstream(config) << dummy_config;
        // Left empty and passed as -configdir, in place of the machine's own folder of
        // configuration snippets.
        std::filesystem::create_directory(display->scratch_dir_ + "/conf.d");
        server = {"Xorg",
                  "-displayfd",
                  fd_text,
                  "-config",
                  config,
                  "-configdir",
                  display->scratch_dir_ + "/conf.d",
                  "-noreset",
                  "-nolisten",
                  "tcp",
                  "-logfile",
                  display->scratch_dir_ + "/Xorg.log",
                  "-novtswitch",
                  "-sharevts"};
    } else {
        server = {"Xvfb",         "-displayfd", fd_text, "-screen", "0",
                  "1920x1080x24", "-nolisten",  "tcp",   "-noreset"};
    }
    Result<pid_t> server_pid = spawn(server, fds[0], log);
    // The server now has the only write end we handed out, so its exit reaches read_first_line()
    // as end of file.
    close(fds[1]);
    if (!server_pid.ok()) {
        close(fds[0]);
        return server_pid.failure();
    }
    display->children_.push_back(*server_pid);
    Result<std::string> number = read_first_line(fds[0], *server_pid);
    close(fds[0]);
    if (!number.ok()) return fail("X server: " + number.error());
    // With -displayfd the server picks a free display number itself and reports it once it is
    // ready; "5" becomes ":5".
    display->name_ = ":" + *number;
    // Must come before the programs below, since xrandr, openbox and xcompmgr find the display
    // through this variable.
    setenv("DISPLAY", display->name_.c_str(), 1);

    if (options.monitors >= 2) {
        // An output accepts only modes on its own list, so the mode is added before it is chosen.
        // The second monitor starts at x = 1920, directly right of the first.
        if (run_program({"xrandr", "--addmode", "DUMMY1", "1280x1024"}) != 0 ||
            run_program({"xrandr", "--output", "DUMMY0", "--mode", "1920x1080", "--pos", "0x0", "--primary",
                         "--output", "DUMMY1", "--mode", "1280x1024", "--pos", "1920x0"}) != 0) {
            return fail("xrandr could not set up two monitors");
        }
    }
    if (options.window_manager) {
        TEROA_TRY(pid_t wm, spawn({"openbox", "--sm-disable"}, -1, log));
        display->children_.push_back(wm);
        // A successful spawn says only that the process was forked; the property on the root
        // window shows that it has taken charge.
        if (!wait_for(display->name_, window_manager_running)) return fail("openbox did not start");
    }
    if (options.compositor) {
        TEROA_TRY(pid_t compositor, spawn({"xcompmgr"}, -1, log));
        display->children_.push_back(compositor);
        if (!wait_for(display->name_, compositor_running)) return fail("xcompmgr did not start");
    }
    return display;
}

VirtualDisplay::~VirtualDisplay() {
    // Newest first, so the compositor and window manager are signalled before the X server they
    // are connected to.
    stop_all(std::vector<pid_t>(children_.rbegin(), children_.rend()));
    if (!scratch_dir_.empty()) {
        std::error_code ignored;
        // The overload with an error code does not throw, which matters in a destructor.
        std::filesystem::remove_all(scratch_dir_, ignored);
    }
}

Result<std::unique_ptr<SessionBus>> SessionBus::start() {
    std::unique_ptr<SessionBus> bus(new SessionBus());
    int fds[2];
    if (pipe(fds) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    TEROA_TRY(
        pid_t daemon,
        spawn({"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])}, fds[0]));
    close(fds[1]);
    // Noted before the address is read, so a daemon that never reports one is still stopped by the
    // destructor.
    bus->daemon_ = daemon;
    Result<std::string> address = read_first_line(fds[0], daemon);
    close(fds[0]);
    if (!address.ok()) return fail("dbus-daemon: " + address.error());
    bus->address_ = *address;
    setenv("DBUS_SESSION_BUS_ADDRESS", bus->address_.c_str(), 1);
    return bus;
}

SessionBus::~SessionBus() {
    // Programs started later should not inherit the address of a bus that is about to go away.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The check matters because kill() with 0 or -1 would signal a whole group of processes.
    if (daemon_ > 0) stop_all({daemon_});
}

VirtualDisplay& shared_display() {
    // The first call starts the display and later calls reuse it; it is torn down with the other
    // statics at exit. Xorg with two monitors is tried first, then Xvfb with one, so tests that
    // need two monitors have to check what they got.
    static std::unique_ptr<VirtualDisplay> display = [] {
        Result<std::unique_ptr<VirtualDisplay>> two = VirtualDisplay::start({.monitors = 2});
        if (two.ok()) return std::move(two).value();
        std::fprintf(stderr, "two-monitor display unavailable (%s); using Xvfb\n", two.error().c_str());
        Result<std::unique_ptr<VirtualDisplay>> one = VirtualDisplay::start({.monitors = 1});
        if (!one.ok()) {
            std::fprintf(stderr, "no virtual display: %s\n", one.error().c_str());
            // Callers get a reference and have no way to handle a missing display, so the run ends
            // here.
            std::abort();
        }
        return std::move(one).value();
    }();
    return *display;
}

int xdotool(std::vector<std::string> args) {
    // The program acts on the display named by DISPLAY, so one must have been started before.
    args.insert(args.begin(), "xdotool");
    return run_program(args);
}

}  // namespace teroa::testing
