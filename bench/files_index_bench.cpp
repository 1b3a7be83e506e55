// The managed-folder index on a generated corpus of text, DOCX, HWPX and PDF files in Korean and
// English, at 1k and 10k files: first scan and no-change rescan in files per second, search
// latency (median and p95) for four kinds of query, and the database's size against the size of
// the extracted text it holds. When recollindex is on the PATH, the same corpus is indexed by it
// afterwards and the ratio of the two first-scan rates is printed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/folder_scan.h"
#include "files/local_file_search.h"
#include "files/managed_folder_registry.h"
#include "store/local_db.h"
#include "store/schema.h"
#include "support/pdf_writer.h"
#include "support/zip_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const english_words[] = {
    "project",  "client",   "invoice",   "schedule", "meeting", "deadline", "review",   "budget",
    "estimate", "contract", "delivery",  "design",   "report",  "summary",  "payment",  "revision",
    "draft",    "approval", "milestone", "feedback", "scope",   "timeline", "resource", "quality",
    "release",  "support",  "update",    "the",      "and",     "for",      "with",     "next",
    "week",     "team",     "plan",      "notes",    "final",   "terms",    "send",     "share"};
const char* const korean_words[] = {
    "프로젝트", "고객", "일정", "회의록", "마감", "검토", "예산",   "견적서를", "납품", "디자인",
    "보고서",   "요약", "결제", "수정",   "초안", "승인", "피드백", "범위",     "품질", "배포",
    "지원",     "다음", "주",   "팀",     "계획", "공유", "정리",   "확인",     "요청", "완료"};
const char* const clients[] = {"acme", "globex", "initech", "hooli", "umbrella", "stark", "wayne", "tyrell"};

// Words that the searches look for, each in a share of the documents.
constexpr const char* korean_query = "계약";        // two syllables: below the trigram length
constexpr const char* english_query = "invoice";    // three or more characters: the phrase way
constexpr const char* path_query = "clients/acme";  // path-like: names and paths
constexpr const char* miss_query = "xylophonequartz";

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t state_;
};

std::vector<std::string> paragraphs(Random& random, bool korean) {
    std::vector<std::string> out;
    const std::size_t count = 3 + random.below(8);
    for (std::size_t p = 0; p < count; ++p) {
        std::string line;
        const std::size_t words = 8 + random.below(30);
        for (std::size_t w = 0; w < words; ++w) {
            if (!line.empty()) line += ' ';
            const bool use_korean = korean && random.below(3) != 0;
            if (use_korean) {
                line +=
                    random.below(40) == 0 ? "계약서를" : korean_words[random.below(std::size(korean_words))];
            } else {
                line += english_words[random.below(std::size(english_words))];
            }
        }
        out.push_back(line);
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

std::string hwpx_of(const std::vector<std::string>& lines) {
    std::string section = R"(<hs:sec xmlns:hs="h" xmlns:hp="p">)";
    for (const std::string& line : lines)
        section += "<hp:p><hp:run><hp:t>" + line + "</hp:t></hp:run></hp:p>";
    section += "</hs:sec>";
    return teroa::testing::hwpx_with({{"Contents/section0.xml", section}}, std::nullopt);
}

std::string pdf_of(const std::vector<std::string>& lines) {
    std::vector<std::string> pages;
    for (const std::string& line : lines)
        pages.push_back(teroa::testing::text_content(line));
    return teroa::testing::make_pdf(pages, {.flate = true});
}

fs::path bench_root() {
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "teroa-files-bench-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()));
    }();
    return root;
}

// Writes `n` files below clients/<client>/<year>/: half plain text and Markdown, a fifth DOCX,
// the rest HWPX and PDF (PDF text is English only: the writer uses a Latin font).
fs::path corpus(std::size_t n) {
    static std::map<std::size_t, fs::path> made;
    if (auto found = made.find(n); found != made.end()) return found->second;
    const fs::path root = bench_root() / ("corpus-" + std::to_string(n));
    Random random(n);
    for (std::size_t i = 0; i < n; ++i) {
        const fs::path dir = root / "clients" / clients[random.below(std::size(clients))] /
                             std::to_string(2020 + random.below(6));
        fs::create_directories(dir);
        const std::size_t kind = random.below(20);
        const bool korean = random.below(2) == 0;
        std::vector<std::string> lines = paragraphs(random, korean && kind < 17);
        const std::string stem = (korean ? "문서-" : "doc-") + std::to_string(i);
        std::string name;
        std::string bytes;
        if (kind < 10) {
            name = stem + (kind % 2 == 0 ? ".txt" : ".md");
            bytes = joined(lines);
        } else if (kind < 14) {
            name = stem + ".docx";
            bytes = teroa::testing::docx_paragraphs(lines);
        } else if (kind < 17) {
            name = stem + ".hwpx";
            bytes = hwpx_of(lines);
        } else {
            name = stem + ".pdf";
            bytes = pdf_of(lines);
        }
        std::ofstream(dir / name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    made.emplace(n, root);
    return root;
}

struct Index {
    std::unique_ptr<teroa::store::LocalDbState> state;
    std::string folder_id;
    double first_scan_files_per_s = 0;
};

std::map<std::size_t, Index>& indexes() {
    static std::map<std::size_t, Index> all;
    return all;
}

Index fresh_index(std::size_t n) {
    const fs::path dir = bench_root() / ("db-" + std::to_string(n) + "-" +
                                         std::to_string(Clock::now().time_since_epoch().count()));
    auto path = teroa::store::resolve_local_db_path(teroa::Result<fs::path>(dir));
    auto connection = teroa::store::open_local_db_connection(*path);
    if (!connection.ok() || !teroa::store::run_schema(*connection).ok()) std::abort();
    Index index;
    index.state = std::make_unique<teroa::store::LocalDbState>(std::move(connection).value(), *path,
                                                               teroa::platform::DataProtection(dir / "key"));
    auto lock = index.state->lock();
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

std::int64_t single_integer(teroa::store::LocalDbState& state, const char* sql) {
    auto lock = state.lock();
    auto query = (*lock)->prepare(sql);
    if (!query.ok() || !*query->step()) return -1;
    return *query->integer(0);
}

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

void search_latency(benchmark::State& state, const char* query) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Index& index = scanned_index(n);
    std::vector<double> millis;
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto result = teroa::files::search_local_files(*index.state, {query, std::nullopt});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        millis.push_back(seconds * 1000);
        if (!result.ok()) std::abort();
        hits = result->items.size();
        benchmark::DoNotOptimize(hits);
    }
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["p95_ms"] = millis[std::min(millis.size() - 1, millis.size() * 95 / 100)];
    state.counters["hits"] = static_cast<double>(hits);
}

void BM_SearchEnglishWord(benchmark::State& state) { search_latency(state, english_query); }
void BM_SearchKoreanTwoSyllables(benchmark::State& state) { search_latency(state, korean_query); }
void BM_SearchPath(benchmark::State& state) { search_latency(state, path_query); }
void BM_SearchMiss(benchmark::State& state) { search_latency(state, miss_query); }

void register_all() {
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
        for (auto* search :
             {BM_SearchEnglishWord, BM_SearchKoreanTwoSyllables, BM_SearchPath, BM_SearchMiss}) {
            const char* name = search == BM_SearchEnglishWord          ? "BM_SearchEnglishWord"
                               : search == BM_SearchKoreanTwoSyllables ? "BM_SearchKoreanTwoSyllables"
                               : search == BM_SearchPath               ? "BM_SearchPath"
                                                                       : "BM_SearchMiss";
            benchmark::RegisterBenchmark(name, search)
                ->Arg(n)
                ->Iterations(200)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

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

// The same corpora through recollindex, when it is installed.
void compare_with_recoll() {
    if (!run_program({"recollindex", "-h"}) && !run_program({"which", "recollindex"})) {
        std::printf("recollindex not found: no comparison\n");
        return;
    }
    for (auto& [n, index] : indexes()) {
        const fs::path config = bench_root() / ("recoll-" + std::to_string(n));
        fs::create_directories(config);
        std::ofstream(config / "recoll.conf") << "topdirs = " << corpus(n).string() << "\n";
        const auto start = Clock::now();
        const bool ok = run_program({"recollindex", "-c", config.string(), "-z"});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double recoll_rate = static_cast<double>(n) / seconds;
        std::printf(
            "recollindex, %zu files: %s, %.1f files/s; first scan here %.1f files/s; ratio here/recoll "
            "%.2f\n",
            n, ok ? "ok" : "FAILED", recoll_rate, index.first_scan_files_per_s,
            index.first_scan_files_per_s / recoll_rate);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    compare_with_recoll();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(bench_root(), ec);
    return 0;
}
