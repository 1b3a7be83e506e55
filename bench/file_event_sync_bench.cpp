// The file-event hand-over on a database file: 10,000 open events (half creations of new files,
// half updates of synced ones) staged in batches and each batch marked delivered, until none is
// left; in events per second, at the pages' batch of 20 and at the largest batch of 500. Each
// iteration starts from the same open events and an empty outbox.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "files/file_event_results.h"
#include "files/file_event_staging.h"
#include "store/local_db.h"
#include "store/schema.h"

namespace {

using namespace teroa;
namespace fs = std::filesystem;

// Even, so that the i % 2 split in make_store gives 5,000 creations and 5,000 updates. With full
// batches one iteration is 500 rounds at a batch of 20, or 20 rounds at 500, plus one last round
// that comes back empty.
constexpr int event_count = 10'000;

// Owns both the temporary folder and the open database inside it.
struct BenchStore {
    fs::path dir;
    std::unique_ptr<store::LocalDbState> state;
    ~BenchStore() {
        // Members are destroyed only after this body has run, so without the reset the folder
        // would be deleted under a connection that is still open.
        state.reset();
        // The overload taking an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

// Gives null when the folder, the connection or the schema fails, which the benchmark reports as a
// skip.
std::unique_ptr<BenchStore> make_store() {
    auto made = std::make_unique<BenchStore>();
    std::string pattern = (fs::temp_directory_path() / "teroa-sync-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place. The dir member is set only
    // afterwards, so a failure here leaves the destructor an empty path.
    if (::mkdtemp(pattern.data()) == nullptr) return nullptr;
    made->dir = pattern;
    const fs::path path = made->dir / "teroa-local.sqlite3";
    auto connection = store::open_local_db_connection(path);
    if (!connection.ok() || !store::run_schema(*connection).ok()) return nullptr;
    sqlite::Connection& db = *connection;
    (void)db.execute_batch("BEGIN; INSERT INTO managed_folders VALUES ('f', 'f', '/p', 'ACTIVE', 1, 1, 1);");
    // Odd numbers are synced files: 7 becomes file-7 with res-7 and an UPDATED event. Even ones
    // have no resource id: 8 gets NULL and a CREATED event. One transaction around the loop saves
    // a commit for each row.
    for (int i = 0; i < event_count; ++i) {
        const std::string id = "file-" + std::to_string(i);
        const bool synced = i % 2 == 1;
        (void)db.execute(
            "INSERT INTO local_files (id, local_folder_id, file_name, local_path, resource_id, size_bytes, "
            "checksum, sync_status, updated_at) VALUES (?1, 'f', ?2, ?3, ?4, 1000, ?5, ?6, 1)",
            id, "doc-" + std::to_string(i) + ".docx", "/p/doc-" + std::to_string(i) + ".docx",
            synced ? std::optional<std::string>("res-" + std::to_string(i)) : std::nullopt,
            std::string(64, 'a'), synced ? "SYNCED" : "LOCAL_ONLY");
        (void)db.execute(
            "INSERT INTO local_file_events (id, local_file_id, local_folder_id, event_type, file_name, "
            "local_path, hash, size_bytes, status, created_at) VALUES (?1, ?2, 'f', ?3, ?4, ?5, ?6, 1000, "
            "'PENDING', ?7)",
            "event-" + std::to_string(i), id, synced ? "UPDATED" : "CREATED",
            "doc-" + std::to_string(i) + ".docx", "/p/doc-" + std::to_string(i) + ".docx",
            std::string(64, 'a'), static_cast<std::int64_t>(i));
    }
    (void)db.execute_batch("COMMIT");
    // The move ends the use of db, which refers into connection, so COMMIT has to come before it.
    made->state = std::make_unique<store::LocalDbState>(std::move(connection).value(), path,
                                                        platform::DataProtection(made->dir / "key"));
    return made;
}

// Undoes what a finished iteration left behind, in one transaction. substr(id, 6) drops the five
// characters of "file-": file-7 gets res-7 back, while file-8 matches no CASE branch and returns
// to NULL.
void reopen_events(store::LocalDbState& state) {
    auto lock = state.lock();
    (void)(*lock)->execute_batch(
        "BEGIN; UPDATE local_file_events SET status = 'PENDING'; DELETE FROM local_sync_outbox; "
        "UPDATE local_files SET resource_id = CASE WHEN CAST(substr(id, 6) AS INTEGER) % 2 = 1 "
        "THEN 'res-' || substr(id, 6) END; COMMIT;");
}

void BM_StageAndMarkTenThousandEvents(benchmark::State& state) {
    // The library calls this function several times, for each batch size and while it settles the
    // number of iterations. The static store is filled once for all of them.
    static std::unique_ptr<BenchStore> shared = make_store();
    if (!shared) {
        state.SkipWithError("store setup failed");
        return;
    }
    store::LocalDbState& db = *shared->state;
    const std::int64_t batch = state.range(0);
    std::int64_t handled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reopen_events(db);
        state.ResumeTiming();
        for (;;) {
            auto staged =
                files::stage_local_file_events_for_sync(db, files::LocalFileEventsSyncStageInput{batch, {}});
            if (!staged.ok()) {
                state.SkipWithError(staged.error().c_str());
                return;
            }
            // The only normal way out of the loop: it ends because marking a batch takes its
            // events out of what the next staging call finds.
            if (staged->events.empty()) break;
            // Every staged event is reported as accepted. An update keeps its resource id; a
            // creation has none and gets a made-up one, such as res-new-event-8.
            files::LocalFileEventsMarkSyncedInput verdicts;
            for (const files::StagedLocalFileEvent& event : staged->events)
                verdicts.results.push_back({event.local_event_id,
                                            event.resource_id.value_or("res-new-" + event.local_event_id),
                                            "ok"});
            auto marked = files::mark_local_file_events_synced(db, verdicts);
            if (!marked.ok()) {
                state.SkipWithError(marked.error().c_str());
                return;
            }
            // Counts what was really staged, not event_count, so both rates rest on work done.
            handled += static_cast<std::int64_t>(staged->events.size());
        }
    }
    state.SetItemsProcessed(handled);
    state.counters["events_per_second"] =
        benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StageAndMarkTenThousandEvents)->Arg(20)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
