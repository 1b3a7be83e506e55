#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "text/file_text_extractor.h"

// The child side of out-of-process extraction: a worker reads one path at a time from its socket,
// extracts the file's text in its own process and writes the result back, under limits that keep
// a hostile or damaged file from taking more than its share.
namespace teroa::extraction {

// The first argument that makes our executable a worker instead of the application.
inline constexpr std::string_view worker_flag = "--extraction-worker";
// The socket to the pool; every other descriptor but the standard three is closed at start.
inline constexpr int worker_channel_fd = 3;

struct WorkerLimits {
    // Processor time per document, in whole seconds; 0 leaves it unlimited.
    std::uint64_t cpu_seconds = 10;
    // Address space a document may add to the worker's own at rest; 0 leaves it unlimited.
    std::uint64_t memory_bytes = std::uint64_t{1} << 30;
};

// The arguments after the executable's path that start a worker with these limits.
std::vector<std::string> worker_arguments(const WorkerLimits& limits);

// Whether the command line asks for a worker (its first argument is the flag).
bool is_worker_invocation(int argc, char** argv);
// The limits given on a worker's command line; unknown arguments are refused.
Result<WorkerLimits> parse_worker_arguments(int argc, char** argv);

// Serves requests on `channel` until the pool closes it: 0 then, 1 when the channel fails. A
// document that exhausts the memory limit is answered with the memory text and ends the worker.
int run_extraction_worker(int channel, const WorkerLimits& limits, const text::FileTextExtractor& extract);

// A worker's whole life from its command line, on `worker_channel_fd`.
int extraction_worker_main(int argc, char** argv, const text::FileTextExtractor& extract);

}  // namespace teroa::extraction
