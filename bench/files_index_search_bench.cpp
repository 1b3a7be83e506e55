// Searches: latency of four kinds of query on the scanned small-file corpus, and searches at
// limit 50 on a prebuilt large index next to the plain statements of each way and the full-text
// module's raw ranked match (MATCH ORDER BY rank LIMIT 50).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "core/time.h"
#include "core/unicode.h"
#include "files/folder_scan.h"
#include "files/local_file_search.h"
#include "files/managed_folder_registry.h"
#include "files_index_support.h"
#include "search/search_ways.h"
#include "store/schema.h"
#include "store/search_grams.h"

namespace teroa::bench::files_index {
namespace {

// Shared body of the four small-corpus search rows. It times each whole search_local_files call
// itself and passes the figure to SetIterationTime, so a row that uses it has to be registered
// with UseManualTime.
void search_latency(benchmark::State& state, const char* query) {
    const auto n = static_cast<std::size_t>(state.range(0));
    // Fetched before the loop, so whatever it takes to get a scanned index of n files stays out of
    // the samples.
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
    // The upper middle sample, not an average of two: of 200 sorted samples this is index 100. At
    // least one iteration must have run.
    state.counters["median_ms"] = millis[millis.size() / 2];
    // For 200 samples the index is 200 * 95 / 100 = 190, which leaves nine slower samples above
    // it.
    state.counters["p95_ms"] = millis[std::min(millis.size() - 1, millis.size() * 95 / 100)];
    state.counters["hits"] = static_cast<double>(hits);
}

void BM_SearchEnglishWord(benchmark::State& state) { search_latency(state, english_query); }
void BM_SearchKoreanTwoSyllables(benchmark::State& state) { search_latency(state, korean_query); }
void BM_SearchPath(benchmark::State& state) { search_latency(state, path_query); }
void BM_SearchMiss(benchmark::State& state) { search_latency(state, miss_query); }

}  // namespace

void register_small_corpus_searches(std::int64_t n) {
    for (auto* search : {BM_SearchEnglishWord, BM_SearchKoreanTwoSyllables, BM_SearchPath, BM_SearchMiss}) {
        // The row's name is found by comparing function pointers, and the last branch takes
        // whatever is left. A function added to the list above needs its own branch here, or its
        // row appears as BM_SearchMiss.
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

namespace {
// ---- Search on a large index ----------------------------------------------------------------
// Searches at limit 50 on 10,000 rows (unless TEROA_SEARCH_FILES says) with texts of document sizes (about 110 KB on average),
// next to the plain statements of each way on the same database. The rows are written straight
// into the index tables, side index included, by the same call that the file index uses; the
// database is built once and kept beside the benchmark binary (search-cache/).

// TEROA_SEARCH_FILES rows instead (a smaller index builds in minutes on a busy machine).
const std::size_t large_index_files = [] {
    // Read once, while the program's statics are set up, so the variable must be in the
    // environment before the process starts. Text that does not begin with a number gives 0.
    const char* text = std::getenv("TEROA_SEARCH_FILES");
    return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : std::size_t{10000};
}();
constexpr const char* rare_korean_word = "잔디";  // in about one text of three hundred

// Filler words from a large vocabulary with a skewed (Zipf-like) choice, so that trigrams and
// character pairs spread as in real text; the searched words are placed on their own, each in a
// share of the documents, a few times in each.
struct Vocabulary {
    // The position of a word is its rank: skewed() favours low indexes, so reordering either list
    // changes which words are common.
    std::vector<std::string> english;
    std::vector<std::string> korean;
};

// Built on first use from a generator of its own with a fixed seed. It draws nothing from the
// caller's Random, so a document's text does not depend on which call happened to build the lists.
const Vocabulary& vocabulary() {
    static const Vocabulary words = [] {
        Vocabulary v;
        Random random(99);
        for (int i = 0; i < 20000; ++i) {
            std::string word;
            const std::size_t letters = 3 + random.below(7);
            for (std::size_t k = 0; k < letters; ++k)
                word.push_back(static_cast<char>('a' + random.below(26)));
            v.english.push_back(word);
        }
        // Syllables of the searched Korean words stay out of the filler.
        const std::u32string kept = U"프로젝트회의록고객팀잔디";
        std::vector<char32_t> syllables;
        while (syllables.size() < 1500) {
            // 11,172 is the size of the block of Hangul syllables that starts at U+AC00, so a draw
            // lands on a precomposed syllable. A syllable may be drawn twice; only those of the
            // searched words are turned away.
            const char32_t c = 0xAC00 + static_cast<char32_t>(random.below(11172));
            if (kept.find(c) == std::u32string::npos) syllables.push_back(c);
        }
        for (int i = 0; i < 20000; ++i) {
            std::string word;
            const std::size_t count = 2 + random.below(3);
            for (std::size_t k = 0; k < count; ++k) {
                // The inner draw picks a bound and the outer one an index below it, so early
                // syllables come up more often. The + 1 keeps the bound from being zero: an inner
                // draw of 9 chooses among the first ten syllables, a draw of 0 always gives the
                // first.
                const char32_t c = syllables[random.below(random.below(syllables.size()) + 1)];
                // UTF-8 by hand, in the three-byte form that fits every code point of this block.
                // U+AC00 becomes EA B0 80: 0xE0 | 0xA, then 0x80 | 0x30, then 0x80 | 0.
                word += static_cast<char>(0xE0 | (c >> 12));
                word += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                word += static_cast<char>(0x80 | (c & 0x3F));
            }
            v.korean.push_back(word);
        }
        return v;
    }();
    return words;
}

// The second pick is divided by four, so the result always lies in the first quarter of the list:
// with 20,000 words the index is at most 4,999. The list must not be empty, and the reference
// returned points into it.
const std::string& skewed(Random& random, const std::vector<std::string>& words) {
    // The smaller of two uniform picks: low indexes come far more often.
    return words[std::min(random.below(words.size()), random.below(words.size()) / 4)];
}

// Decides first which searched words this document holds, then writes filler with those words
// strewn in until target_bytes is reached, and last appends each of them on a line of its own. The
// text therefore runs a little over the target. The same state of random gives the same text.
std::string document_text(Random& random, bool korean, std::size_t target_bytes) {
    struct Placed {
        const char* word;
        std::size_t in_one_of;
    };
    // The second number sets how common a word is: 2 puts it in about half of the documents, 300
    // in about 33 of 10,000. Each word is drawn independently, so a document may hold several of
    // them or none.
    static const Placed placed[] = {{english_query, 2}, {"project", 3}, {"프로젝트", 2},        {"회의록", 5},
                                    {"고객", 2},        {"팀", 2},      {rare_korean_word, 300}};
    std::vector<const char*> words_here;
    for (const Placed& p : placed)
        if (random.below(p.in_one_of) == 0) words_here.push_back(p.word);
    const Vocabulary& v = vocabulary();
    std::string out;
    std::size_t line_words = 0;
    while (out.size() < target_bytes) {
        // line_words counts the words already written, so the break comes before the 12th word,
        // then before the 24th: the first line has 11 words and the later ones 12.
        if (!out.empty()) out += line_words % 12 == 11 ? "\n" : " ";
        ++line_words;
        // About one word in 2,000 is a searched one. The test for an empty list comes first
        // because the pick below needs at least one entry; the separator is already written, so
        // the filler is simply skipped.
        if (!words_here.empty() && random.below(2000) == 0) {
            out += words_here[random.below(words_here.size())];
            continue;
        }
        // In a Korean document about two words in three are Korean and the rest English. For an
        // English document the draw is skipped altogether.
        out += skewed(random, korean && random.below(3) != 0 ? v.korean : v.english);
    }
    // Every placed word at least once.
    for (const char* word : words_here)
        out += std::string("\n") + word;
    return out;
}

// Half of the documents get 5,000 to 59,999 bytes, four in ten 80,000 to 249,999, and one in ten
// 250,000 to 699,999. With even draws the mean target is 0.5 * 32,500 + 0.4 * 165,000 + 0.1 *
// 475,000, about 130,000 bytes.
std::size_t document_bytes(Random& random) {
    const std::size_t kind = random.below(10);
    if (kind < 5) return 5'000 + random.below(55'000);
    if (kind < 9) return 80'000 + random.below(170'000);
    return 250'000 + random.below(450'000);
}

// TEROA_SEARCH_INDEX_BY=scan: the index is built by a first scan of the same texts written as
// files (the scan's transactions, merge settings and all), instead of by straight inserts.
bool index_built_by_scan() {
    // Both the database's file name and the way it is built depend on this answer, so the two
    // kinds of index never share a file. Any value other than exactly "scan" means straight
    // inserts.
    const char* by = std::getenv("TEROA_SEARCH_INDEX_BY");
    return by != nullptr && std::string_view(by) == "scan";
}

fs::path large_index_path() {
    std::error_code ec;
    // The link leads to the running binary; where it cannot be read, the cache goes under the
    // current directory instead.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path dir = (ec ? fs::current_path() : exe.parent_path()) / "search-cache";
    fs::create_directories(dir);
    // large_index() only looks whether this file exists and never compares its contents. After a
    // change to the generated texts or to the rows, the tag in the name has to change too, or the
    // old database goes on being measured.
    return dir / ("search-" + std::to_string(large_index_files) + "-v2" +
                  (index_built_by_scan() ? "-scan" : "") + ".sqlite3");
}

void build_large_index_by_scan(const fs::path& building) {
    const fs::path folder = bench_root() / "search-scan-corpus";
    // The same seed and the same order of draws (language, client, year, size, text) as in
    // build_large_index, so document i has the same text in both. A draw added to one loop has to
    // be added to the other.
    Random random(20240611);
    std::printf("writing %zu files for the scan at %s ...\n", large_index_files, folder.c_str());
    std::fflush(stdout);
    for (std::size_t i = 0; i < large_index_files; ++i) {
        const bool korean = random.below(2) == 0;
        const std::string client = clients[random.below(std::size(clients))];
        const fs::path dir = folder / "clients" / client / std::to_string(2020 + random.below(6));
        fs::create_directories(dir);
        const std::string content = document_text(random, korean, document_bytes(random));
        // The running number keeps names unique within a folder. The stream is a temporary, so
        // each file is flushed and closed at the end of the statement, before the scan reads it.
        std::ofstream(dir / ((korean ? "문서-" : "doc-") + std::to_string(i) + ".txt"), std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    auto connection = teroa::store::open_local_db_connection(building);
    if (!connection.ok() || !teroa::store::run_schema(*connection).ok()) std::abort();
    // The state takes the connection over, so the schema is run before this line and connection is
    // not used after it.
    teroa::store::LocalDbState state(std::move(connection).value(), building,
                                     teroa::platform::DataProtection(bench_root() / "key"));
    std::string folder_id;
    {
        // Held only while the folder is registered and let go before the scan, which is handed the
        // whole state rather than this connection.
        auto lock = state.lock();
        folder_id = teroa::files::register_managed_folder(**lock, folder, 1)->local_folder_id;
    }
    const auto start = Clock::now();
    auto scanned = teroa::files::scan_managed_folder(state, {folder_id});
    if (!scanned.ok()) {
        std::fprintf(stderr, "the scan failed: %s\n", scanned.error().c_str());
        std::abort();
    }
    std::printf("scanned in %.1f s\n", std::chrono::duration<double>(Clock::now() - start).count());
    // The checkpoint copies the write-ahead log into the main file and empties it. The caller
    // renames only the main file, so rows left in the log would not move with it.
    auto lock = state.lock();
    (void)(*lock)->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// The database grows under a ".building" name and gets its real name only when complete. A build
// that is interrupted or aborts leaves nothing at path, so the next run starts over instead of
// measuring half an index.
void build_large_index(const fs::path& path) {
    const fs::path building = path.string() + ".building";
    // Clears what a broken-off build left behind; that there is no such file is not an error.
    fs::remove(building);
    if (index_built_by_scan()) {
        build_large_index_by_scan(building);
        fs::rename(building, path);
        return;
    }
    auto connection = teroa::store::open_local_db_connection(building);
    if (!connection.ok() || !teroa::store::run_schema(*connection).ok()) std::abort();
    teroa::sqlite::Connection& db = *connection;
    Random random(20240611);
    // A fixed time instead of the clock, so that each build gives the rows the same updated_at
    // values and the same order by them.
    const std::int64_t base = 1'700'000'000'000;
    std::printf("building the search index of %zu files at %s ...\n", large_index_files, path.c_str());
    std::fflush(stdout);
    // One transaction for each 250 files, 40 of them for 10,000 files: far fewer commits than one
    // per file, without holding every text in a single transaction. The inner loop's min cuts the
    // last batch short.
    for (std::size_t first = 0; first < large_index_files; first += 250) {
        const auto batch = teroa::sqlite::in_transaction(db, [&]() -> teroa::Status {
            for (std::size_t i = first; i < std::min(first + 250, large_index_files); ++i) {
                const bool korean = random.below(2) == 0;
                const std::string client = clients[random.below(std::size(clients))];
                const std::string name = (korean ? "문서-" : "doc-") + std::to_string(i) + ".docx";
                const std::string local_path = "/home/user/clients/" + client + "/" +
                                               std::to_string(2020 + random.below(6)) + "/" + name;
                const std::string id = "file-" + std::to_string(i);
                const std::string content = document_text(random, korean, document_bytes(random));
                // Ten scans of a thousand files each: rows of one scan tie on updated_at.
                const std::int64_t updated = base + static_cast<std::int64_t>(i / 1000) * 60'000;
                // ?5 fills both modified_at and updated_at. For file 2,345 the division i / 1000
                // gives 2, so both are base + 120,000 ms, the same as for files 2,000 to 2,999.
                TEROA_CHECK(
                    db.execute("INSERT INTO local_files (id, local_folder_id, file_name, local_path, "
                               "size_bytes, checksum, sync_status, modified_at, updated_at) VALUES "
                               "(?1, 'folder', ?2, ?3, ?4, 'x', 'LOCAL_ONLY', ?5, ?5)",
                               id, name, local_path, static_cast<std::int64_t>(content.size()), updated));
                TEROA_CHECK(
                    db.execute("INSERT INTO local_file_fts (local_file_id, file_name, content, local_path) "
                               "VALUES (?1, ?2, ?3, ?4)",
                               id, name, content, local_path));
                // last_insert_rowid() must still be that of the full-text row just written, which
                // ties the side index to it. No other insert may come between the two statements.
                TEROA_CHECK(teroa::store::add_search_grams(db, db.last_insert_rowid(), id, name, content));
            }
            return {};
        });
        if (!batch.ok()) {
            std::fprintf(stderr, "building the search index failed: %s\n", batch.error().c_str());
            std::abort();
        }
    }
    (void)db.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    // Closed before the rename, so that no open connection still refers to the file by its old
    // name.
    connection->close();
    fs::rename(building, path);
}

// Built or opened by the first search row that runs and then shared by all later ones until the
// process ends. The first call can take very long, so it belongs outside anything timed.
teroa::store::LocalDbState& large_index() {
    static std::unique_ptr<teroa::store::LocalDbState> state = [] {
        const fs::path path = large_index_path();
        if (!fs::exists(path)) build_large_index(path);
        auto connection = teroa::store::open_local_db_connection(path);
        if (!connection.ok() || !teroa::store::run_schema(*connection).ok()) std::abort();
        return std::make_unique<teroa::store::LocalDbState>(
            std::move(connection).value(), path, teroa::platform::DataProtection(bench_root() / "key"));
    }();
    return *state;
}

// The plain statements of the three ways, as they stand: the anchor of every search figure.
using Items = std::vector<teroa::files::LocalFileSearchItem>;

// Each query passed in must select id, file name, path and updated_at as columns 0 to 3, in this
// order. matched is called while the statement still stands on the row, and may read a further
// column for the matched text.
template <class Matched>
Items plain_rows(teroa::sqlite::Statement& query, Matched matched) {
    Items items;
    while (*query.step()) {
        teroa::files::LocalFileSearchItem item;
        item.local_file_id = *query.text(0);
        item.name = *query.text(1);
        item.path = *query.text(2);
        item.updated_at = teroa::unix_millis_to_rfc3339(*query.integer(3));
        item.matched_text = matched(query);
        items.push_back(std::move(item));
    }
    return items;
}

Items plain_name_search(teroa::sqlite::Connection& db, std::string_view q, std::int64_t limit);

// Tries the three ways in turn and returns the first answer that is not empty: the ranked
// full-text match, then LIKE on the contents, then names and paths. A query that nothing holds
// thus pays for all three.
Items plain_search(teroa::sqlite::Connection& db, std::string_view q, std::int64_t limit) {
    {
        auto query = db.prepare(
            "SELECT f.id, f.file_name, f.local_path, f.updated_at, snippet(local_file_fts, 2, '[', ']', "
            "'...', 12) "
            "FROM local_file_fts JOIN local_files f ON f.id = local_file_fts.local_file_id "
            "WHERE local_file_fts MATCH ?1 ORDER BY rank, f.updated_at DESC LIMIT ?2");
        (void)query->bind_all(teroa::search::fts_phrase(q), limit);
        // A blank snippet is turned into no text at all, so that it shows as <null> when the
        // answers are compared.
        Items items = plain_rows(*query, [](const teroa::sqlite::Statement& row) {
            auto snippet = *row.optional_text(4);
            if (snippet.has_value() && teroa::unicode::is_blank(*snippet)) snippet.reset();
            return snippet;
        });
        if (!items.empty()) return items;
    }
    {
        auto query = db.prepare(
            "SELECT f.id, f.file_name, f.local_path, f.updated_at, local_file_fts.content "
            "FROM local_file_fts JOIN local_files f ON f.id = local_file_fts.local_file_id "
            "WHERE local_file_fts.content LIKE ?1 ORDER BY f.updated_at DESC LIMIT ?2");
        (void)query->bind_all("%" + std::string(q) + "%", limit);
        // Lowered once for all rows. The lambda refers to it, which holds because plain_rows has
        // read every row before it returns.
        const std::string needle = teroa::unicode::to_lower(q);
        Items items = plain_rows(*query, [&needle](const teroa::sqlite::Statement& row) {
            const auto content = *row.optional_text(4);
            return content.has_value() ? teroa::search::matched_line(*content, needle) : std::nullopt;
        });
        if (!items.empty()) return items;
    }
    return plain_name_search(db, q, limit);
}

Items plain_name_search(teroa::sqlite::Connection& db, std::string_view q, std::int64_t limit) {
    // A slash or backslash anywhere, or a leading tilde, makes the query count as a path: "a/b"
    // and "~docs" are also looked for in local_path, "docs" only in file_name. The empty test
    // guards front().
    const bool path_like =
        q.find_first_of("/\\") != std::string_view::npos || (!q.empty() && q.front() == '~');
    // Both statements take the pattern as ?1 and the limit as ?2, so one bind serves either.
    auto query =
        db.prepare(path_like ? "SELECT id, file_name, local_path, updated_at FROM local_files WHERE "
                               "file_name LIKE ?1 OR local_path LIKE ?1 ORDER BY updated_at DESC LIMIT ?2"
                             : "SELECT id, file_name, local_path, updated_at FROM local_files WHERE "
                               "file_name LIKE ?1 ORDER BY updated_at DESC LIMIT ?2");
    (void)query->bind_all("%" + std::string(q) + "%", limit);
    return plain_rows(*query, [](const teroa::sqlite::Statement&) { return std::optional<std::string>{}; });
}

struct Percentiles {
    double p50 = 0;
    double p95 = 0;
};

// The full-text module's own ranked match of the phrase, with neither snippets nor the files
// table: the floor any ranked answer stands on.
std::size_t raw_ranked_match(teroa::sqlite::Connection& db, std::string_view q, std::int64_t limit) {
    // Only the rowid is selected, but ordering by rank still means scoring every match before the
    // first row comes out, so the cost follows the number of matches rather than the limit.
    auto query = db.prepare("SELECT rowid FROM local_file_fts WHERE local_file_fts MATCH ?1 ORDER BY rank LIMIT ?2");
    (void)query->bind_all(teroa::search::fts_phrase(q), limit);
    std::size_t rows = 0;
    while (*query->step()) ++rows;
    return rows;
}

// Needs at least one iteration. With three, the median is index 1 and the 95th percentile index 3
// * 95 / 100 = 2, which is simply the slowest run; with 50 they are indexes 25 and 47.
template <class Run>
Percentiles timed(int iterations, Run run) {
    std::vector<double> millis;
    for (int i = 0; i < iterations; ++i) {
        const auto start = Clock::now();
        run();
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(millis.begin(), millis.end());
    return {millis[millis.size() / 2], millis[std::min(millis.size() - 1, millis.size() * 95 / 100)]};
}

// Turns an answer into text for comparison: the ids, times and matched texts, in order. Two
// answers with the same rows in a different order count as different.
std::string shown(const Items& items) {
    std::string out;
    for (const auto& item : items)
        out += item.local_file_id + "|" + item.updated_at + "|" + item.matched_text.value_or("<null>") + "\n";
    return out;
}

// Times the search on the large index first, then the plain statements, the name statement and the
// raw ranked match on the same connection, and reports the search's figures beside and over
// theirs.
void search_large_index(benchmark::State& state, const char* query, const char* goal, int anchor_iterations,
                        bool loaded) {
    // Comes first so that a build, if one is needed, is over before the load is read and the busy
    // processes start.
    teroa::store::LocalDbState& db = large_index();
    state.counters["load_avg"] = load_average();
    // Lives until the function returns, so the anchors run under the same load as the search they
    // are compared with.
    const BusyCores busy(loaded);
    double unmapped_peak = 0;
    // Taken once for the whole row: the timed calls get the connection directly, and no wait for
    // this lock enters a sample.
    auto lock = db.lock();
    teroa::sqlite::Connection& connection = **lock;
    const teroa::files::LocalFileSearchInput input{query, std::nullopt};
    Items ours;
    std::vector<double> millis;
    // Page faults of the process: fresh buffers show up as minor faults.
    const auto minor_faults = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_minflt);
    };
    // Read just before the loop and again just after it, ahead of the anchors, so their page
    // faults are not charged to the search.
    const double faults_before = minor_faults();
    for (auto _ : state) {
        const auto start = Clock::now();
        auto result = teroa::files::search_file_index(connection, input, &db.readers());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        millis.push_back(ms);
        if (!result.ok()) std::abort();
        ours = std::move(*result);
        // Sampled after each search, outside its timed span, so the peak is the highest value seen
        // between searches, not during one.
        unmapped_peak = std::max(unmapped_peak, resident_unmapped_bytes());
    }
    state.counters["minor_faults_per_search"] = (minor_faults() - faults_before) / static_cast<double>(millis.size());
    std::sort(millis.begin(), millis.end());
    const Percentiles figures{millis[millis.size() / 2],
                              millis[std::min(millis.size() - 1, millis.size() * 95 / 100)]};
    Items anchor;
    // The plain statements run only anchor_iterations times, and the answer of the last run is
    // kept to be compared with the search's.
    const Percentiles plain = timed(anchor_iterations, [&] { anchor = plain_search(connection, query, 50); });
    // The last way's statement alone: what a query that only names or paths hold is held to.
    const Percentiles names = timed(50, [&] { (void)plain_name_search(connection, query, 50); });
    const Percentiles raw_rank = timed(50, [&] { (void)raw_ranked_match(connection, query, 50); });
    state.counters["raw_rank_p50_ms"] = raw_rank.p50;
    state.counters["over_raw_rank_p50"] = figures.p50 / raw_rank.p50;
    state.counters["name_statement_p50_ms"] = names.p50;
    state.counters["over_name_statement_p50"] = figures.p50 / names.p50;
    state.counters["p50_ms"] = figures.p50;
    state.counters["p95_ms"] = figures.p95;
    state.counters["plain_p50_ms"] = plain.p50;
    state.counters["plain_p95_ms"] = plain.p95;
    state.counters["hits"] = static_cast<double>(ours.size());
    state.counters["unmapped_peak_MB"] = unmapped_peak / 1e6;
    // A differing answer is reported here and in the printed line but does not stop the run, so
    // this counter has to be looked at along with the times.
    state.counters["same_answer"] = shown(ours) == shown(anchor) ? 1 : 0;
    std::printf(
        "search %-16s %-6s p50 %8.2f ms  p95 %8.2f ms  (goal %s) | plain statements p50 %9.2f ms  p95 %9.2f "
        "ms | raw ranked match p50 %6.2f ms | name statement p50 %6.2f ms | %zu hits, %s\n",
        query, loaded ? "loaded" : "quiet", figures.p50, figures.p95, goal, plain.p50, plain.p95, raw_rank.p50,
        names.p50,
        ours.size(),
        shown(ours) == shown(anchor) ? "same answer" : "ANSWERS DIFFER");
    std::fflush(stdout);
}

}  // namespace

void register_large_index_searches() {
    // goal is only printed beside the figures and nothing checks it; "-" stands where a query has
    // none.
    struct Query {
        const char* name;
        const char* query;
        const char* goal;
        int anchor_iterations;
    };
    static const Query queries[] = {
        {"BM_SearchLargeIndex/english_word", english_query, "p95 <= 10 ms", 3},
        {"BM_SearchLargeIndex/english_common", "project", "p95 <= 10 ms", 3},
        {"BM_SearchLargeIndex/korean_4", "프로젝트", "p95 <= 10 ms", 3},
        {"BM_SearchLargeIndex/korean_3", "회의록", "p95 <= 10 ms", 3},
        {"BM_SearchLargeIndex/path", path_query, "p95 <= 10 ms", 3},
        {"BM_SearchLargeIndex/miss", miss_query, "p95 <= 10 ms", 3},
        {"BM_SearchLargeIndex/korean_2_common", "고객", "-", 3},
        {"BM_SearchLargeIndex/korean_2_rare", rare_korean_word, "p95 <= 100 ms", 3},
        {"BM_SearchLargeIndex/korean_1", "팀", "-", 3},
    };
    // All nine queries are registered quiet and then all nine loaded, 18 rows in all, so a quiet
    // row and its loaded twin do not run back to back.
    for (const bool loaded : {false, true})
        for (const Query& q : queries)
            benchmark::RegisterBenchmark((std::string(q.name) + (loaded ? "/loaded" : "/quiet")).c_str(),
                                         [q, loaded](benchmark::State& state) {
                                             // q and loaded are captured by value: the row runs
                                             // long after this function has returned and its loop
                                             // variables are gone.
                                             search_large_index(state, q.query, q.goal, q.anchor_iterations,
                                                                loaded);
                                         })
            // Enough runs that the 95th percentile is not the second slowest of a few: on a shared
            // machine one stall of a few milliseconds then decides it.
            ->Iterations(200)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

}  // namespace teroa::bench::files_index
