// Folder watchers on real temporary trees: the time from a write to the event the pages receive
// (median and p95), a burst of 1,000 new files until all are indexed next to a full scan of the
// same files, and the CPU an idle watcher uses over 10,000 directories.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/folder_scan.h"
#include "files/folder_watch_events.h"
#include "files/managed_folder_registry.h"
#include "files/managed_folder_watchers.h"
#include "platform/headless/headless_app.h"
#include "platform/os/folder_watch.h"
#include "store/local_db.h"
#include "store/schema.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace teroa;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(share * (values.size() - 1) + 0.5));
    return values[index];
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string document(int i) {
    return "Meeting notes " + std::to_string(i) +
           ": the project schedule, the budget review and the next "
           "delivery. 회의록 " +
           std::to_string(i) + " 일정과 예산을 검토합니다.\n";
}

// A database with the schema, a headless application whose data folder holds it, and the watcher
// map, in a temporary folder of their own.
class Bench {
public:
    Bench() {
        std::string pattern = (fs::temp_directory_path() / "teroa-watch-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        const fs::path db_path = *store::resolve_local_db_path(Result<fs::path>(root_ / "data"));
        sqlite::Connection connection = std::move(store::open_local_db_connection(db_path)).value();
        (void)store::run_schema(connection);
        state_ = std::make_unique<store::LocalDbState>(std::move(connection), db_path,
                                                       platform::DataProtection(root_ / "key"));
        platform::headless::HeadlessConfig config;
        config.data_dir = root_ / "data";
        app_ = std::make_unique<platform::headless::HeadlessApp>(config);
        threads_before_ = platform::os::running_folder_watch_threads();
    }
    ~Bench() {
        (void)files::unwatch_all_managed_folders(*watchers_);
        while (platform::os::running_folder_watch_threads() > threads_before_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        app_.reset();
        state_.reset();
        fs::remove_all(root_);
    }

    std::string add_folder(const fs::path& path) {
        fs::create_directories(path);
        auto lock = state_->lock();
        return files::register_managed_folder(**lock, path, 1)->local_folder_id;
    }
    void watch(const std::string& id) {
        auto watched = files::watch_managed_folder(files::FolderWatcherEnvironment{*app_, {}, {}}, *state_,
                                                   *watchers_, files::ManagedFolderCommandInput{id});
        if (!watched.ok()) std::abort();
    }
    std::size_t events_sent() const { return app_->emitted().size(); }
    std::int64_t created_events() {
        auto lock = state_->lock();
        auto query = (*lock)->prepare("SELECT COUNT(*) FROM local_file_events WHERE event_type = 'CREATED'");
        (void)query->step();
        return *query->integer(0);
    }
    store::LocalDbState& db() { return *state_; }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
    std::size_t threads_before_ = 0;
    std::unique_ptr<store::LocalDbState> state_;
    std::unique_ptr<platform::headless::HeadlessApp> app_;
    std::shared_ptr<files::SharedManagedFolderWatchers> watchers_ = files::make_managed_folder_watchers();
};

void wait_for(const std::function<bool()>& done) {
    while (!done())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// One new file at a time: the time until its event reaches the pages.
void BM_WriteToEventLatency(benchmark::State& state) {
    for (auto _ : state) {
        Bench bench;
        const fs::path docs = bench.root() / "docs";
        bench.watch(bench.add_folder(docs));
        std::vector<double> latencies;
        for (int i = 0; i < 100; ++i) {
            const std::size_t before = bench.events_sent();
            const auto started = Clock::now();
            write_file(docs / ("note-" + std::to_string(i) + ".txt"), document(i));
            wait_for([&] { return bench.events_sent() > before; });
            latencies.push_back(millis(Clock::now() - started));
        }
        state.SetIterationTime(percentile(latencies, 0.5) / 1000);
        state.counters["median_ms"] = percentile(latencies, 0.5);
        state.counters["p95_ms"] = percentile(latencies, 0.95);
    }
}
BENCHMARK(BM_WriteToEventLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 1,000 new files written at once under a watcher, against a full scan of the same 1,000 files.
void BM_BurstOfNewFiles(benchmark::State& state) {
    constexpr int file_count = 1000;
    for (auto _ : state) {
        Bench bench;
        const fs::path watched = bench.root() / "watched";
        bench.watch(bench.add_folder(watched));
        const auto started = Clock::now();
        for (int i = 0; i < file_count; ++i)
            write_file(watched / ("doc-" + std::to_string(i) + ".txt"), document(i));
        const double written_ms = millis(Clock::now() - started);
        wait_for([&] { return bench.created_events() >= file_count; });
        const double watched_ms = millis(Clock::now() - started);

        Bench other;
        const fs::path scanned = other.root() / "scanned";
        const std::string id = other.add_folder(scanned);
        for (int i = 0; i < file_count; ++i)
            write_file(scanned / ("doc-" + std::to_string(i) + ".txt"), document(i));
        const auto scan_started = Clock::now();
        (void)files::scan_managed_folder(other.db(), files::ManagedFolderCommandInput{id});
        const double scan_ms = millis(Clock::now() - scan_started);

        state.SetIterationTime(watched_ms / 1000);
        state.counters["writing_ms"] = written_ms;
        state.counters["watcher_all_indexed_ms"] = watched_ms;
        state.counters["full_scan_ms"] = scan_ms;
        state.counters["watcher_over_scan"] = watched_ms / scan_ms;
    }
}
BENCHMARK(BM_BurstOfNewFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

double process_cpu_ms() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// A watcher over 10,000 directories, left alone: the CPU it uses per second, and its start.
void BM_IdleWatcherOverTenThousandDirectories(benchmark::State& state) {
    for (auto _ : state) {
        Bench bench;
        const fs::path tree = bench.root() / "tree";
        for (int a = 0; a < 100; ++a)
            for (int b = 0; b < 100; ++b)
                fs::create_directories(tree / ("d" + std::to_string(a)) / ("e" + std::to_string(b)));
        const std::string id = bench.add_folder(tree);
        const auto start_began = Clock::now();
        bench.watch(id);
        const double start_ms = millis(Clock::now() - start_began);
        constexpr auto idle = std::chrono::seconds(5);
        const double cpu_before = process_cpu_ms();
        std::this_thread::sleep_for(idle);
        const double cpu_ms = process_cpu_ms() - cpu_before;
        state.SetIterationTime(start_ms / 1000);
        state.counters["watch_start_ms"] = start_ms;
        state.counters["idle_cpu_ms_per_s"] = cpu_ms / 5;
        // Still working after the idle stretch.
        const std::size_t before = bench.events_sent();
        write_file(tree / "d99/e99/late.txt", "late");
        wait_for([&] { return bench.events_sent() > before; });
    }
}
BENCHMARK(BM_IdleWatcherOverTenThousandDirectories)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
