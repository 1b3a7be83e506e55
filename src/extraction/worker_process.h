#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

// Starting and ending one worker process: our executable (or a configured one) run afresh, never a
// bare fork of a process that holds GTK and threads.
namespace teroa::extraction {

struct WorkerProcess {
    pid_t pid = -1;
    int pidfd = -1;    // names this very process for signals, so a reused pid is never hit
    int channel = -1;  // our end of the socket; the worker has the other as its descriptor 3
};

// Runs `executable` with `arguments` (argv[0] is the executable's path): descriptor 3 is the
// worker's end of a fresh socket, 0 reads /dev/null, 1 and 2 are ours, every other descriptor is
// closed, signal dispositions and the mask are reset.
Result<WorkerProcess> spawn_worker_process(const std::filesystem::path& executable,
                                           const std::vector<std::string>& arguments);

// Sends SIGKILL to the worker if it still runs; harmless after it ended.
void kill_worker_process(const WorkerProcess& worker);

// Waits up to `grace` for the worker to end by itself, then kills it; reaps it, closes its
// descriptors and returns its wait status.
int end_worker_process(WorkerProcess& worker, std::chrono::milliseconds grace);

// "signal SIGSEGV", "exit code 1": how a wait status ended the process.
std::string wait_status_text(int status);

}  // namespace teroa::extraction
