// Long and hostile search terms against an index of 2,000 ordinary texts and one large document
// (8 MB of text, as a workbook with millions of cells gives): how long each search holds the
// shared connection, which must stay under 100 ms in the release build whatever the term. Not so
// yet for the terms of one repeated letter (BM_Letters*, BM_NoMatchAfterLetters10KB): the
// full-text table reads the position list of each of the phrase's trigrams on its own, repeats
// included, and the large document's list of "aaa" is millions long; at 1 KB the search did not
// end within ten minutes. Run the others with --benchmark_filter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
        (void)connection->execute_batch("COMMIT");
        made->state = std::make_unique<store::LocalDbState>(std::move(connection).value(), path,
                                                            platform::DataProtection(made->dir / "key"));
        return made;
    }();
    return *built;
}

void search_term(benchmark::State& state, const std::string& term) {
    Index& built = index();
    double longest_ms = 0;
    std::size_t hits = 0;
    bool refused = false;
    for (auto _ : state) {
        const auto started = Clock::now();
        auto found = files::search_local_files(*built.state, {term, std::nullopt});
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        longest_ms = std::max(longest_ms, ms);
        state.SetIterationTime(ms / 1000);
        refused = !found.ok();
        hits = found.ok() ? found->items.size() : 0;
    }
    state.counters["longest_ms"] = longest_ms;
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["refused"] = refused ? 1 : 0;
}

std::string repeated(const std::string& unit, std::size_t bytes) {
    std::string text;
    while (text.size() + unit.size() <= bytes)
        text += unit;
    return text;
}

void register_all() {
    struct Term {
        const char* name;
        std::string text;
    };
    const std::vector<Term> terms = {
        {"BM_Word", "budget review"},
        {"BM_Letters1KB", repeated("a", 1000)},
        {"BM_Letters10KB", repeated("a", 10'000)},
        {"BM_Letters49KB", repeated("a", 49'000)},
        {"BM_Mixed10KB", repeated("qzxv ", 10'000)},
        {"BM_Wildcards10KB", repeated("%_", 10'000)},
        {"BM_WildcardLetters10KB", repeated("a%", 10'000)},
        {"BM_NoMatchAfterLetters10KB", repeated("a", 9'990) + "zzz"},
        {"BM_Korean10KB", repeated("회의록", 10'000)},
        {"BM_Refused10MB", repeated("a", 10'000'000)},
    };
    for (const Term& term : terms)
        benchmark::RegisterBenchmark(term.name, search_term, term.text)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
