// The managed-folder index on generated corpora. The rows, one concern to a file:
// - files_index_scan_bench.cpp: first scan and no-change rescan of a small-file corpus of text,
//   DOCX, HWPX and PDF files at 1k and 10k files (files per second, the database's size against
//   the text it holds); the first scan of a mixed corpus of eight kinds next to the raw
//   full-text insert of the same text; a rescan after a tenth of its files changed;
// - files_index_commands_bench.cpp: another command during the mixed first scan (p50 to max,
//   and what the slowest calls waited for);
// - files_index_search_bench.cpp: search latency on the small corpus, and searches on a prebuilt
//   10,000-row index (BM_SearchLargeIndex) next to the plain statements of each way;
// - files_index_memory_bench.cpp: resident memory outside file mappings at 10,000 mixed files,
//   by phase (BM_MemoryAtScale);
// - files_index_progress_bench.cpp: the index progress command's processor time at 2,000 and
//   10,000 small files, once another connection's commit has made its pages stale;
// - files_index_corpus.cpp and files_index_support.cpp: the corpora and the shared helpers.
// The mixed-corpus, large-index and memory rows run quiet and with a busy loop on every core, and
// print the load average seen before their loops start. When recollindex is on the PATH, the
// corpora the run scanned (the mixed one too, under the same load) are indexed by it afterwards
// and the ratio of the two first-scan rates is printed; it reads office files, PDF and RTF only
// with its helpers installed (apt: recollcmd python3-lxml poppler-utils unrtf).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "files_index_support.h"

extern char** environ;

namespace teroa::bench::files_index {
namespace {

// Runs a program without a shell; true when it exited with 0.
bool run_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds recollindex takes to index a folder from nothing, or a negative number when it failed.
double recoll_seconds(const fs::path& folder, const std::string& name) {
    const fs::path config = bench_root() / ("recoll-" + name);
    fs::remove_all(config);
    fs::create_directories(config);
    std::ofstream(config / "recoll.conf") << "topdirs = " << folder.string() << "\n";
    const auto start = Clock::now();
    const bool ok = run_program({"recollindex", "-c", config.string(), "-z"});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove_all(config);
    return ok ? seconds : -1;
}

void print_recoll_ratio(const char* what, std::size_t n, double seconds, double here_files_per_s) {
    if (seconds < 0) {
        std::printf("recollindex, %s, %zu files: FAILED\n", what, n);
        return;
    }
    const double recoll_rate = static_cast<double>(n) / seconds;
    std::printf(
        "recollindex, %s, %zu files: %.1f files/s; first scan here %.1f files/s; ratio here/recoll %.2f "
        "(goal 4)\n",
        what, n, recoll_rate, here_files_per_s, here_files_per_s / recoll_rate);
}

// The same corpora through recollindex, when it is installed, under the same load as the scan.
void compare_with_recoll() {
    if (!run_program({"recollindex", "-h"}) && !run_program({"which", "recollindex"})) {
        std::printf("recollindex not found: no comparison\n");
        return;
    }
    for (auto& [n, index] : indexes())
        print_recoll_ratio("text corpus", n, recoll_seconds(corpus(n), "text-" + std::to_string(n)),
                           index.first_scan_files_per_s);
    for (const auto& [loaded, rate] : mixed_scan_rates()) {
        const MixedCorpus mixed = mixed_corpus(first_scan_file_count());
        double seconds = 0;
        {
            const BusyCores busy(loaded);
            seconds = recoll_seconds(mixed.root, loaded ? "mixed-loaded" : "mixed-quiet");
        }
        print_recoll_ratio(loaded ? "mixed corpus, every core busy" : "mixed corpus, quiet", mixed.files,
                           seconds, rate);
    }
}

}  // namespace
}  // namespace teroa::bench::files_index

int main(int argc, char** argv) {
    using namespace teroa::bench::files_index;
    register_small_corpus_rows();
    register_first_scan();
    register_rescan();
    register_large_index_searches();
    register_memory_rows();
    register_index_progress_rows();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    compare_with_recoll();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(bench_root(), ec);
    return 0;
}
