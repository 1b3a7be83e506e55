// Daily roll-ups over a year of events: the range form of one day (served by the occurred_at
// indexes) next to the form on the first ten characters, which scans; and activity staging from
// a large buffer.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/time.h"
#include "store/local_db.h"
#include "store/schema.h"
#include "tracking/activity_buffer.h"
#include "tracking/widget_usage.h"

namespace {

using namespace teroa;

// Fills one in-memory database with 365 * 200 = 73,000 dated usage events, one event with an
// impossible date and 20,000 activity rows. All three benchmarks share that store, which is built
// on first use, before the timed loop of whichever runs first. The two roll-ups differ only in the
// day they ask for, and the staging benchmark also drives the clock.
constexpr int days = 365;
constexpr int events_per_day = 200;
const char* const bubbles[] = {"todo", "memo", "schedule", "timer", "chat"};

std::unique_ptr<store::LocalDbState> make_store() {
    auto connection = sqlite::Connection::open(":memory:");
    if (!connection.ok() || !store::run_schema(*connection).ok()) return nullptr;
    auto state = std::make_unique<store::LocalDbState>(std::move(connection).value(), std::filesystem::path(),
                                                       platform::DataProtection("/nonexistent/key"));
    // Held until the function returns, so the whole fill runs under one lock and the benchmarks
    // find it released.
    auto lock = state->lock();
    if (!lock.ok()) return nullptr;
    (void)(*lock)->execute_batch("BEGIN");
    for (int d = 0; d < days; ++d) {
        // The base is midnight UTC on 1 January 2025, so d = 151 gives 2025-06-01, the day the
        // range benchmark asks for.
        const std::string day = unix_millis_to_rfc3339((1735689600LL + d * 86400LL) * 1000).substr(0, 10);
        // Each day gets 40 events per bubble type, 67 of the 200 being opens (i = 0, 3, ... 198)
        // and 133 clicks.
        for (int i = 0; i < events_per_day; ++i) {
            const std::string id = "e-" + std::to_string(d) + "-" + std::to_string(i);
            // Hours run from 10 to 19, always two digits. At +09:00 they are 01:00 to 10:00 UTC,
            // so the date is the same in both zones.
            const std::string at = day + "T" + std::to_string(10 + i % 10) + ":00:00+09:00";
            (void)(*lock)->execute(
                "INSERT INTO local_widget_usage_events (id, bubble_type, event_type, occurred_at, "
                "created_at) "
                "VALUES (?1, ?2, ?3, ?4, 0)",
                id, bubbles[i % 5], i % 3 == 0 ? "open" : "click", at);
        }
    }
    // A day text that does not parse, so its selection takes the scanning form.
    (void)(*lock)->execute(
        "INSERT INTO local_widget_usage_events (id, bubble_type, event_type, occurred_at, created_at) "
        "VALUES ('odd', 'todo', 'click', '2025-02-30T10:00:00', 0)");
    // One row in ten is LOCAL_ONLY, giving 2,000 against 18,000 SYNCED ones, and the timestamps
    // rise with i.
    for (int i = 0; i < 20000; ++i) {
        (void)(*lock)->execute(
            "INSERT INTO local_activity_buffer (id, app_name, started_at, ended_at, captured_at, "
            "sync_status, "
            "created_at, updated_at) VALUES (?1, 'editor', 's', 'e', 'c', ?2, ?3, ?3)",
            "a-" + std::to_string(i), i % 10 == 0 ? "LOCAL_ONLY" : "SYNCED", static_cast<std::int64_t>(i));
    }
    (void)(*lock)->execute_batch("COMMIT");
    return state;
}

store::LocalDbState& shared_store() {
    static std::unique_ptr<store::LocalDbState> state = make_store();
    return *state;
}

void BM_RollupOneDayByRange(benchmark::State& state) {
    auto& db = shared_store();
    const std::optional<tracking::WidgetUsageRollupInput> input{{std::string("2025-06-01")}};
    for (auto _ : state)
        benchmark::DoNotOptimize(tracking::rollup_widget_usage(db, input));
}
BENCHMARK(BM_RollupOneDayByRange);

void BM_RollupOneDayByFirstTenCharacters(benchmark::State& state) {
    auto& db = shared_store();
    // Only the one odd row carries this day, so the time is spent on the search rather than on
    // adding up matches.
    const std::optional<tracking::WidgetUsageRollupInput> input{{std::string("2025-02-30")}};
    for (auto _ : state)
        benchmark::DoNotOptimize(tracking::rollup_widget_usage(db, input));
}
BENCHMARK(BM_RollupOneDayByFirstTenCharacters);

void BM_StageActivitiesFromALargeBuffer(benchmark::State& state) {
    auto& db = shared_store();
    std::int64_t now = 1800000000000;
    // The lambda captures now by reference, so raising it in the loop moves the clock; now is
    // declared first and outlives the clock.
    ScopedClock clock([&now] { return instant_from_unix_millis(now); });
    for (auto _ : state) {
        // Each pass starts a lease later than the last, so the same rows are due again.
        now += tracking::activity_stage_lease_ms;
        benchmark::DoNotOptimize(tracking::stage_activity_contexts_for_sync(db, std::nullopt));
    }
}
BENCHMARK(BM_StageActivitiesFromALargeBuffer);

}  // namespace

BENCHMARK_MAIN();
