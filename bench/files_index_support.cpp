/*
 * Sets up and measures the databases that the index benchmarks run on. Each database lives in its
 * own folder under one temporary root per process, and is opened in a fixed order: path,
 * connection, schema, then the locked state that owns the connection. An index of a given size is
 * built and scanned once, then handed out by reference from a process-wide map. Setup and scan
 * failures abort the process, so no row reports a figure from a broken database.
 */
#include "files_index_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "files/folder_scan.h"
#include "files/managed_folder_registry.h"
#include "store/schema.h"

namespace teroa::bench::files_index {

// The bounds repeat those in the header: removing a word without lowering both leaves a null
// pointer at the end. The header's english_query is one of these words.
const char* const english_words[40] = {
    "project",  "client",   "invoice",   "schedule", "meeting", "deadline", "review",   "budget",
    "estimate", "contract", "delivery",  "design",   "report",  "summary",  "payment",  "revision",
    "draft",    "approval", "milestone", "feedback", "scope",   "timeline", "resource", "quality",
    "release",  "support",  "update",    "the",      "and",     "for",      "with",     "next",
    "week",     "team",     "plan",      "notes",    "final",   "terms",    "send",     "share"};
const char* const korean_words[30] = {
    "프로젝트", "고객", "일정", "회의록", "마감", "검토", "예산",   "견적서를", "납품", "디자인",
    "보고서",   "요약", "결제", "수정",   "초안", "승인", "피드백", "범위",     "품질", "배포",
    "지원",     "다음", "주",   "팀",     "계획", "공유", "정리",   "확인",     "요청", "완료"};
// The header's path_query finds its folder through the first name here.
const char* const clients[8] = {"acme", "globex", "initech", "hooli", "umbrella", "stark", "wayne", "tyrell"};

fs::path bench_root() {
    static const fs::path root = [] {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable string.
        std::string pattern = (fs::temp_directory_path() / "teroa-files-bench-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()));
    }();
    return root;
}

fs::path kept_root() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return (ec ? fs::current_path() : exe.parent_path()) / "files-index-kept";
}

std::map<std::size_t, Index>& indexes() {
    // Map nodes stay put on insertion, so references from scanned_index survive later sizes being
    // added.
    static std::map<std::size_t, Index> all;
    return all;
}

Index fresh_index(std::size_t n) {
    // The tick count keeps two databases of the same size apart within a run.
    const fs::path dir = bench_root() / ("db-" + std::to_string(n) + "-" +
                                         std::to_string(Clock::now().time_since_epoch().count()));
    auto path = teroa::store::resolve_local_db_path(teroa::Result<fs::path>(dir));
    auto connection = teroa::store::open_local_db_connection(*path);
    if (!connection.ok() || !teroa::store::run_schema(*connection).ok()) std::abort();
    Index index;
    index.state = std::make_unique<teroa::store::LocalDbState>(std::move(connection).value(), *path,
                                                               teroa::platform::DataProtection(dir / "key"));
    // The lock belongs to the heap-held state, so it stays valid while index is returned, even by
    // a move.
    auto lock = index.state->lock();
    // corpus(n) runs here, before scan_seconds starts its clock, so generating files does not
    // lower the first-scan rate.
    index.folder_id = teroa::files::register_managed_folder(**lock, corpus(n), 1)->local_folder_id;
    return index;
}

double scan_seconds(Index& index) {
    const auto start = Clock::now();
    auto scanned = teroa::files::scan_managed_folder(*index.state, {index.folder_id});
    if (!scanned.ok()) {
        std::fprintf(stderr, "scan failed: %s\n", scanned.error().c_str());
        std::abort();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Index& scanned_index(std::size_t n) {
    auto& all = indexes();
    if (auto found = all.find(n); found != all.end()) return found->second;
    Index index = fresh_index(n);
    index.first_scan_files_per_s = static_cast<double>(n) / scan_seconds(index);
    return all.emplace(n, std::move(index)).first->second;
}

// Returns the first column of the first row, or -1 when the statement does not prepare or yields
// no row, which keeps a real zero distinct.
std::int64_t single_integer(teroa::store::LocalDbState& state, const char* sql) {
    auto lock = state.lock();
    auto query = (*lock)->prepare(sql);
    if (!query.ok() || !*query->step()) return -1;
    return *query->integer(0);
}

void run_trial_sql(teroa::sqlite::Connection& db) {
    // Unset and empty both mean that nothing is run.
    if (const char* sql = std::getenv("TEROA_SCAN_SQL"); sql != nullptr && *sql != '\0') {
        const teroa::Status done = db.execute_batch(sql);
        if (!done.ok()) {
            std::fprintf(stderr, "TEROA_SCAN_SQL failed: %s\n", done.error().c_str());
            std::abort();
        }
    }
}

ScratchDatabase::ScratchDatabase() {
    dir = bench_root() / ("scratch-" + std::to_string(Clock::now().time_since_epoch().count()));
    auto path = teroa::store::resolve_local_db_path(teroa::Result<fs::path>(dir));
    auto connection = teroa::store::open_local_db_connection(*path);
    if (!connection.ok() || !teroa::store::run_schema(*connection).ok()) std::abort();
    state = std::make_unique<teroa::store::LocalDbState>(std::move(connection).value(), *path,
                                                         teroa::platform::DataProtection(dir / "key"));
}

ScratchDatabase::~ScratchDatabase() {
    // The state has to go first, since it holds the database open in the folder removed below.
    state.reset();
    std::error_code ec;
    // The error-code overload reports a failed removal without throwing, which would end the
    // process from a destructor.
    fs::remove_all(dir, ec);
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(static_cast<double>(values.size()) * fraction))];
}

// The full-text segments of a table; tombstone pages are keyed by a segment's id plus 2^16.
double fts_segment_count(teroa::store::LocalDbState& state, const std::string& table) {
    auto lock = state.lock();
    // All pages of a segment share the bits above the low 37, so ids 3 * 2^37 + 1 and 3 * 2^37 + 2
    // both count as segment 3. Bookkeeping rows with small ids shift to 0 and fall below the
    // range.
    auto query = (*lock)->prepare("SELECT count(DISTINCT id >> 37) FROM " + table +
                                  "_data WHERE id >> 37 BETWEEN 1 AND 65535");
    if (!query.ok() || !*query->step()) return -1;
    return static_cast<double>(*query->integer(0));
}

double database_bytes(teroa::store::LocalDbState& state) {
    {
        // Scoped so that the lock is released before single_integer takes it again.
        auto lock = state.lock();
        (void)(*lock)->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return static_cast<double>(
        single_integer(state, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size"));
}

// The mixed scans' files/s by whether every core was busy, for the recollindex comparison.
std::map<bool, double>& mixed_scan_rates() {
    static std::map<bool, double> rates;
    return rates;
}

void register_quiet_and_loaded(const std::string& name, std::function<void(benchmark::State&, bool)> row) {
    // The lambda copies row and loaded because the benchmarks run after this function has
    // returned. With manual time, row itself must call SetIterationTime.
    for (const bool loaded : {false, true})
        benchmark::RegisterBenchmark((name + (loaded ? "/loaded" : "/quiet")).c_str(),
                                     [row, loaded](benchmark::State& state) { row(state, loaded); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
}

}  // namespace teroa::bench::files_index
