// Another command during a first scan: a second thread asks the index progress and a
// one-statement command on the shared connection while the scan writes on its own, and every
// call is timed with what its thread did meanwhile.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "files/folder_scan.h"
#include "files/index_progress.h"
#include "files/managed_folder_registry.h"
#include "files_index_support.h"

namespace teroa::bench::files_index {

namespace {

// Running totals for one thread. Only the difference between two snapshots taken on the same
// thread means anything.
struct ThreadCounts {
    long preempted = 0;
    long blocked = 0;
    long major_faults = 0;
    double cpu_ms = 0;
    double runqueue_ms = 0;
};
// Must be called on the thread being measured, since both system calls ask about the calling
// thread. If either fails, its zeroed struct supplies zeros.
ThreadCounts thread_counts() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    timespec cpu{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    // The values fill the fields by position, so this order must follow the struct: involuntary
    // switches first, then voluntary ones.
    return {usage.ru_nivcsw, usage.ru_nvcsw, usage.ru_majflt,
            static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6,
            thread_schedule().runqueue_s * 1e3};
}

}  // namespace

std::vector<double> probe_millis(const std::vector<ProbeCall>& calls) {
    std::vector<double> ms;
    for (const ProbeCall& call : calls)
        ms.push_back(call.ms);
    return ms;
}

// The list is taken by value, so sorting it leaves the caller's calls in the order they were made.
void print_slowest(const char* what, std::vector<ProbeCall> calls) {
    std::sort(calls.begin(), calls.end(), [](const ProbeCall& a, const ProbeCall& b) { return a.ms > b.ms; });
    for (std::size_t i = 0; i < std::min<std::size_t>(calls.size(), 5); ++i) {
        const ProbeCall& c = calls[i];
        std::printf(
            "  %s, slow %s call at %.1f s: %.1f ms (lock %.1f ms, processor %.1f ms, runnable without a "
            "processor %.1f ms), busy waits %llu, preempted %ld, blocked %ld, major faults %ld\n",
            what, c.command, c.at_s, c.ms, c.lock_ms, c.cpu_ms, c.runqueue_ms,
            static_cast<unsigned long long>(c.busy_waits), c.preempted, c.blocked, c.major_faults);
    }
}
namespace {

// How often the other command asks (TEROA_PROBE_MS, 50 unless set): a page polling the progress.
int probe_interval_ms() {
    const char* text = std::getenv("TEROA_PROBE_MS");
    // Text that is not a number gives 0, and the probe then runs without pausing.
    return text != nullptr ? std::atoi(text) : 50;
}

}  // namespace

// The database lives only for this call. Pass one in through the other overload to go on using the
// index afterwards, as a search after the scan does.
FirstScanFigures first_scan_with_probe(const fs::path& root, std::size_t files) {
    ScratchDatabase index;
    return first_scan_with_probe(index, root, files);
}

// Needs an index that has not seen the folder, and `files` equal to the number of files the scan
// will find there: any other count of changed files aborts the run.
FirstScanFigures first_scan_with_probe(ScratchDatabase& index, const fs::path& root, std::size_t files) {
    std::string folder_id;
    {
        // The inner scope gives the lock back before the probe thread starts, because the probe
        // takes the same lock.
        auto lock = index.state->lock();
        run_trial_sql(**lock);
        folder_id = teroa::files::register_managed_folder(**lock, root, 1)->local_folder_id;
    }
    FirstScanFigures figures;
    figures.unmapped_before = resident_unmapped_bytes();
    std::atomic<bool> scanning{true};
    const auto scan_start = Clock::now();
    // Captures by reference without a lock: until the join, this thread alone touches the call
    // lists and the two peaks, while the scanning thread writes other fields.
    std::thread probe([&] {
        // Each round sleeps twice, so each command is asked about once per interval: 50 ms gives
        // 25 ms after each call, plus the time of the calls.
        const auto pause = std::chrono::milliseconds(probe_interval_ms()) / 2;
        const auto call = [&](const char* command, auto&& run) {
            ProbeCall made;
            made.command = command;
            // The counters are read outside the timed span, so reading them does not lengthen the
            // measured call.
            const ThreadCounts before = thread_counts();
            const std::uint64_t waits = teroa::sqlite::lock_waits();
            const auto start = Clock::now();
            made.at_s = std::chrono::duration<double>(start - scan_start).count();
            made.lock_ms = run();
            made.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const ThreadCounts after = thread_counts();
            made.busy_waits = teroa::sqlite::lock_waits() - waits;
            made.preempted = after.preempted - before.preempted;
            made.blocked = after.blocked - before.blocked;
            made.major_faults = after.major_faults - before.major_faults;
            made.cpu_ms = after.cpu_ms - before.cpu_ms;
            made.runqueue_ms = after.runqueue_ms - before.runqueue_ms;
            return made;
        };
        while (scanning.load()) {
            figures.progress.push_back(call("index progress", [&] {
                if (!teroa::files::get_index_progress(*index.state, {folder_id}).ok()) std::abort();
                // No separate lock time is measured for this command, so 0 is reported.
                return 0.0;
            }));
            std::this_thread::sleep_for(pause);
            // The smallest command: the connection's lock and one statement.
            figures.trivial.push_back(call("SELECT 1", [&] {
                // Lock time runs from here to the moment the lock is held. The lock is then kept
                // until the lambda returns, so the total time also covers the statement.
                const auto start = Clock::now();
                auto lock = index.state->lock();
                const double lock_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                auto query = (*lock)->prepare("SELECT 1");
                if (!query.ok() || !*query->step()) std::abort();
                return lock_ms;
            }));
            std::error_code ec;
            // The error code keeps a log file that does not exist from throwing. That round then
            // leaves the peak as it was.
            const auto wal = fs::file_size(index.state->db_path().string() + "-wal", ec);
            if (!ec) figures.wal_peak_bytes = std::max(figures.wal_peak_bytes, static_cast<double>(wal));
            figures.unmapped_peak = std::max(figures.unmapped_peak, resident_unmapped_bytes());
            std::this_thread::sleep_for(pause);
        }
    });
    const WrittenBytes before = written_bytes();
    const double cpu_before = process_cpu_seconds();
    // Read on this thread, which calls the scan, so the probe thread's own scheduling stays out of
    // the writer figures.
    const ThreadSchedule writer_before = thread_schedule();
    auto scanned = teroa::files::scan_managed_folder(*index.state, {folder_id});
    // Counted from before the probe thread was started, the same zero point as the probe's call
    // times.
    figures.seconds = std::chrono::duration<double>(Clock::now() - scan_start).count();
    figures.cpu_seconds = process_cpu_seconds() - cpu_before;
    const ThreadSchedule writer_after = thread_schedule();
    figures.writer_cpu_seconds = writer_after.cpu_s - writer_before.cpu_s;
    figures.writer_runqueue_seconds = writer_after.runqueue_s - writer_before.runqueue_s;
    figures.writer_blocks = writer_after.blocks - writer_before.blocks;
    // Cleared before the join, which would otherwise wait forever. The probe tests the flag once
    // per round, so the join may last up to a round, after the scan's time has been taken.
    scanning = false;
    probe.join();
    if (!scanned.ok() || scanned->changed_count != static_cast<std::int64_t>(files)) {
        std::fprintf(stderr, "first scan failed: %s\n", scanned.ok() ? "wrong count" : scanned.error().c_str());
        std::abort();
    }
    // What is still in the write-ahead log is the scan's too.
    figures.db_bytes = database_bytes(*index.state);
    const WrittenBytes after = written_bytes();
    figures.written = {after.storage - before.storage, after.calls - before.calls};
    figures.fts_segments = fts_segment_count(*index.state, "local_file_fts");
    return figures;
}

}  // namespace teroa::bench::files_index
