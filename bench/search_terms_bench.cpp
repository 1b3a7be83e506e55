// Long and hostile search terms against an index of 2,000 ordinary texts and two large documents
// (8 MB of one letter, as a workbook with millions of cells gives, and 2 MB of one short pattern
// repeated): how long each search holds the shared connection, which must stay under 100 ms in
// the release build whatever the term. Each search runs on a thread of its own while another
// caller takes the lock over and over, as other commands would; the figures are that caller's
// longest wait (hold_ms, the time column), the search's call, the searching thread's processor
// time (the figure to read on a loaded machine) and the growth of resident memory meanwhile. Nobody
// commits meanwhile, so the search reads beside the shared connection and holds it only to see
// that it has no transaction open. Safe to run unfiltered: the process may map at most 4 GiB,
// and a search that takes past a minute ends the run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_machine.h"

#include "files/file_index.h"
#include "files/local_file_search.h"
#include "store/local_db.h"
#include "store/schema.h"

namespace {

using namespace teroa;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int document_count = 2'000;
constexpr std::size_t large_document_bytes = 8u << 20;
constexpr std::size_t pattern_document_bytes = 2u << 20;
constexpr auto longest_allowed_search = std::chrono::minutes(1);

std::string ordinary_text(int i) {
    std::string text;
    for (int line = 0; line < 40; ++line)
        text += "Project " + std::to_string(i) + " meeting notes line " + std::to_string(line) +
                ": the schedule, the budget review and the delivery date.\n";
    return text;
}

// Mostly one letter, so that every trigram of a term made of it matches everywhere.
std::string large_text() {
    std::string text;
    text.reserve(large_document_bytes + 100);
    while (text.size() < large_document_bytes)
        text += std::string(1000, 'a') + " b\n";
    return text;
}

// A short pattern over and over, in two scripts, with the characters LIKE and the full-text
// query syntax treat specially.
std::string pattern_text() {
    std::string text;
    text.reserve(pattern_document_bytes + 100);
    while (text.size() < pattern_document_bytes)
        text += "ab회의*\"_%ab회의*\"_%\n";
    return text;
}

struct Index {
    fs::path dir;
    std::unique_ptr<store::LocalDbState> state;
    std::string large;

    ~Index() {
        state.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

Index& index() {
    static Index* built = [] {
        auto* made = new Index;
        std::string pattern = (fs::temp_directory_path() / "teroa-search-terms-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        made->dir = pattern;
        const fs::path path = made->dir / "teroa-local.sqlite3";
        auto connection = store::open_local_db_connection(path);
        if (!connection.ok() || !store::run_schema(*connection).ok()) std::abort();
        made->large = large_text();
        auto write = [&](sqlite::Connection& db, const std::string& id, const std::string& content) {
            const std::string file_path = "/docs/" + id + ".txt";
            if (!db.execute(
                       "INSERT INTO local_files (id, local_folder_id, file_name, local_path, sync_status, "
                       "updated_at) VALUES (?1, 'f', ?2, ?3, 'LOCAL_ONLY', 1)",
                       id, id + ".txt", file_path)
                     .ok() ||
                !files::write_fts_row(db, id, id + ".txt", file_path, content).ok())
                std::abort();
        };
        (void)connection->execute_batch("BEGIN");
        for (int i = 0; i < document_count; ++i)
            write(*connection, "doc-" + std::to_string(i), ordinary_text(i));
        write(*connection, "workbook", made->large);
        write(*connection, "patterns", pattern_text());
        (void)connection->execute_batch("COMMIT");
        made->state = std::make_unique<store::LocalDbState>(std::move(connection).value(), path,
                                                            platform::DataProtection(made->dir / "key"));
        return made;
    }();
    return *built;
}

struct Hold {
    double call_ms = 0;  // the search's call
    double hold_ms = 0;  // the longest wait of another caller for the lock meanwhile
    double cpu_ms = 0;   // processor time of the searching thread (not of reader threads)
    double grown_bytes = 0;
    bool ok = false;
    std::size_t hits = 0;
};

// One search on a thread of its own; once it has begun, this thread asks for the lock over and
// over as other commands would, until the search is done, and keeps its longest wait, while a
// third samples resident memory.
Hold hold_of(store::LocalDbState& state, const std::string& term) {
    Hold hold;
    const double resident_before = bench::resident_unmapped_bytes();
    std::atomic<bool> searching{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> searched{false};
    std::atomic<double> peak{resident_before};
    std::thread sampler([&] {
        while (!finished.load()) {
            peak.store(std::max(peak.load(), bench::resident_unmapped_bytes()));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto search = std::async(std::launch::async, [&] {
        searching.store(true);
        const auto thread_ms = [] {
            timespec now{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
        };
        const double cpu_started = thread_ms();
        const auto started = Clock::now();
        auto found = files::search_local_files(state, {term, std::nullopt});
        hold.call_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        hold.cpu_ms = thread_ms() - cpu_started;
        hold.ok = found.ok();
        hold.hits = found.ok() ? found->items.size() : 0;
        searched.store(true);
    });
    while (!searching.load())
        std::this_thread::yield();
    const auto until = Clock::now() + longest_allowed_search;
    while (!searched.load() && Clock::now() < until) {
        const auto asked = Clock::now();
        {
            auto lock = state.lock();
            hold.hold_ms = std::max(hold.hold_ms,
                                    std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        }
        // Room for the search to take the lock between asks.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (search.wait_for(until - Clock::now()) != std::future_status::ready) {
        std::fprintf(stderr, "a search held the connection for over a minute; stopping\n");
        std::_Exit(2);
    }
    finished.store(true);
    sampler.join();
    hold.grown_bytes = std::max(0.0, peak.load() - resident_before);
    return hold;
}

void search_term(benchmark::State& state, const std::string& term) {
    Index& built = index();
    Hold longest;
    for (auto _ : state) {
        const Hold hold = hold_of(*built.state, term);
        state.SetIterationTime(hold.hold_ms / 1000);
        if (hold.hold_ms >= longest.hold_ms) longest = hold;
    }
    state.counters["hold_ms"] = longest.hold_ms;
    state.counters["call_ms"] = longest.call_ms;
    state.counters["cpu_ms"] = longest.cpu_ms;
    state.counters["grown_MB"] = longest.grown_bytes / (1 << 20);
    state.counters["hits"] = static_cast<double>(longest.hits);
    state.counters["refused"] = longest.ok ? 0 : 1;
    state.counters["load"] = bench::load_average();
}

std::string repeated(const std::string& unit, std::size_t bytes) {
    std::string text;
    while (text.size() + unit.size() <= bytes)
        text += unit;
    return text;
}

// Runs of "a" of irregular lengths, each ended by `end` (as the large text's runs are ended, or
// by "_"), and one "_" in the middle: its characters' places follow no pattern, and every
// trigram of it, or every literal run, stands in the large text.
std::string irregular_runs(std::size_t bytes, const std::string& end) {
    std::string text;
    std::uint32_t state = 777;
    while (text.size() + 100 < bytes) {
        state = state * 1103515245u + 12345u;
        text += std::string(10 + (state >> 16) % 80, 'a') + end;
    }
    text[text.size() / 2] = '_';
    return text;
}

// Runs of "a" two to five letters long between runs of "_": the largest number of progressions
// for its length, every literal run standing everywhere in the large text.
std::string short_runs(std::size_t bytes) {
    std::string text;
    std::uint32_t state = 99;
    while (text.size() + 10 < bytes) {
        state = state * 1103515245u + 12345u;
        text += std::string(2 + (state >> 16) % 4, 'a') + std::string(1 + (state >> 20) % 3, '_');
    }
    return text;
}

void register_all() {
    struct Term {
        const char* name;
        std::string text;
    };
    const std::vector<Term> terms = {
        {"BM_Word", "budget review"},
        {"BM_Letters3", "aaa"},
        {"BM_Letters1KB", repeated("a", 1000)},
        {"BM_Letters10KB", repeated("a", 10'000)},
        {"BM_Letters40KB", repeated("a", 40'000)},
        {"BM_Letters49KB", repeated("a", 49'000)},
        {"BM_LettersThenWildcard1KB", repeated("a", 1000) + "%"},
        {"BM_LettersAndOneWildcard1KB", repeated("a", 500) + "_" + repeated("a", 500)},
        {"BM_LettersAndOneWildcard2KB", repeated("a", 1000) + "_" + repeated("a", 1000)},
        {"BM_AlternateWildcard4KB", repeated("a_", 4000) + "a"},
        {"BM_IrregularRuns49KB", irregular_runs(49'000, " b\n")},
        {"BM_IrregularRunsAndWildcards49KB", irregular_runs(49'000, "___")},
        {"BM_ShortRunsAndWildcards49KB", short_runs(49'000)},
        {"BM_NoMatchAfterLetters10KB", repeated("a", 9'990) + "zzz"},
        {"BM_Mixed10KB", repeated("qzxv ", 10'000)},
        {"BM_Pattern20KB", repeated("ab회의*\"_%", 20'000)},
        {"BM_PatternLiteral20KB", repeated("ab회의*\"", 20'000)},
        {"BM_Wildcards10KB", repeated("%_", 10'000)},
        {"BM_WildcardLetters10KB", repeated("a%", 10'000)},
        {"BM_Korean10KB", repeated("회의록", 10'000)},
        {"BM_Refused10MB", repeated("a", 10'000'000)},
    };
    for (const Term& term : terms)
        benchmark::RegisterBenchmark(term.name, search_term, term.text)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    // A search that grows without bound fails its allocations here instead of taking the machine.
    const rlimit address_space{4ull << 30, 4ull << 30};
    ::setrlimit(RLIMIT_AS, &address_space);
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
