// Scans of generated folders: the first scan and a no-change rescan of the small-file corpus at
// 1,000 and 10,000 files; the first scan of the mixed corpus next to the raw full-text insert of
// the same text; a rescan after a tenth of its files changed.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/ids.h"
#include "files/folder_scan.h"
#include "files/folder_walk.h"
#include "files/managed_folder_registry.h"
#include "files_index_support.h"

namespace teroa::bench::files_index {
namespace {

void BM_FirstScan(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    corpus(n);
    for (auto _ : state) {
        state.PauseTiming();
        Index index = fresh_index(n);
        state.ResumeTiming();
        const double seconds = scan_seconds(index);
        state.SetIterationTime(seconds);
        state.PauseTiming();
        index.first_scan_files_per_s = static_cast<double>(n) / seconds;
        state.counters["files_per_s"] = index.first_scan_files_per_s;
        teroa::store::LocalDbState& db = *index.state;
        {
            auto lock = db.lock();
            (void)(*lock)->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        const double db_bytes = static_cast<double>(
            single_integer(db, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size"));
        const double text_bytes = static_cast<double>(
            single_integer(db, "SELECT SUM(LENGTH(CAST(content AS BLOB))) FROM local_file_fts"));
        state.counters["db_MiB"] = db_bytes / 1048576.0;
        state.counters["text_MiB"] = text_bytes / 1048576.0;
        state.counters["db_over_text"] = db_bytes / text_bytes;
        indexes()[n] = std::move(index);
        state.ResumeTiming();
    }
}

void BM_Rescan(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Index& index = scanned_index(n);
    for (auto _ : state) {
        const double seconds = scan_seconds(index);
        state.SetIterationTime(seconds);
        state.counters["files_per_s"] = static_cast<double>(n) / seconds;
    }
}
}  // namespace

void register_small_corpus_rows() {
    for (const std::int64_t n : {1000, 10000}) {
        benchmark::RegisterBenchmark("BM_FirstScan", BM_FirstScan)
            ->Arg(n)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_Rescan", BM_Rescan)
            ->Arg(n)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        register_small_corpus_searches(n);
    }
}

// ---- First scan of a large mixed folder, next to the raw full-text insert of the same text.
//
// The corpus: TEROA_FIRST_SCAN_FILES files (2,000 unless set) of txt, html, rtf, docx, pptx,
// xlsx, hwpx and pdf, Korean and English, about 120 KB of text each on average. Each run makes
// a fresh database, scans the folder while a second thread keeps asking the index progress
// (another command on the shared connection), and, before and after, inserts the same extracted
// texts into the full-text table of another fresh database in one transaction: the anchor.
// "loaded" runs keep every core busy with spinning child processes meanwhile. TEROA_SCAN_SQL,
// when set, is run on both connections first (to try database settings).

namespace {

// The anchor's time, and its bytes written over its database's size (the log copied back).
struct RawInsertFigures {
    double seconds = 0;
    double cpu_seconds = 0;
    double written_over_db = 0;
};

RawInsertFigures raw_fts_insert(const std::vector<CorpusText>& texts) {
    ScratchDatabase index;
    auto lock = index.state->lock();
    teroa::sqlite::Connection& db = **lock;
    run_trial_sql(db);
    const WrittenBytes before = written_bytes();
    const double cpu_before = process_cpu_seconds();
    const auto start = Clock::now();
    if (!db.execute("BEGIN").ok()) std::abort();
    auto insert = db.prepare(
        "INSERT INTO local_file_fts (local_file_id, file_name, content, local_path) VALUES (?1, ?2, ?3, ?4)");
    if (!insert.ok()) std::abort();
    for (const CorpusText& text : texts) {
        if (!insert->bind_all(teroa::new_uuid_v4(), text.name, text.content, text.path).ok() ||
            !insert->run().ok() || !insert->reset().ok())
            std::abort();
    }
    if (!db.execute("COMMIT").ok()) std::abort();
    RawInsertFigures figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.cpu_seconds = process_cpu_seconds() - cpu_before;
    (void)db.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    const double written = written_bytes().storage - before.storage;
    auto size = db.prepare("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
    if (!size.ok() || !*size->step()) std::abort();
    figures.written_over_db = written / static_cast<double>(*size->integer(0));
    return figures;
}

// The anchor of a corpus: its texts, extracted afresh (not timed) and let go after the insert,
// so that the scan's memory figures do not hold them.
RawInsertFigures raw_fts_insert_of(const fs::path& root, double& text_bytes) {
    std::vector<CorpusText> texts = corpus_texts(root);
    text_bytes = 0;
    for (const CorpusText& text : texts)
        text_bytes += static_cast<double>(text.content.size());
    const RawInsertFigures figures = raw_fts_insert(texts);
    texts = {};
    ::malloc_trim(0);
    return figures;
}

void BM_FirstScanMixed(benchmark::State& state, bool loaded) {
    const std::size_t n = first_scan_file_count();
    const MixedCorpus corpus = mixed_corpus(n);
    for (auto _ : state) {
        // Before the busy loops start: the load the other users of the machine make.
        state.counters["load_avg"] = load_average();
        const BusyCores busy(loaded);
        // The anchor runs before and after the scan, and the scan is set against their mean: the
        // load that others put on the machine changes within minutes (in one loaded run the
        // anchor took 69 s before the scan and 156 s after it), and the spread shows how far the
        // ratio can be trusted.
        double text_bytes = 0;
        const RawInsertFigures before = raw_fts_insert_of(corpus.root, text_bytes);
        const FirstScanFigures scan = first_scan_with_probe(corpus.root, n);
        const RawInsertFigures after = raw_fts_insert_of(corpus.root, text_bytes);
        const double anchor_seconds = (before.seconds + after.seconds) / 2;
        state.SetIterationTime(scan.seconds);
        state.counters["files"] = static_cast<double>(n);
        state.counters["corpus_MB"] = static_cast<double>(corpus.bytes_on_disk) / 1e6;
        state.counters["text_MB"] = text_bytes / 1e6;
        const double scan_files_per_s = static_cast<double>(n) / scan.seconds;
        state.counters["scan_files_per_s"] = scan_files_per_s;
        mixed_scan_rates()[loaded] = scan_files_per_s;
        state.counters["anchor_files_per_s"] = static_cast<double>(n) / anchor_seconds;
        state.counters["anchor_before_s"] = before.seconds;
        state.counters["anchor_after_s"] = after.seconds;
        state.counters["scan_over_anchor"] = anchor_seconds / scan.seconds;
        state.counters["scan_cpu_s"] = scan.cpu_seconds;
        state.counters["writer_cpu_s"] = scan.writer_cpu_seconds;
        state.counters["writer_runqueue_s"] = scan.writer_runqueue_seconds;
        state.counters["writer_blocked_s"] =
            scan.seconds - scan.writer_cpu_seconds - scan.writer_runqueue_seconds;
        state.counters["writer_blocks"] = static_cast<double>(scan.writer_blocks);
        state.counters["anchor_cpu_s"] = (before.cpu_seconds + after.cpu_seconds) / 2;
        state.counters["db_MB"] = scan.db_bytes / 1e6;
        state.counters["written_MB"] = scan.written.storage / 1e6;
        state.counters["written_over_db"] = scan.written.storage / scan.db_bytes;
        state.counters["wchar_over_db"] = scan.written.calls / scan.db_bytes;
        state.counters["anchor_written_over_db"] = after.written_over_db;
        const std::vector<double> progress_ms = probe_millis(scan.progress);
        const std::vector<double> trivial_ms = probe_millis(scan.trivial);
        state.counters["other_cmd_p50_ms"] = percentile(progress_ms, 0.50);
        state.counters["other_cmd_p95_ms"] = percentile(progress_ms, 0.95);
        state.counters["other_cmd_p99_ms"] = percentile(progress_ms, 0.99);
        state.counters["other_cmd_max_ms"] = percentile(progress_ms, 1.0);
        state.counters["trivial_cmd_p95_ms"] = percentile(trivial_ms, 0.95);
        state.counters["trivial_cmd_p99_ms"] = percentile(trivial_ms, 0.99);
        state.counters["trivial_cmd_max_ms"] = percentile(trivial_ms, 1.0);
        state.counters["unmapped_before_MB"] = scan.unmapped_before / 1e6;
        state.counters["unmapped_scan_peak_MB"] = scan.unmapped_peak / 1e6;
        state.counters["unmapped_scan_added_MB"] = (scan.unmapped_peak - scan.unmapped_before) / 1e6;
        print_slowest(loaded ? "first scan, loaded" : "first scan, quiet", scan.progress);
        print_slowest(loaded ? "first scan, loaded" : "first scan, quiet", scan.trivial);
        state.counters["wal_peak_MB"] = scan.wal_peak_bytes / 1e6;
        state.counters["fts_segments"] = scan.fts_segments;
    }
}

}  // namespace

void register_first_scan() { register_quiet_and_loaded("BM_FirstScanMixed", BM_FirstScanMixed); }

// ---- Rescan after a tenth of the files changed ----------------------------------------------
// A copy of the mixed corpus (TEROA_FIRST_SCAN_FILES files) is scanned, every tenth file in walk
// order is written again with new text of its kind, and the folder is scanned again: the
// rescan's time per changed file against the first scan's per file (its anchor, in the same run
// and under the same load), the database's growth, and the full-text segments each scan left.

namespace {

void change_every_tenth_file(const fs::path& root, std::size_t& changed) {
    std::vector<fs::path> files;
    if (!teroa::files::walk_managed_folder(root, files).ok()) std::abort();
    Random random(files.size() + 99);
    for (std::size_t i = 0; i < files.size(); i += 10) {
        const std::string kind = files[i].extension().string().substr(1);
        const bool korean = files[i].filename().string().starts_with("문서-");
        const std::string bytes =
            mixed_document(kind, document_lines(random, korean, document_text_bytes(random)));
        std::ofstream(files[i], std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ++changed;
    }
}

// A scan's time, and its writer's (the calling thread's) processor time, time runnable without a
// processor and blocks.
struct TimedScan {
    double seconds = 0;
    ThreadSchedule writer;
};

TimedScan timed_scan(teroa::store::LocalDbState& state, const std::string& folder_id,
                     std::int64_t expected_changes) {
    const ThreadSchedule before = thread_schedule();
    const auto start = Clock::now();
    auto scanned = teroa::files::scan_managed_folder(state, {folder_id});
    TimedScan timed;
    timed.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const ThreadSchedule after = thread_schedule();
    timed.writer = {after.cpu_s - before.cpu_s, after.runqueue_s - before.runqueue_s, after.blocks - before.blocks};
    if (!scanned.ok() || scanned->changed_count != expected_changes) {
        std::fprintf(stderr, "scan failed: %s\n", scanned.ok() ? "wrong count" : scanned.error().c_str());
        std::abort();
    }
    return timed;
}

void count_writer(benchmark::State& state, const std::string& prefix, const TimedScan& scan) {
    state.counters[prefix + "_writer_cpu_s"] = scan.writer.cpu_s;
    state.counters[prefix + "_writer_runqueue_s"] = scan.writer.runqueue_s;
    state.counters[prefix + "_writer_blocked_s"] = scan.seconds - scan.writer.cpu_s - scan.writer.runqueue_s;
    state.counters[prefix + "_writer_blocks"] = static_cast<double>(scan.writer.blocks);
}

void BM_RescanMixed(benchmark::State& state, bool loaded) {
    const std::size_t n = first_scan_file_count();
    const MixedCorpus corpus = mixed_corpus(n);
    for (auto _ : state) {
        state.counters["load_avg"] = load_average();
        const fs::path copy = bench_root() / (std::string("rescan-") + (loaded ? "loaded" : "quiet"));
        fs::remove_all(copy);
        fs::copy(corpus.root, copy, fs::copy_options::recursive);
        ScratchDatabase index;
        std::string folder_id;
        {
            auto lock = index.state->lock();
            folder_id = teroa::files::register_managed_folder(**lock, copy, 1)->local_folder_id;
        }
        TimedScan first;
        {
            const BusyCores busy(loaded);
            first = timed_scan(*index.state, folder_id, static_cast<std::int64_t>(n));
        }
        const double first_seconds = first.seconds;
        const double first_db = database_bytes(*index.state);
        const double first_segments = fts_segment_count(*index.state, "local_file_fts");
        const double first_gram_segments = fts_segment_count(*index.state, "local_file_search_grams");
        std::size_t changed = 0;
        change_every_tenth_file(copy, changed);
        const WrittenBytes before = written_bytes();
        TimedScan rescan;
        {
            const BusyCores busy(loaded);
            rescan = timed_scan(*index.state, folder_id, static_cast<std::int64_t>(changed));
        }
        const double rescan_seconds = rescan.seconds;
        count_writer(state, "first", first);
        count_writer(state, "rescan", rescan);
        const double rescan_db = database_bytes(*index.state);
        state.SetIterationTime(rescan_seconds);
        state.counters["files"] = static_cast<double>(n);
        state.counters["changed"] = static_cast<double>(changed);
        state.counters["first_ms_per_file"] = first_seconds * 1000 / static_cast<double>(n);
        state.counters["rescan_ms_per_changed"] = rescan_seconds * 1000 / static_cast<double>(changed);
        state.counters["rescan_over_first_per_file"] =
            (rescan_seconds / static_cast<double>(changed)) / (first_seconds / static_cast<double>(n));
        state.counters["db_first_MB"] = first_db / 1e6;
        state.counters["db_growth_pct"] = (rescan_db / first_db - 1) * 100;
        state.counters["rescan_written_MB"] = (written_bytes().storage - before.storage) / 1e6;
        state.counters["fts_segments_first"] = first_segments;
        state.counters["fts_segments_after_rescan"] = fts_segment_count(*index.state, "local_file_fts");
        state.counters["gram_segments_first"] = first_gram_segments;
        state.counters["gram_segments_after_rescan"] =
            fts_segment_count(*index.state, "local_file_search_grams");
        std::error_code ec;
        fs::remove_all(copy, ec);
    }
}

}  // namespace

void register_rescan() { register_quiet_and_loaded("BM_RescanMixed", BM_RescanMixed); }

}  // namespace teroa::bench::files_index
