// Resident memory outside file mappings at a large folder, by phase: before the first scan, its
// peak during the scan (sampled by the other-command probe every 50 ms, whose latencies at this
// size are reported too), and its peak during searches on the scanned index. Beside the search
// figure, what the C heap holds in use: resident memory far above it is freed memory that the
// allocator's arenas keep, not memory that anything holds.
//
// The corpus: TEROA_MEMORY_FILES mixed documents (10,000 unless set), written once on four
// threads and kept beside the binary (files-index-kept/), so that only the first run pays for it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "files/local_file_search.h"
#include "files_index_support.h"

namespace teroa::bench::files_index {
namespace {

std::size_t memory_file_count() {
    const char* text = std::getenv("TEROA_MEMORY_FILES");
    return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 10000;
}

// The C heap's bytes in use (small blocks and mapped large ones).
double heap_in_use_bytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

struct PhasePeak {
    double unmapped = 0;
    double heap = 0;
    void sample() {
        unmapped = std::max(unmapped, resident_unmapped_bytes());
        heap = std::max(heap, heap_in_use_bytes());
    }
};

constexpr const char* searched[] = {english_query, "project",  "프로젝트", "회의록",
                                    korean_query,  "고객",     path_query, miss_query};

void BM_MemoryAtScale(benchmark::State& state, bool loaded) {
    const std::size_t n = memory_file_count();
    const MixedCorpus corpus = kept_mixed_corpus(n);
    for (auto _ : state) {
        state.counters["load_avg"] = load_average();
        ScratchDatabase index;
        FirstScanFigures scan;
        {
            const BusyCores busy(loaded);
            scan = first_scan_with_probe(index, corpus.root, n);
        }
        state.SetIterationTime(scan.seconds);
        state.counters["files"] = static_cast<double>(n);
        state.counters["corpus_MB"] = static_cast<double>(corpus.bytes_on_disk) / 1e6;
        state.counters["scan_s"] = scan.seconds;
        state.counters["db_MB"] = scan.db_bytes / 1e6;
        state.counters["wal_peak_MB"] = scan.wal_peak_bytes / 1e6;
        state.counters["unmapped_before_MB"] = scan.unmapped_before / 1e6;
        state.counters["unmapped_scan_peak_MB"] = scan.unmapped_peak / 1e6;
        const std::vector<double> progress_ms = probe_millis(scan.progress);
        const std::vector<double> trivial_ms = probe_millis(scan.trivial);
        state.counters["other_cmd_p50_ms"] = percentile(progress_ms, 0.50);
        state.counters["other_cmd_p99_ms"] = percentile(progress_ms, 0.99);
        state.counters["other_cmd_max_ms"] = percentile(progress_ms, 1.0);
        state.counters["trivial_cmd_p99_ms"] = percentile(trivial_ms, 0.99);
        state.counters["trivial_cmd_max_ms"] = percentile(trivial_ms, 1.0);
        print_slowest(loaded ? "scale scan, loaded" : "scale scan, quiet", scan.progress);

        // Searches on the scanned index, on the shared connection as the command runs them.
        state.counters["load_avg_searches"] = load_average();
        PhasePeak searches;
        std::vector<double> search_ms;
        {
            const BusyCores busy(loaded);
            for (int round = 0; round < 10; ++round)
                for (const char* query : searched) {
                    const auto start = Clock::now();
                    const auto found = teroa::files::search_local_files(*index.state, {query, std::nullopt});
                    search_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                    if (!found.ok()) std::abort();
                    searches.sample();
                }
        }
        state.counters["unmapped_search_peak_MB"] = searches.unmapped / 1e6;
        state.counters["heap_search_peak_MB"] = searches.heap / 1e6;
        state.counters["heap_after_MB"] = heap_in_use_bytes() / 1e6;
        state.counters["search_p95_ms"] = percentile(search_ms, 0.95);
        state.counters["unmapped_after_MB"] = resident_unmapped_bytes() / 1e6;
        std::printf("memory at %zu files, %s: outside file mappings %.0f MB before, %.0f MB scan peak, %.0f MB "
                    "search peak (goal <= 300 MB); other command p99 %.1f ms, max %.1f ms\n",
                    n, loaded ? "loaded" : "quiet", scan.unmapped_before / 1e6, scan.unmapped_peak / 1e6,
                    searches.unmapped / 1e6, percentile(progress_ms, 0.99), percentile(progress_ms, 1.0));
        std::fflush(stdout);
    }
}

}  // namespace

void register_memory_rows() { register_quiet_and_loaded("BM_MemoryAtScale", BM_MemoryAtScale); }

}  // namespace teroa::bench::files_index
