// The index progress command on a folder of the small-file corpus after another connection
// committed, as the scan's does between the calls of a page that polls it: what one call costs in
// processor time once the shared connection's pages are stale. (At 10,000 files about 4.5 ms, of
// which the count of files with a full-text row 3.0 ms; reading the folder's ids and the side
// index's file ids in order, for a merge, cost 1.5 and 0.9 ms alone.)
#include <benchmark/benchmark.h>

#include <ctime>

#include "files/index_progress.h"
#include "files_index_support.h"

namespace teroa::bench::files_index {
namespace {

double thread_cpu_ms() {
    timespec cpu{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
}

void BM_IndexProgressAfterACommit(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Index& index = scanned_index(n);
    auto other = teroa::store::open_local_db_connection(index.state->db_path());
    if (!other.ok() || !other->execute_batch("CREATE TABLE IF NOT EXISTS bench_touch (x)").ok()) std::abort();
    std::vector<double> cpu_ms;
    for (auto _ : state) {
        state.PauseTiming();
        if (!other->execute("INSERT INTO bench_touch VALUES (1)").ok()) std::abort();
        state.ResumeTiming();
        const double before = thread_cpu_ms();
        auto progress = teroa::files::get_index_progress(*index.state, {index.folder_id});
        cpu_ms.push_back(thread_cpu_ms() - before);
        if (!progress.ok() || progress->indexed_files != static_cast<std::int64_t>(n)) std::abort();
    }
    state.counters["cpu_ms_p50"] = percentile(cpu_ms, 0.5);
    state.counters["cpu_ms_p99"] = percentile(cpu_ms, 0.99);
}

}  // namespace

void register_index_progress_rows() {
    for (const std::int64_t n : {2000, 10000})
        benchmark::RegisterBenchmark("BM_IndexProgressAfterACommit", BM_IndexProgressAfterACommit)
            ->Arg(n)
            ->Iterations(200)
            ->Unit(benchmark::kMillisecond);
}

}  // namespace teroa::bench::files_index
