// The desktop backend against a bare WebKitGTK window loading the same page: the time from process
// start to the page's load event, and the command round trip. Every measurement runs in a child
// process of its own on one X display (a private one when DISPLAY is unset).
//
// The round trip is timed in rounds: each round starts one child of every kind, in an order that
// turns by one each round, so that a change in the machine's load falls on every kind alike. A
// child makes warm-up calls and then TEROA_ROUNDTRIP_CALLS (2,000) sequential calls from its
// page; it reports the median and p95 of the gaps between arrivals and the processor time per call
// of its own process and of its web process. The kinds:
//   bare         the anchor: a message handler in the page's world, answered in the handler;
//   bare_bridge  a bare handler behind the shell's bridge scripts (the page's world talks to an
//                isolated world, which alone reaches the handler), answered in the handler;
//   platform     the backend with a handler that answers at once;
//   shell_call   the real shell's hooks and a real command that cannot block
//                ("get_authenticated_surfaces_enabled");
//   shell_pool   the real shell's hooks and a real command that may block, so it runs on the
//                worker pool ("read_active_project_room", under the database lock).
// TEROA_ROUNDTRIP_ROUNDS (8) rounds run quiet and as many with a busy loop on every core. With
// TEROA_ROUNDTRIP_OTHER naming another build of this bench, its platform and shell kinds join every
// round as "other ...", so that two versions are compared in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "gtk_backend_children.h"
#include "support/virtual_display.h"

namespace {

using namespace teroa;
using bench::ChildRun;

int env_count(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<double>& startup_times(const std::string& mode) {
    static std::map<std::string, std::vector<double>> times;
    return times[mode];
}

void BM_StartToLoadEvent(benchmark::State& state, const std::string& mode) {
    state.counters["load_avg"] = bench::load_average();
    for (auto _ : state) {
        ChildRun run = bench::run_child(mode, 10);
        if (!run.ok) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(run.load_ms / 1e3);
        startup_times(mode).push_back(run.load_ms);
    }
}

// A kind of child and the executable that runs it (empty: this one).
struct TripKind {
    std::string name;
    std::string mode;
    std::string executable;
};

const std::vector<TripKind>& trip_kinds() {
    static const std::vector<TripKind> kinds = [] {
        std::vector<TripKind> list;
        for (const char* mode : {"bare", "bare_bridge", "platform", "shell_call", "shell_pool"})
            list.push_back({mode, mode, ""});
        if (const char* other = std::getenv("TEROA_ROUNDTRIP_OTHER"))
            for (const char* mode : {"platform", "shell_call", "shell_pool"})
                list.push_back({std::string("other ") + mode, mode, other});
        return list;
    }();
    return kinds;
}

struct TripRuns {
    std::map<std::string, std::vector<ChildRun>> by_mode;  // one per round, in round order
    std::vector<double> loads;
};

std::map<bool, TripRuns>& trip_runs() {
    static std::map<bool, TripRuns> runs;
    return runs;
}

void BM_RoundTrip(benchmark::State& state, bool loaded) {
    const int rounds = env_count("TEROA_ROUNDTRIP_ROUNDS", 8);
    const int calls = env_count("TEROA_ROUNDTRIP_CALLS", 2000);
    const std::vector<TripKind>& kinds = trip_kinds();
    TripRuns& runs = trip_runs()[loaded];
    const bench::BusyCores busy(loaded);
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                const TripKind& kind = kinds[(k + static_cast<std::size_t>(round)) % kinds.size()];
                runs.loads.push_back(bench::load_average());
                ChildRun run = bench::run_child(kind.mode, calls, kind.executable);
                if (!run.ok) {
                    state.SkipWithError(("child failed: " + kind.name).c_str());
                    return;
                }
                runs.by_mode[kind.name].push_back(run);
            }
        }
    }
    state.counters["load_min"] = *std::min_element(runs.loads.begin(), runs.loads.end());
    state.counters["load_max"] = *std::max_element(runs.loads.begin(), runs.loads.end());
    for (const TripKind& kind : kinds) {
        std::vector<double> medians;
        for (const ChildRun& run : runs.by_mode[kind.name])
            medians.push_back(run.median_ms);
        std::string counter = kind.name + "_median_ms";
        std::replace(counter.begin(), counter.end(), ' ', '_');
        state.counters[counter] = median(medians);
    }
}

// Per kind: the median over rounds of each run's median and p95, and of its ratio to the bare run of
// the same round (with the lowest and highest of those ratios), and the processor time per call.
void print_round_trips(bool loaded) {
    TripRuns& runs = trip_runs()[loaded];
    const std::vector<ChildRun>& bare = runs.by_mode["bare"];
    if (bare.empty() || runs.loads.empty()) return;
    std::printf("\ncommand round trip, %s, %zu rounds, load %.1f-%.1f (goal: shell <= 1.2x bare)\n",
                loaded ? "a busy loop on every core" : "no busy loops", bare.size(),
                *std::min_element(runs.loads.begin(), runs.loads.end()),
                *std::max_element(runs.loads.begin(), runs.loads.end()));
    std::printf("  %-18s %9s %9s %8s %13s %8s %13s %10s %10s\n", "kind", "median", "p95", "x bare", "(rounds)",
                "p95 x", "(rounds)", "ui us/call", "web us/call");
    for (const TripKind& kind : trip_kinds()) {
        const std::vector<ChildRun>& mine = runs.by_mode[kind.name];
        std::vector<double> medians, p95s, ratios, p95_ratios, ui_cpu, web_cpu;
        for (std::size_t i = 0; i < mine.size() && i < bare.size(); ++i) {
            medians.push_back(mine[i].median_ms);
            p95s.push_back(mine[i].p95_ms);
            ratios.push_back(mine[i].median_ms / bare[i].median_ms);
            p95_ratios.push_back(mine[i].p95_ms / bare[i].p95_ms);
            ui_cpu.push_back(mine[i].ui_cpu_us_per_call);
            web_cpu.push_back(mine[i].web_cpu_us_per_call);
        }
        if (ratios.empty()) continue;
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        const auto [p95_low, p95_high] = std::minmax_element(p95_ratios.begin(), p95_ratios.end());
        std::printf("  %-18s %6.3f ms %6.3f ms %7.2fx  (%4.2f-%4.2f) %7.2fx  (%4.2f-%4.2f) %10.1f %10.1f\n",
                    kind.name.c_str(), median(medians), median(p95s), median(ratios), *low, *high, median(p95_ratios),
                    *p95_low, *p95_high, median(ui_cpu), median(web_cpu));
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_StartToLoadEvent, teroa, std::string("platform"))
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToLoadEvent, bare_webkit, std::string("bare"))
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundTrip, quiet, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RoundTrip, busy, true)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child")
        return bench::run_child_program(argv[2], std::atof(argv[3]), std::atoi(argv[4]));
    std::unique_ptr<teroa::testing::VirtualDisplay> display;
    if (std::getenv("DISPLAY") == nullptr) {
        Result<std::unique_ptr<teroa::testing::VirtualDisplay>> started =
            teroa::testing::VirtualDisplay::start({.monitors = 1, .window_manager = true, .compositor = false});
        if (!started.ok()) {
            std::fprintf(stderr, "no display: %s\n", started.error().c_str());
            return 1;
        }
        display = std::move(started).value();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double teroa_ms = median(startup_times("platform"));
    double bare_ms = median(startup_times("bare"));
    if (bare_ms > 0)
        std::printf("start to load event, median of runs: teroa %.1f ms, bare WebKitGTK %.1f ms, ratio %.2f\n",
                    teroa_ms, bare_ms, teroa_ms / bare_ms);
    print_round_trips(false);
    print_round_trips(true);
    return 0;
}
