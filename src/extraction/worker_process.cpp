/*
 * Starts a worker with `posix_spawn` on one end of a socket pair and later ends and reaps it.
 * `spawn_worker_process` hands back a `WorkerProcess` that holds the pid, a pidfd and our socket
 * end; it is a plain struct without a destructor, so its owner must pass it to
 * `end_worker_process` to release them. `kill_worker_process` only sends the signal and leaves
 * reaping and closing to that later call. The status returned there can be put into words by
 * `wait_status_text`.
 */
#include "extraction/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// This C library's header declares the pidfd calls without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <csignal>
#include <cstring>

#include "extraction/extraction_worker.h"

extern char** environ;

namespace teroa::extraction {

namespace {

// Setting the number to -1 makes a second call do nothing, so a descriptor number that has since
// been reused is not closed by mistake.
void close_descriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Owns the spawn attributes and file actions for the length of one spawn.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

Result<WorkerProcess> spawn_worker_process(const std::filesystem::path& executable,
                                           const std::vector<std::string>& arguments) {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return fail(errno_text(errno));
    // The worker's end goes to descriptor 3 by dup2; keeping it above 3 here makes that dup2 a real
    // copy that drops close-on-exec.
    if (ends[1] <= worker_channel_fd) {
        const int moved = ::fcntl(ends[1], F_DUPFD_CLOEXEC, worker_channel_fd + 1);
        // Saved at once, because the close calls below may overwrite errno.
        const int error = errno;
        ::close(ends[1]);
        if (moved < 0) {
            ::close(ends[0]);
            return fail(errno_text(error));
        }
        ends[1] = moved;
    }

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, ends[1], worker_channel_fd);
    // The child runs these actions in the order they were added. The dup2 must come first, since
    // this one closes everything from 4 up, including the original of the worker's socket end.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, worker_channel_fd + 1);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&setup.attributes, &signals);
    // Ignored signals stay ignored across an exec, so each one is put back to its default. SIGKILL
    // and SIGSTOP are left out because their dispositions cannot be changed.
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&setup.attributes, &signals);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_text;
    argv_text.push_back(executable.string());
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    // These pointers refer into the strings of `argv_text`, so they are collected only once that
    // vector is complete; a later push_back could move the strings and leave them dangling.
    std::vector<char*> argv;
    for (std::string& argument : argv_text)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number itself, which is why `spawned` and not errno is turned
    // into text.
    const int spawned = ::posix_spawn(&pid, argv_text.front().c_str(), &setup.actions, &setup.attributes,
                                      argv.data(), environ);
    ::close(ends[1]);
    // Our copy of the worker's end is closed by now, on success and failure alike. If it stayed
    // open, the worker's death would never show as end of stream on `ends[0]`.
    if (spawned != 0) {
        ::close(ends[0]);
        return fail(executable.string() + ": " + errno_text(spawned));
    }
    WorkerProcess worker;
    worker.pid = pid;
    worker.channel = ends[0];
    // The child has not been waited for yet, so its pid cannot have passed to another process
    // before the pidfd is bound to it.
    worker.pidfd = ::pidfd_open(pid, 0);
    if (worker.pidfd < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);  // not reaped yet, so the pid is still this child's
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(ends[0]);
        return fail(errno_text(error));
    }
    return worker;
}

void kill_worker_process(const WorkerProcess& worker) {
    if (worker.pidfd >= 0) ::pidfd_send_signal(worker.pidfd, SIGKILL, nullptr, 0);
}

int end_worker_process(WorkerProcess& worker, std::chrono::milliseconds grace) {
    // Closed before the wait: an idle worker blocked in `read_request` sees the end of the stream
    // and returns by itself within the grace period.
    close_descriptor(worker.channel);
    int status = 0;
    if (worker.pid > 0) {
        // The pidfd turns readable when the process has ended.
        pollfd entry{worker.pidfd, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + grace;
        for (;;) {
            // Worked out anew each round, so interrupted polls do not lengthen the grace period.
            // With a grace of 0 the loop ends before any poll and the kill follows directly.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
            if (ready != 0 && !(ready < 0 && errno == EINTR)) break;
        }
        // Sent even if the worker has already ended: a process waiting to be reaped keeps its own
        // exit status, so waitpid still reports how it really ended.
        kill_worker_process(worker);
        while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close_descriptor(worker.pidfd);
    worker.pid = -1;
    return status;
}

std::string wait_status_text(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // Null for signals without an abbreviation, such as the real-time ones, which are then
        // given by number, as in "signal 40".
        const char* name = ::sigabbrev_np(signal);
        return name != nullptr ? "signal SIG" + std::string(name) : "signal " + std::to_string(signal);
    }
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    return "wait status " + std::to_string(status);
}

}  // namespace teroa::extraction
