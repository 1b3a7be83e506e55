/*
 * Extracts text in a bounded set of worker processes that are reused between documents. extract
 * acquires a worker, exchange sends it one path and reads one reply, and the worker then returns
 * to idle_ or is ended and forgotten. idle_, busy_, starting_ and stopped_ are guarded by mutex_,
 * and changed_ wakes those waiting for a slot or for shutdown to finish. Spawning, talking to
 * workers and reaping them happen without the lock, so one slow worker does not hold up the
 * others.
 */
#include "extraction/extraction_pool.h"

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "extraction/extraction_failures.h"
#include "extraction/worker_channel.h"

namespace teroa::extraction {

namespace {

// A worker whose socket closed is dying; this is how long it gets to finish before it is killed.
constexpr std::chrono::milliseconds exit_grace{1000};

}  // namespace

std::size_t default_worker_count() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1; 16 cores give
    // 4.
    return std::clamp<std::size_t>(cores, 1, 4);
}

ExtractionPool::ExtractionPool(ExtractionPoolConfig config)
    : config_(std::move(config)), arguments_(worker_arguments(config_.limits)) {}

ExtractionPool::~ExtractionPool() { shutdown(); }

Result<WorkerProcess> ExtractionPool::acquire() {
    std::unique_lock<std::mutex> held(mutex_);
    // A configured maximum of 0 counts as 1; otherwise callers would wait until shutdown.
    const std::size_t most = std::max<std::size_t>(config_.max_workers, 1);
    changed_.wait(
        held, [&] { return stopped_ || !idle_.empty() || idle_.size() + busy_.size() + starting_ < most; });
    if (stopped_) return fail(std::string(pool_stopped_text));
    if (!idle_.empty()) {
        WorkerProcess worker = idle_.back();
        idle_.pop_back();
        busy_.push_back(worker);
        return worker;
    }
    // Reserves the slot while the lock is released, so that other callers cannot exceed the
    // maximum and shutdown knows a spawn is under way.
    ++starting_;
    held.unlock();
    Result<WorkerProcess> spawned = spawn_worker_process(config_.worker_executable, arguments_);
    held.lock();
    --starting_;
    if (!spawned.ok()) {
        // The reserved slot is free again, so a waiting caller may try its own spawn.
        changed_.notify_all();
        return fail(worker_start_failed_text(spawned.error()));
    }
    // A shutdown during the spawn found this worker in neither list and could not kill it, so it
    // is ended here.
    if (stopped_) {
        held.unlock();
        end_worker_process(*spawned, std::chrono::milliseconds(0));
        held.lock();
        changed_.notify_all();
        return fail(std::string(pool_stopped_text));
    }
    busy_.push_back(*spawned);
    return spawned;
}

// Frees the slot of a worker that has already been ended, and wakes both waiting callers and a
// waiting shutdown.
void ExtractionPool::forget(const WorkerProcess& worker) {
    std::lock_guard<std::mutex> held(mutex_);
    std::erase_if(busy_, [&](const WorkerProcess& other) { return other.pid == worker.pid; });
    changed_.notify_all();
}

void ExtractionPool::release(WorkerProcess worker, bool reusable) {
    {
        std::lock_guard<std::mutex> held(mutex_);
        // After a stop nothing may go back to idle_, because shutdown has already emptied it.
        if (reusable && !stopped_) {
            std::erase_if(busy_, [&](const WorkerProcess& other) { return other.pid == worker.pid; });
            idle_.push_back(worker);
            changed_.notify_all();
            return;
        }
    }
    // Reaped while still listed as busy, so that a shutdown meanwhile kills it through its pidfd
    // (never through a pid that may already belong to someone else) and waits for it.
    end_worker_process(worker, std::chrono::milliseconds(0));
    forget(worker);
}

// Handles one document. `reusable` is set only if the worker can take another, and `never_reached`
// only if the request could not be written, which is the case extract retries.
text::ExtractedText ExtractionPool::exchange(WorkerProcess& worker, const std::string& path, bool& reusable,
                                             bool& never_reached) {
    reusable = false;
    never_reached = false;
    // No file system takes a path this long; the in-process answer would be the same.
    if (path.size() > max_request_bytes) {
        reusable = true;
        return fail(std::string(text::status_missing));
    }
    if (!write_all(worker.channel, encode_request(path))) {
        // The worker was gone before it saw this document (it died idle): not this file's fault.
        never_reached = true;
        end_worker_process(worker, exit_grace);
        return fail(worker_start_failed_text("the worker ended before it was given the file"));
    }
    WorkerReply reply;
    const ReadOutcome got =
        read_reply(worker.channel, reply, std::chrono::steady_clock::now() + config_.deadline);
    if (got == ReadOutcome::complete) {
        // An ordinary failure leaves the worker usable; failure_then_exit announces its end, so it
        // is given the grace period to exit.
        reusable = reply.kind != ReplyKind::failure_then_exit;
        if (reply.kind == ReplyKind::text) return std::move(reply.text);
        if (!reusable) end_worker_process(worker, exit_grace);
        return fail(std::move(reply.text));
    }
    if (got == ReadOutcome::timed_out) {
        // No grace here: the worker is still busy with the document and has used up its deadline.
        end_worker_process(worker, std::chrono::milliseconds(0));
        return fail(deadline_text(config_.deadline));
    }
    const int status = end_worker_process(worker, exit_grace);
    {
        std::lock_guard<std::mutex> held(mutex_);
        // shutdown kills busy workers, so a death after the stop is reported as the stop and not
        // as a crash of this file.
        if (stopped_) return fail(std::string(pool_stopped_text));
    }
    // SIGXCPU is what the kernel sends when a process passes its soft limit of processor time.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        return fail(cpu_limit_text(config_.limits.cpu_seconds));
    return fail(crashed_text(wait_status_text(status)));
}

text::ExtractedText ExtractionPool::extract(const std::string& path) {
    // One retry, only for a worker that had died before it was handed the document.
    for (int attempt = 0;; ++attempt) {
        Result<WorkerProcess> acquired = acquire();
        if (!acquired.ok()) return acquired.failure();
        WorkerProcess worker = *acquired;
        bool reusable = false;
        bool never_reached = false;
        text::ExtractedText result = exchange(worker, path, reusable, never_reached);
        // A pid that is not positive means exchange has already ended the worker. `acquired` is a
        // separate copy and still holds the pid that forget looks for.
        if (worker.pid > 0) {
            release(worker, reusable);
        } else {
            forget(*acquired);
        }
        if (!never_reached || attempt > 0) return result;
    }
}

void ExtractionPool::shutdown() {
    std::vector<WorkerProcess> idle;
    {
        std::unique_lock<std::mutex> held(mutex_);
        stopped_ = true;
        // Takes the idle workers out under the lock so that they can be ended without it.
        idle.swap(idle_);
        // Busy workers are only killed here; the thread using each one sees its channel close,
        // reaps it and removes it from busy_.
        for (const WorkerProcess& worker : busy_)
            kill_worker_process(worker);
        changed_.notify_all();
    }
    for (WorkerProcess& worker : idle)
        end_worker_process(worker, std::chrono::milliseconds(0));
    std::unique_lock<std::mutex> held(mutex_);
    // Returns once no caller holds or is starting a worker. A second call finds nothing left to
    // end and passes straight through.
    changed_.wait(held, [&] { return busy_.empty() && starting_ == 0; });
}

// A snapshot: a worker may end or change lists as soon as the lock is released, and one still
// being started is missing.
std::vector<pid_t> ExtractionPool::worker_pids() {
    std::lock_guard<std::mutex> held(mutex_);
    std::vector<pid_t> pids;
    for (const WorkerProcess& worker : idle_)
        pids.push_back(worker.pid);
    for (const WorkerProcess& worker : busy_)
        pids.push_back(worker.pid);
    return pids;
}

std::size_t ExtractionPool::busy_workers() {
    std::lock_guard<std::mutex> held(mutex_);
    return busy_.size();
}

text::FileTextExtractor pooled_file_text_extractor(std::shared_ptr<ExtractionPool> pool) {
    // The captured shared_ptr keeps the pool alive as long as the extractor or a copy of it
    // exists.
    return [pool = std::move(pool)](const std::string& path) { return pool->extract(path); };
}

}  // namespace teroa::extraction
