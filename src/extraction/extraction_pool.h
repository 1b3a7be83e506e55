#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "extraction/extraction_worker.h"
#include "extraction/worker_process.h"
#include "text/file_text_extractor.h"

// A few worker processes that extract documents one at a time each, so that a parser that crashes,
// spins or swells on a hostile file fails that file alone: its worker is ended and replaced, the
// caller gets an error text, and this process goes on.
namespace teroa::extraction {

// At most four, never more than the machine has cores, at least one.
std::size_t default_worker_count();

struct ExtractionPoolConfig {
    // The worker's executable: by default this very program, run afresh.
    std::filesystem::path worker_executable = "/proc/self/exe";
    std::size_t max_workers = default_worker_count();
    WorkerLimits limits;
    // How long a document may take, as seen from here, before its worker is killed: catches a
    // worker that waits instead of computing, which the processor-time limit does not.
    std::chrono::milliseconds deadline{30'000};
};

class ExtractionPool {
public:
    explicit ExtractionPool(ExtractionPoolConfig config);
    ~ExtractionPool();  // shuts down
    ExtractionPool(const ExtractionPool&) = delete;
    ExtractionPool& operator=(const ExtractionPool&) = delete;

    // The file's text as `extract_file_text` gives it, computed by a worker; blocks the calling
    // thread until a worker is free and has answered. A worker that crashes, exceeds a limit or
    // misses the deadline fails this document with an error text and is replaced for the next one.
    text::ExtractedText extract(const std::string& path);

    // Kills every worker, idle or busy, and reaps them; the calls in progress fail with
    // `pool_stopped_text`, as does every later call. Returns when no worker is left.
    void shutdown();

    // The workers alive now (idle and busy), and how many are working on a document.
    std::vector<pid_t> worker_pids();
    std::size_t busy_workers();

private:
    Result<WorkerProcess> acquire();
    void release(WorkerProcess worker, bool reusable);
    void forget(const WorkerProcess& worker);  // the worker is gone: it no longer counts
    text::ExtractedText exchange(WorkerProcess& worker, const std::string& path, bool& reusable,
                                 bool& never_reached);

    const ExtractionPoolConfig config_;
    const std::vector<std::string> arguments_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<WorkerProcess> idle_;
    std::vector<WorkerProcess> busy_;
    std::size_t starting_ = 0;  // spawns in progress, counted against the maximum
    bool stopped_ = false;
};

// The pool as the seam that preview, key sentences and the scan take.
text::FileTextExtractor pooled_file_text_extractor(std::shared_ptr<ExtractionPool> pool);

}  // namespace teroa::extraction
