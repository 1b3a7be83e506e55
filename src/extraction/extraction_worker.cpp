#include "extraction/extraction_worker.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <new>

#include "extraction/extraction_failures.h"
#include "extraction/worker_channel.h"

namespace teroa::extraction {

namespace {

constexpr std::string_view cpu_prefix = "--cpu-seconds=";
constexpr std::string_view memory_prefix = "--memory-bytes=";

std::optional<std::uint64_t> parse_count(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The worker's address space now, from the kernel's count of its pages.
std::uint64_t current_address_space_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The memory limit counts from the worker at rest, so that the libraries it has mapped (and a
// sanitizer's reservations) do not eat into a document's share.
void limit_memory(std::uint64_t memory_bytes) {
    if (memory_bytes == 0) return;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) return;
    const rlim_t wanted = current_address_space_bytes() + memory_bytes;
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) return;
    limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_AS, &limit);
}

std::uint64_t used_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& value) {
        return static_cast<std::uint64_t>(value.tv_sec) * 1'000'000 +
               static_cast<std::uint64_t>(value.tv_usec);
    };
    return (micros(usage.ru_utime) + micros(usage.ru_stime) + 999'999) / 1'000'000;
}

// The kernel counts processor time for the whole process, so each document's limit starts from
// what the worker has used so far; past it the kernel sends SIGXCPU, which ends the worker.
void limit_cpu_for_next_document(std::uint64_t cpu_seconds) {
    if (cpu_seconds == 0) return;
    rlimit limit{};
    if (::getrlimit(RLIMIT_CPU, &limit) != 0) return;
    rlim_t wanted = used_cpu_seconds() + cpu_seconds;
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) wanted = limit.rlim_max;
    limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_CPU, &limit);
}

}  // namespace

std::vector<std::string> worker_arguments(const WorkerLimits& limits) {
    return {std::string(worker_flag), std::string(cpu_prefix) + std::to_string(limits.cpu_seconds),
            std::string(memory_prefix) + std::to_string(limits.memory_bytes)};
}

bool is_worker_invocation(int argc, char** argv) {
    return argc >= 2 && std::string_view(argv[1]) == worker_flag;
}

Result<WorkerLimits> parse_worker_arguments(int argc, char** argv) {
    WorkerLimits limits;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        std::optional<std::uint64_t> value;
        if (argument == worker_flag) continue;
        if (argument.starts_with(cpu_prefix)) {
            value = parse_count(argument.substr(cpu_prefix.size()));
            if (value) limits.cpu_seconds = *value;
        } else if (argument.starts_with(memory_prefix)) {
            value = parse_count(argument.substr(memory_prefix.size()));
            if (value) limits.memory_bytes = *value;
        }
        if (!value) return fail("extraction worker: unknown argument " + std::string(argument));
    }
    return limits;
}

int run_extraction_worker(int channel, const WorkerLimits& limits, const text::FileTextExtractor& extract) {
    // A pool that went away shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // A crash is reported by the pool; a core file of every hostile document would fill the disk.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    limit_memory(limits.memory_bytes);
    // A worker's heap would otherwise shrink back after every document and be faulted in afresh for
    // the next one, which costs more than the extraction of a medium document; keep what it grew.
    ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);

    std::string path;
    for (;;) {
        const ReadOutcome got = read_request(channel, path);
        if (got == ReadOutcome::closed) return 0;
        if (got != ReadOutcome::complete) return 1;
        limit_cpu_for_next_document(limits.cpu_seconds);
        WorkerReply reply;
        try {
            text::ExtractedText result = extract(path);
            if (result.ok()) {
                reply.text = std::move(result).value();
            } else {
                reply.kind = ReplyKind::failure;
                reply.text = result.error();
            }
        } catch (const std::bad_alloc&) {
            reply = WorkerReply{ReplyKind::failure_then_exit, memory_limit_text(limits.memory_bytes)};
        } catch (const std::exception& error) {
            reply = WorkerReply{ReplyKind::failure_then_exit,
                                crashed_text(std::string("exception: ") + error.what())};
        }
        if (!write_all(channel, encode_reply(reply))) return 1;
        if (reply.kind == ReplyKind::failure_then_exit) return 0;
    }
}

int extraction_worker_main(int argc, char** argv, const text::FileTextExtractor& extract) {
    const Result<WorkerLimits> limits = parse_worker_arguments(argc, argv);
    if (!limits.ok()) {
        std::fprintf(stderr, "%s\n", limits.error().c_str());
        return 2;
    }
    return run_extraction_worker(worker_channel_fd, *limits, extract);
}

}  // namespace teroa::extraction
