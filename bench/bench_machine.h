#pragma once

// What a benchmark reads of the machine and of its own process: bytes written, processor time,
// resident memory, and a busy loop on every core for the "loaded" runs.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace teroa::bench {

// The process's bytes written to storage so far, and the bytes passed to write calls.
struct WrittenBytes {
    double storage = 0;
    double calls = 0;
};
inline WrittenBytes written_bytes() {
    std::ifstream io("/proc/self/io");
    WrittenBytes out;
    std::string key;
    double number = 0;
    while (io >> key >> number) {
        if (key == "write_bytes:") out.storage = number;
        if (key == "wchar:") out.calls = number;
    }
    return out;
}

// One spinning child process per core, ended when the object goes.
class BusyCores {
public:
    explicit BusyCores(bool busy) {
        if (!busy) return;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile std::uint64_t spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0) children_.push_back(pid);
        }
    }
    ~BusyCores() {
        for (const pid_t pid : children_)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : children_)
            ::waitpid(pid, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::vector<pid_t> children_;
};

// Processor time of this process so far (its threads, not the spinning children), seconds.
inline double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Resident memory outside file mappings (anonymous and shared pages), bytes: what the process
// holds itself, apart from the database file SQLite maps.
inline double resident_unmapped_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    double total = 0;
    while (std::getline(status, line))
        if (line.starts_with("RssAnon:") || line.starts_with("RssShmem:"))
            total += std::stod(line.substr(line.find(':') + 1)) * 1024;
    return total;
}

// The calling thread's processor time and the time it waited, runnable, for a processor
// (/proc/thread-self/schedstat), seconds, and how often it blocked. What a thread's wall time holds
// beyond the two times, it spent blocked: on a lock, a condition, the disk.
struct ThreadSchedule {
    double cpu_s = 0;
    double runqueue_s = 0;
    long blocks = 0;  // voluntary context switches
};
inline ThreadSchedule thread_schedule() {
    ThreadSchedule out;
    std::ifstream stat("/proc/thread-self/schedstat");
    double cpu_ns = 0;
    double waited_ns = 0;
    if (stat >> cpu_ns >> waited_ns) {
        out.cpu_s = cpu_ns / 1e9;
        out.runqueue_s = waited_ns / 1e9;
    }
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) == 0) out.blocks = usage.ru_nvcsw;
    return out;
}

// The one-minute load average, as the figures are read next to it.
inline double load_average() {
    double load = -1;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = -1;
        std::fclose(file);
    }
    return load;
}

}  // namespace teroa::bench
