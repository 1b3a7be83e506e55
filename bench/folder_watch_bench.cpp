// Folder watchers on real temporary trees: the time from a write to the event the pages receive
// (median and p95), a burst of 1,000 new files until all are indexed next to a full scan of the
// same files, chains of 500 renames and an overflow of the kernel's queue until the index has
// settled, and the CPU an idle watcher uses over 10,000 directories.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/folder_scan.h"
#include "files/folder_walk.h"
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
        own_watch_.reset();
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
    // The folder's watch through the platform layer, each report counted by kind before the
    // handler takes it. With `hold_first` the first report waits for release(), so that the
    // kernel's queue fills meanwhile.
    void watch_counting(const std::string& id, const fs::path& folder, bool hold_first = false) {
        held_ = hold_first;
        files::FolderWatchContext context{app_.get(), state_->db_path(),     id,
                                          folder,     fs::canonical(folder), {}};
        platform::os::FolderWatchOptions options;
        options.skip_directory = [](std::string_view name) { return files::is_ignored_name(name); };
        auto created = platform::os::create_folder_watch(
            [this, context](const platform::os::FolderWatchReport& report) {
                while (held_.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (report.kind == platform::os::FolderWatchReportKind::overflow) ++overflows_;
                files::handle_folder_watch_event(context, report);
            },
            std::move(options));
        if (!created.ok() || !(*created)->start(folder).ok()) std::abort();
        own_watch_ = std::move(created).value();
    }
    void release() { held_.store(false); }
    int overflows() const { return overflows_.load(); }
    std::int64_t count(const std::string& sql) {
        auto lock = state_->lock();
        auto query = (*lock)->prepare(sql);
        (void)query->step();
        return *query->integer(0);
    }
    std::size_t events_sent() const { return app_->emitted().size(); }
    std::int64_t created_events() {
        return count("SELECT COUNT(*) FROM local_file_events WHERE event_type = 'CREATED'");
    }
    store::LocalDbState& db() { return *state_; }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
    std::size_t threads_before_ = 0;
    std::unique_ptr<store::LocalDbState> state_;
    std::unique_ptr<platform::headless::HeadlessApp> app_;
    std::shared_ptr<files::SharedManagedFolderWatchers> watchers_ = files::make_managed_folder_watchers();
    std::unique_ptr<platform::os::FolderWatch> own_watch_;
    std::atomic<int> overflows_{0};
    std::atomic<bool> held_{false};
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

// Files renamed again and again, as a tool that saves through temporary names does: 10 chains of
// 50 renames each (500 in all), run one after another as fast as the disk takes them. Settled:
// every chain's last name indexed and no other name of it left live in the index.
void BM_RenameChains(benchmark::State& state) {
    constexpr int chains = 10;
    constexpr int renames_per_chain = 50;
    for (auto _ : state) {
        Bench bench;
        const fs::path docs = bench.root() / "docs";
        const std::string id = bench.add_folder(docs);
        for (int c = 0; c < chains; ++c)
            write_file(docs / ("chain-" + std::to_string(c) + "-0.txt"), document(c));
        (void)files::scan_managed_folder(bench.db(), files::ManagedFolderCommandInput{id});
        bench.watch_counting(id, docs);
        const auto started = Clock::now();
        for (int step = 1; step <= renames_per_chain; ++step)
            for (int c = 0; c < chains; ++c)
                fs::rename(docs / ("chain-" + std::to_string(c) + "-" + std::to_string(step - 1) + ".txt"),
                           docs / ("chain-" + std::to_string(c) + "-" + std::to_string(step) + ".txt"));
        const double renaming_ms = millis(Clock::now() - started);
        const std::string last_names = "SELECT COUNT(*) FROM local_files WHERE local_path LIKE '%-" +
                                       std::to_string(renames_per_chain) + ".txt'";
        const std::string live_rows =
            "SELECT COUNT(*) FROM local_files f WHERE NOT EXISTS (SELECT 1 FROM local_file_events e "
            "WHERE e.local_file_id = f.id AND e.event_type = 'DELETED')";
        wait_for([&] { return bench.count(last_names) == chains && bench.count(live_rows) == chains; });
        const double settled_ms = millis(Clock::now() - started);
        state.SetIterationTime(settled_ms / 1000);
        state.counters["renaming_ms"] = renaming_ms;
        state.counters["settled_ms"] = settled_ms;
        state.counters["rows_made"] = static_cast<double>(bench.count("SELECT COUNT(*) FROM local_files"));
        state.counters["events_sent"] = static_cast<double>(bench.events_sent());
    }
}
BENCHMARK(BM_RenameChains)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// More new files at once than the kernel's queue holds (max_queued_events, 16,384 by default):
// the watch loses events, looks at the whole folder again, and every file is indexed. Settled:
// one "CREATED" event per file.
void BM_QueueOverflow(benchmark::State& state) {
    std::size_t queue_limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_limit;
    // Each new file gives a create, a write and a close, while the handler holds the first
    // report: two thirds of the limit in files overfill the queue.
    const int file_count = static_cast<int>(queue_limit) * 2 / 3 + 1000;
    for (auto _ : state) {
        Bench bench;
        const fs::path docs = bench.root() / "docs";
        const std::string id = bench.add_folder(docs);
        bench.watch_counting(id, docs, true);
        const auto started = Clock::now();
        for (int i = 0; i < file_count; ++i)
            write_file(docs / ("doc-" + std::to_string(i) + ".txt"), document(i));
        const double writing_ms = millis(Clock::now() - started);
        bench.release();
        wait_for([&] { return bench.created_events() >= file_count; });
        const double settled_ms = millis(Clock::now() - started);
        state.SetIterationTime(settled_ms / 1000);
        state.counters["files"] = file_count;
        state.counters["writing_ms"] = writing_ms;
        state.counters["settled_ms"] = settled_ms;
        state.counters["overflows"] = bench.overflows();
        state.counters["created_events"] = static_cast<double>(bench.created_events());
    }
}
BENCHMARK(BM_QueueOverflow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
