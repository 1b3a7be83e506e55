// The managed-folder index on a generated corpus of text, DOCX, HWPX and PDF files in Korean and
// English, at 1k and 10k files: first scan and no-change rescan in files per second, search
// latency (median and p95) for four kinds of query, and the database's size against the size of
// the extracted text it holds. When recollindex is on the PATH, the corpora the run scanned (the
// mixed one too, under the same load) are indexed by it afterwards and the ratio of the two
// first-scan rates is printed; it reads office files, PDF and RTF only with its helpers installed
// (apt: recollcmd python3-lxml poppler-utils unrtf). A separate section
// (BM_SearchLargeIndex) times searches on a prebuilt 10,000-row index next to the plain
// statements of each way. The mixed-corpus rows (first scan, rescan after a tenth changed,
// large-index searches) run quiet and with a busy loop on every core, and print the load average
// seen before their loops start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_machine.h"
#include "core/ids.h"
#include "core/time.h"
#include "core/unicode.h"
#include "files/folder_scan.h"
#include "files/folder_walk.h"
#include "files/index_common.h"
#include "files/index_progress.h"
#include "files/local_file_search.h"
#include "files/managed_folder_registry.h"
#include "files/text_extractor.h"
#include "store/local_db.h"
#include "store/schema.h"
#include "store/search_grams.h"
#include "support/pdf_writer.h"
#include "support/seeded_random.h"
#include "support/zip_writer.h"
#include "text/extract_file_text.h"

// Handed to posix_spawnp in run_program, so that a child gets this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Forty words picked evenly, so english_query, which is one of them, turns up in a large share of
// the small corpus.
const char* const english_words[] = {
    "project",  "client",   "invoice",   "schedule", "meeting", "deadline", "review",   "budget",
    "estimate", "contract", "delivery",  "design",   "report",  "summary",  "payment",  "revision",
    "draft",    "approval", "milestone", "feedback", "scope",   "timeline", "resource", "quality",
    "release",  "support",  "update",    "the",      "and",     "for",      "with",     "next",
    "week",     "team",     "plan",      "notes",    "final",   "terms",    "send",     "share"};
// None of these holds korean_query. It comes into a text only through the separate word that
// paragraphs() and document_lines() mix in now and then.
const char* const korean_words[] = {
    "프로젝트", "고객", "일정", "회의록", "마감", "검토", "예산",   "견적서를", "납품", "디자인",
    "보고서",   "요약", "결제", "수정",   "초안", "승인", "피드백", "범위",     "품질", "배포",
    "지원",     "다음", "주",   "팀",     "계획", "공유", "정리",   "확인",     "요청", "완료"};
// Folder names below clients/. path_query needs "acme" to stay in this list.
const char* const clients[] = {"acme", "globex", "initech", "hooli", "umbrella", "stark", "wayne", "tyrell"};

// Words that the searches look for, each in a share of the documents.
constexpr const char* korean_query = "계약";        // two syllables: below the trigram length
constexpr const char* english_query = "invoice";    // three or more characters: the phrase way
constexpr const char* path_query = "clients/acme";  // path-like: names and paths
// Fifteen letters, longer than any filler word (nine at most) and in none of the lists, so neither
// kind of corpus can hold it.
constexpr const char* miss_query = "xylophonequartz";

using Random = teroa::testing::SeededRandom;
using teroa::bench::BusyCores;
using teroa::bench::WrittenBytes;
using teroa::bench::load_average;
using teroa::bench::process_cpu_seconds;
using teroa::bench::resident_unmapped_bytes;
using teroa::bench::written_bytes;

// Makes 3 to 10 paragraphs of 8 to 37 words. In Korean text about two words in three are Korean,
// and one in forty of those is the word that contains korean_query.
std::vector<std::string> paragraphs(Random& random, bool korean) {
    std::vector<std::string> out;
    const std::size_t count = 3 + random.below(8);
    for (std::size_t p = 0; p < count; ++p) {
        std::string line;
        const std::size_t words = 8 + random.below(30);
        for (std::size_t w = 0; w < words; ++w) {
            if (!line.empty()) line += ' ';
            // For English text the && skips the draw. Adding or removing a draw anywhere shifts
            // the random sequence and so changes all documents generated after it.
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

// Each line ends in a newline, the last one too.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// Puts every line in a paragraph of a single section. The text goes in without XML escaping, which
// works because the word lists hold no markup characters; a word with & or < would break the
// document.
std::string hwpx_of(const std::vector<std::string>& lines) {
    std::string section = R"(<hs:sec xmlns:hs="h" xmlns:hp="p">)";
    for (const std::string& line : lines)
        section += "<hp:p><hp:run><hp:t>" + line + "</hp:t></hp:run></hp:p>";
    section += "</hs:sec>";
    return teroa::testing::hwpx_with({{"Contents/section0.xml", section}}, std::nullopt);
}

// One page for each paragraph, with compressed streams. long_pdf_of below packs fifty lines on a
// page instead, for the larger texts.
std::string pdf_of(const std::vector<std::string>& lines) {
    std::vector<std::string> pages;
    for (const std::string& line : lines)
        pages.push_back(teroa::testing::text_content(line));
    return teroa::testing::make_pdf(pages, {.flate = true});
}

// The folder is made at the first call and shared by everything the run writes, apart from the
// search cache. main removes it at the end.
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
    // A corpus is written once per size. The scans, the searches and the recollindex comparison
    // therefore all read the same files.
    if (auto found = made.find(n); found != made.end()) return found->second;
    const fs::path root = bench_root() / ("corpus-" + std::to_string(n));
    // Seeded by the size alone, so a corpus of n files has the same names and contents in every
    // run.
    Random random(n);
    for (std::size_t i = 0; i < n; ++i) {
        const fs::path dir = root / "clients" / clients[random.below(std::size(clients))] /
                             std::to_string(2020 + random.below(6));
        fs::create_directories(dir);
        // Of twenty values, 0 to 9 are text, 10 to 13 DOCX, 14 to 16 HWPX and 17 to 19 PDF: 50,
        // 20, 15 and 15 percent.
        const std::size_t kind = random.below(20);
        const bool korean = random.below(2) == 0;
        // A PDF gets English text whatever the language drawn, but its file name below can still
        // be Korean.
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

// A database with one registered folder and the rate of its first scan, which compare_with_recoll
// reads after the benchmarks. It can be moved but not copied, because it owns the database state.
struct Index {
    std::unique_ptr<teroa::store::LocalDbState> state;
    std::string folder_id;
    double first_scan_files_per_s = 0;
};

// Finished indexes by file count. A std::map keeps its elements in place, so the reference that
// scanned_index returns stays valid when another size is added.
std::map<std::size_t, Index>& indexes() {
    static std::map<std::size_t, Index> all;
    return all;
}

// Makes an empty database and registers the corpus of n files in it without scanning, so the
// caller can time the first scan alone. Any setup failure ends the process.
Index fresh_index(std::size_t n) {
    // The clock value in the name gives each call a folder of its own, so a database never starts
    // with rows of an earlier one.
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

// Wall-clock time of one scan. A failed scan ends the process, so no rate is worked out from a
// scan that stopped early.
double scan_seconds(Index& index) {
    const auto start = Clock::now();
    auto scanned = teroa::files::scan_managed_folder(*index.state, {index.folder_id});
    if (!scanned.ok()) {
        std::fprintf(stderr, "scan failed: %s\n", scanned.error().c_str());
        std::abort();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Returns the index that BM_FirstScan left for this size. When a filter kept that benchmark from
// running, it does the first scan here, outside the timed part of the caller.
Index& scanned_index(std::size_t n) {
    auto& all = indexes();
    if (auto found = all.find(n); found != all.end()) return found->second;
    Index index = fresh_index(n);
    index.first_scan_files_per_s = static_cast<double>(n) / scan_seconds(index);
    return all.emplace(n, std::move(index)).first->second;
}

// Takes the connection's lock itself, so callers let go of theirs first. Gives -1 when the
// statement does not prepare or returns no row.
std::int64_t single_integer(teroa::store::LocalDbState& state, const char* sql) {
    auto lock = state.lock();
    auto query = (*lock)->prepare(sql);
    if (!query.ok() || !*query->step()) return -1;
    return *query->integer(0);
}

// Times the scan of a fresh database, then measures that database and keeps it for the rescans and
// searches of the same size.
void BM_FirstScan(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    // Writes the files ahead of the loop; fresh_index would otherwise do it in the first
    // iteration.
    corpus(n);
    for (auto _ : state) {
        state.PauseTiming();
        Index index = fresh_index(n);
        state.ResumeTiming();
        const double seconds = scan_seconds(index);
        // The registration asks for manual time, so this value alone is what is reported; the
        // setup before and the size queries after it do not count.
        state.SetIterationTime(seconds);
        state.PauseTiming();
        index.first_scan_files_per_s = static_cast<double>(n) / seconds;
        state.counters["files_per_s"] = index.first_scan_files_per_s;
        teroa::store::LocalDbState& db = *index.state;
        {
            // The checkpoint moves the write-ahead log into the database file and empties the log.
            // The block ends here because single_integer below takes the lock again.
            auto lock = db.lock();
            (void)(*lock)->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        const double db_bytes = static_cast<double>(
            single_integer(db, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size"));
        // The cast makes LENGTH count bytes rather than characters: a two-syllable Korean word is
        // 2 characters but 6 bytes in UTF-8. Only bytes can be set against the database's size.
        const double text_bytes = static_cast<double>(
            single_integer(db, "SELECT SUM(LENGTH(CAST(content AS BLOB))) FROM local_file_fts"));
        state.counters["db_MiB"] = db_bytes / 1048576.0;
        state.counters["text_MiB"] = text_bytes / 1048576.0;
        state.counters["db_over_text"] = db_bytes / text_bytes;
        // Replaces any earlier index of this size, so the later benchmarks work on the latest one.
        indexes()[n] = std::move(index);
        state.ResumeTiming();
    }
}

// Scans a folder in which nothing changed since the last scan. Each iteration overwrites the
// counter, so files_per_s is the last iteration's rate while the reported time covers all of them.
void BM_Rescan(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Index& index = scanned_index(n);
    for (auto _ : state) {
        const double seconds = scan_seconds(index);
        state.SetIterationTime(seconds);
        state.counters["files_per_s"] = static_cast<double>(n) / seconds;
    }
}

// Times whole search calls through the shared state, the connection's lock included.
// search_large_index below holds the lock beforehand and times the search alone.
void search_latency(benchmark::State& state, const char* query) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Index& index = scanned_index(n);
    std::vector<double> millis;
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // No folder is given, so the search is not narrowed to one.
        auto result = teroa::files::search_local_files(*index.state, {query, std::nullopt});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        millis.push_back(seconds * 1000);
        if (!result.ok()) std::abort();
        hits = result->items.size();
        benchmark::DoNotOptimize(hits);
    }
    std::sort(millis.begin(), millis.end());
    // With the 200 registered iterations the sorted times are read at index 100 for the median and
    // at 190 (200 * 95 / 100) for the 95th percentile.
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["p95_ms"] = millis[std::min(millis.size() - 1, millis.size() * 95 / 100)];
    state.counters["hits"] = static_cast<double>(hits);
}

// One function for each query, because register_all passes them as plain pointers and picks the
// name by comparing those pointers.
void BM_SearchEnglishWord(benchmark::State& state) { search_latency(state, english_query); }
void BM_SearchKoreanTwoSyllables(benchmark::State& state) { search_latency(state, korean_query); }
void BM_SearchPath(benchmark::State& state) { search_latency(state, path_query); }
void BM_SearchMiss(benchmark::State& state) { search_latency(state, miss_query); }

// Benchmarks run in the order they are registered. BM_FirstScan comes first for each size, so that
// the rescan and the searches find its index instead of scanning once more.
void register_all() {
    for (const std::int64_t n : {1000, 10000}) {
        // A single iteration, since each one builds a new database and scans all n files.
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
        // The last name is the fallback of this chain. A new search function needs its own
        // comparison, or it would be registered as BM_SearchMiss.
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

// ---------------------------------------------------------------------------------------------
// First scan of a large mixed folder, next to the raw full-text insert of the same text.
//
// The corpus: TEROA_FIRST_SCAN_FILES files (2,000 unless set) of txt, html, rtf, docx, pptx,
// xlsx, hwpx and pdf, Korean and English, about 120 KB of text each on average. Each run makes
// a fresh database, scans the folder while a second thread keeps asking the index progress
// (another command on the shared connection), and then inserts the same extracted texts into the
// full-text table of another fresh database in one transaction: the anchor. "loaded" runs keep
// every core busy with spinning child processes meanwhile. TEROA_SCAN_SQL, when set, is run on
// both connections first (to try database settings).

std::size_t first_scan_file_count() {
    // Read again at each call. The callers must agree on the number, because it is the key under
    // which mixed_corpus keeps its files.
    const char* text = std::getenv("TEROA_FIRST_SCAN_FILES");
    return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 2000;
}

// Bytes of text for one document: mostly small, some large, below the extractor's 1 MiB limit.
std::size_t document_text_bytes(Random& random) {
    // Six in ten texts have 5,000 to 59,999 bytes, three 60,000 to 299,999 and one 300,000 to
    // 699,999. The mean is about 0.6 * 32,500 + 0.3 * 180,000 + 0.1 * 500,000 = 123,500.
    const std::size_t band = random.below(10);
    if (band < 6) return 5'000 + random.below(55'000);
    if (band < 9) return 60'000 + random.below(240'000);
    return 300'000 + random.below(400'000);
}

// Adds lines of 12 to 51 words until the target is reached, so the result runs past it by less
// than one line. A target of 0 gives no lines.
std::vector<std::string> document_lines(Random& random, bool korean, std::size_t bytes) {
    std::vector<std::string> lines;
    std::size_t total = 0;
    while (total < bytes) {
        std::string line;
        const std::size_t words = 12 + random.below(40);
        for (std::size_t w = 0; w < words; ++w) {
            if (!line.empty()) line += ' ';
            if (korean && random.below(3) != 0) {
                line +=
                    random.below(60) == 0 ? "계약서를" : korean_words[random.below(std::size(korean_words))];
            } else {
                line += english_words[random.below(std::size(english_words))];
            }
        }
        // The extra byte is the newline that joined() writes. The size has to be read before the
        // move on the next line empties the string.
        total += line.size() + 1;
        lines.push_back(std::move(line));
    }
    return lines;
}

// Wraps each line in a paragraph, with a title and a style block around them that are not part of
// the generated lines.
std::string html_of(const std::vector<std::string>& lines) {
    std::string out = "<html><head><title>notes</title><style>p{margin:0}</style></head><body>\n";
    for (const std::string& line : lines)
        out += "<p>" + line + "</p>\n";
    return out + "</body></html>\n";
}

// RTF text is ASCII with escapes; the Korean part is one fixed escaped word per paragraph.
std::string rtf_of(const std::vector<std::string>& lines) {
    std::string out = "{\\rtf1\\ansi\\ansicpg949{\\fonttbl{\\f0 Arial;}}\n";
    for (const std::string& line : lines)
        out += "\\pard\\f0\\fs24 " + line + " \\u44228?\\u50557? \\par\n";
    return out + "}";
}

std::string pptx_of(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::string>> slides;
    for (std::size_t start = 0; start < lines.size(); start += 20) {
        std::string xml = "<p:sld><p:cSld><p:spTree><p:sp><p:txBody>";
        for (std::size_t i = start; i < std::min(lines.size(), start + 20); ++i)
            xml += "<a:p><a:r><a:t>" + lines[i] + "</a:t></a:r></a:p>";
        xml += "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
        // Slide files are numbered from 1, so the name takes the count of slides so far plus one.
        slides.emplace_back("ppt/slides/slide" + std::to_string(slides.size() + 1) + ".xml", std::move(xml));
    }
    return teroa::testing::pptx_with_slides(slides);
}

std::string xlsx_of(const std::vector<std::string>& lines) {
    std::string shared = "<sst>";
    std::string sheet = "<worksheet><sheetData>";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        shared += "<si><t>" + lines[i] + "</t></si>";
        const std::string row = std::to_string(i + 1);
        sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"s\"><v>" + std::to_string(i) +
                 "</v></c><c r=\"B" + row + "\"><v>" + std::to_string(i * 37) + "</v></c></row>";
    }
    return teroa::testing::xlsx_with(shared + "</sst>",
                                     {{"xl/worksheets/sheet1.xml", sheet + "</sheetData></worksheet>"}});
}

// Pages of 50 lines of Helvetica text (English only: the font is Latin).
std::string long_pdf_of(const std::vector<std::string>& lines) {
    // Collects text commands and closes a page after every fiftieth line and after the last one:
    // 120 lines give pages of 50, 50 and 20.
    std::vector<std::string> pages;
    std::string page;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines are 15 points apart, from 780 for the first down to 780 - 49 * 15 = 45 for the
        // fiftieth, which keeps all fifty on the page. Parentheses would end the PDF string early;
        // the word lists have none.
        page += "BT /F1 9 Tf 30 " + std::to_string(780 - static_cast<int>(i % 50) * 15) + " Td (" + lines[i] +
                ") Tj ET\n";
        if (i % 50 == 49 || i + 1 == lines.size()) pages.push_back(std::exchange(page, {}));
    }
    return teroa::testing::make_pdf(pages, {.flate = true});
}

// A document of one of the mixed corpus's kinds (its file extension) holding `lines`.
std::string mixed_document(const std::string& kind, const std::vector<std::string>& lines) {
    // The kind is also the file's extension, which lets change_every_tenth_file rebuild a file in
    // its own format. Anything not listed here becomes a PDF.
    if (kind == "txt") return joined(lines);
    if (kind == "html") return html_of(lines);
    if (kind == "rtf") return rtf_of(lines);
    if (kind == "docx") return teroa::testing::docx_paragraphs(lines);
    if (kind == "pptx") return pptx_of(lines);
    if (kind == "xlsx") return xlsx_of(lines);
    if (kind == "hwpx") return hwpx_of(lines);
    return long_pdf_of(lines);
}

// Where a mixed corpus lies and how large it is. The byte count is the sum of the file contents,
// not of the disk blocks they take.
struct MixedCorpus {
    fs::path root;
    std::size_t files = 0;
    std::uintmax_t bytes_on_disk = 0;
};

// Writes the corpus of n files once and hands out the kept record after that, so
// first_scan_with_probe can ask again for the file count at no cost.
MixedCorpus mixed_corpus(std::size_t n) {
    static std::map<std::size_t, MixedCorpus> made;
    if (auto found = made.find(n); found != made.end()) return found->second;
    MixedCorpus corpus{bench_root() / ("mixed-" + std::to_string(n)), n, 0};
    // The offset keeps this sequence apart from that of corpus(n) for the same n.
    Random random(n + 17);
    // txt and docx stand twice among the ten entries, so each makes up about a fifth of the files
    // and the other six kinds a tenth each.
    static const char* const kinds[] = {"txt",  "txt",  "html", "rtf",  "docx",
                                        "docx", "pptx", "xlsx", "hwpx", "pdf"};
    for (std::size_t i = 0; i < n; ++i) {
        const fs::path dir = corpus.root / "clients" / clients[random.below(std::size(clients))] /
                             std::to_string(2020 + random.below(6));
        fs::create_directories(dir);
        const std::string kind = kinds[random.below(std::size(kinds))];
        // PDF and RTF files are kept to English here, and so they also get the "doc-" name.
        // change_every_tenth_file relies on that prefix to choose the language of the new text.
        const bool korean = kind != "pdf" && kind != "rtf" && random.below(2) == 0;
        const std::string bytes =
            mixed_document(kind, document_lines(random, korean, document_text_bytes(random)));
        const fs::path file = dir / ((korean ? "문서-" : "doc-") + std::to_string(i) + "." + kind);
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        corpus.bytes_on_disk += bytes.size();
    }
    made.emplace(n, corpus);
    return corpus;
}

// The three texts that raw_fts_insert writes for one file, held in memory so that the anchor's
// time has no reading or extracting in it.
struct CorpusText {
    std::string name;
    std::string path;
    std::string content;
};

// Every file's text as the scan stores it, extracted on all cores (not timed).
std::vector<CorpusText> corpus_texts(const fs::path& root) {
    std::vector<fs::path> files;
    if (!teroa::files::walk_managed_folder(root, files).ok()) std::abort();
    // The result has its full size before the threads start. Each thread then writes only to the
    // slots whose numbers it drew, so no lock is needed and the order stays that of the walk.
    std::vector<CorpusText> texts(files.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0 when the number is not known; at least one thread has to
    // run, or the texts would stay empty.
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
        threads.emplace_back([&] {
            // next++ gives every index to exactly one thread, so a thread that met a long file
            // simply draws fewer. Each one stops at its first number past the end.
            for (std::size_t i = next++; i < files.size(); i = next++) {
                texts[i] = {teroa::files::file_name_text(files[i]), teroa::files::path_text(files[i]),
                            teroa::files::full_text_content(teroa::text::extract_file_text(files[i]))};
            }
        });
    }
    // The threads use variables of this function by reference, so they must end before it returns.
    for (std::thread& thread : threads)
        thread.join();
    return texts;
}

// Runs before anything is timed. A statement that fails ends the process, since the figures would
// otherwise be taken for those of settings that never applied. An empty variable counts as unset.
void run_trial_sql(teroa::sqlite::Connection& db) {
    if (const char* sql = std::getenv("TEROA_SCAN_SQL"); sql != nullptr && *sql != '\0') {
        const teroa::Status done = db.execute_batch(sql);
        if (!done.ok()) {
            std::fprintf(stderr, "TEROA_SCAN_SQL failed: %s\n", done.error().c_str());
            std::abort();
        }
    }
}

// A database with the schema in a folder of its own, removed with the object.
struct ScratchDatabase {
    fs::path dir;
    std::unique_ptr<teroa::store::LocalDbState> state;
    // Aborts when the database cannot be opened or set up, so a finished object always has a
    // usable state.
    ScratchDatabase() {
        dir = bench_root() / ("scratch-" + std::to_string(Clock::now().time_since_epoch().count()));
        auto path = teroa::store::resolve_local_db_path(teroa::Result<fs::path>(dir));
        auto connection = teroa::store::open_local_db_connection(*path);
        if (!connection.ok() || !teroa::store::run_schema(*connection).ok()) std::abort();
        state = std::make_unique<teroa::store::LocalDbState>(std::move(connection).value(), *path,
                                                             teroa::platform::DataProtection(dir / "key"));
    }
    ~ScratchDatabase() {
        // Closes the database before its folder goes; the member itself would be destroyed only
        // after this body.
        state.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A copy would share the folder, and the first of the two to be destroyed would delete it for
    // both.
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;
};

// The anchor's time, and its bytes written over its database's size (the log copied back).
struct RawInsertFigures {
    double seconds = 0;
    double cpu_seconds = 0;
    double written_over_db = 0;
};

// Inserts all texts in one transaction into the full-text table alone: no reading of files, no
// extraction, no other tables. This is the least work that putting the same text into the index
// can take, against which the scan is measured.
RawInsertFigures raw_fts_insert(const std::vector<CorpusText>& texts) {
    ScratchDatabase index;
    // Declared after index, so the lock is released before the database it belongs to is closed.
    // It is held to the end, which is why the size below is asked on db directly and not through
    // single_integer.
    auto lock = index.state->lock();
    teroa::sqlite::Connection& db = **lock;
    run_trial_sql(db);
    // All starting values are read after the trial settings ran, so that those do not count in the
    // figures.
    const WrittenBytes before = written_bytes();
    const double cpu_before = process_cpu_seconds();
    const auto start = Clock::now();
    if (!db.execute("BEGIN").ok()) std::abort();
    auto insert = db.prepare(
        "INSERT INTO local_file_fts (local_file_id, file_name, content, local_path) VALUES (?1, ?2, ?3, ?4)");
    if (!insert.ok()) std::abort();
    for (const CorpusText& text : texts) {
        // The one prepared statement serves all rows; without the reset it could not be bound for
        // the next one. The random id stands in for the file id and is made inside the timed part.
        if (!insert->bind_all(teroa::new_uuid_v4(), text.name, text.content, text.path).ok() ||
            !insert->run().ok() || !insert->reset().ok())
            std::abort();
    }
    if (!db.execute("COMMIT").ok()) std::abort();
    RawInsertFigures figures;
    // The clock is read after COMMIT but before the checkpoint, while the bytes written are read
    // after the checkpoint. Time and bytes therefore cover different spans.
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.cpu_seconds = process_cpu_seconds() - cpu_before;
    (void)db.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    const double written = written_bytes().storage - before.storage;
    auto size = db.prepare("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
    if (!size.ok() || !*size->step()) std::abort();
    // A value of 2 means that twice the database's final size went to storage, for instance once
    // into the log and once from there into the file.
    figures.written_over_db = written / static_cast<double>(*size->integer(0));
    return figures;
}

// Takes its values by copy, because it sorts them, and gives 0 for none. For 200 values 0.95 reads
// index 190; a fraction of 1.0 would point one past the end and is held to the last index, which
// is the maximum.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(static_cast<double>(values.size()) * fraction))];
}

// One call of another command during the scan, with what its thread did meanwhile: a long
// call that waited in SQLite's busy handler, for the connection's lock, on the disk or for a
// processor shows it here.
struct ProbeCall {
    const char* command = "";
    double at_s = 0;  // since the scan began
    // End to end, the lock wait included.
    double ms = 0;
    double lock_ms = 0;          // waiting for the shared connection's lock (where it is timed apart)
    double cpu_ms = 0;           // processor time of the probe's thread: the rest waited
    std::uint64_t busy_waits = 0;  // the process's busy-handler waits meanwhile (any connection)
    long preempted = 0;          // involuntary context switches of the probe's thread
    long blocked = 0;            // voluntary ones: sleeping on a lock or the disk
    // Page faults that had to be read from the disk.
    long major_faults = 0;
};

// Running totals of one thread since it started. A single reading says little; the probe takes one
// before and one after each call and keeps the differences.
struct ThreadCounts {
    long preempted = 0;
    long blocked = 0;
    long major_faults = 0;
    double cpu_ms = 0;
};
// Reads the counts of the thread that calls it, so it has to be called on the probe's own thread,
// not from the scan's side.
ThreadCounts thread_counts() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    timespec cpu{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    // Seconds and nanoseconds are joined into milliseconds: 1 s and 500,000,000 ns give 1,500.
    return {usage.ru_nivcsw, usage.ru_nvcsw, usage.ru_majflt,
            static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6};
}

// Filled from two threads in first_scan_with_probe: the probe writes its call lists and the two
// peaks, the scanning thread everything else.
struct FirstScanFigures {
    double seconds = 0;
    double cpu_seconds = 0;  // the probe's share included, a few milliseconds a second
    // The difference between two readings of the process's counters, so the probe's own writing
    // would be in it too.
    WrittenBytes written;
    double db_bytes = 0;
    std::vector<ProbeCall> progress;  // the index progress command, end to end
    std::vector<ProbeCall> trivial;   // a one-statement command
    double wal_peak_bytes = 0;        // the write-ahead log's largest size seen by the probe
    double fts_segments = 0;          // the full-text index's segments when the scan is done
    double unmapped_before = 0;       // resident memory outside file mappings, before the scan
    double unmapped_peak = 0;         // and its largest value seen by the probe during it
};

std::vector<double> probe_millis(const std::vector<ProbeCall>& calls) {
    std::vector<double> ms;
    for (const ProbeCall& call : calls)
        ms.push_back(call.ms);
    return ms;
}

// The slowest calls, for finding what a long one waited for.
void print_slowest(const char* what, std::vector<ProbeCall> calls) {
    // Sorts its own copy, longest first, and prints at most five. The caller's list keeps the
    // order in time.
    std::sort(calls.begin(), calls.end(), [](const ProbeCall& a, const ProbeCall& b) { return a.ms > b.ms; });
    for (std::size_t i = 0; i < std::min<std::size_t>(calls.size(), 5); ++i) {
        const ProbeCall& c = calls[i];
        std::printf(
            "  %s, slow %s call at %.1f s: %.1f ms (lock %.1f ms, processor %.1f ms), busy waits %llu, "
            "preempted %ld, blocked %ld, major faults %ld\n",
            what, c.command, c.at_s, c.ms, c.lock_ms, c.cpu_ms, static_cast<unsigned long long>(c.busy_waits),
            c.preempted, c.blocked, c.major_faults);
    }
}

// The full-text segments of a table; tombstone pages are keyed by a segment's id plus 2^16.
double fts_segment_count(teroa::store::LocalDbState& state, const std::string& table) {
    // Segment pages have the segment number in the bits above the lowest 37 of their id, so the
    // shift maps all pages of a segment to one value: ids from 3 << 37 up to just below 4 << 37
    // give 3. The index's own small records shift to 0 and fall outside the range. A failed query
    // gives -1.
    auto lock = state.lock();
    auto query = (*lock)->prepare("SELECT count(DISTINCT id >> 37) FROM " + table +
                                  "_data WHERE id >> 37 BETWEEN 1 AND 65535");
    if (!query.ok() || !*query->step()) return -1;
    return static_cast<double>(*query->integer(0));
}

double database_bytes(teroa::store::LocalDbState& state) {
    {
        // The lock is held for the checkpoint only and released with this block, because
        // single_integer takes it again.
        auto lock = state.lock();
        (void)(*lock)->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return static_cast<double>(
        single_integer(state, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size"));
}

// How often the other command asks (TEROA_PROBE_MS, 50 unless set): a page polling the progress.
int probe_interval_ms() {
    const char* text = std::getenv("TEROA_PROBE_MS");
    return text != nullptr ? std::atoi(text) : 50;
}

// Times the first scan of root while a second thread plays another command on the same shared
// state. Settings and registration come first, then the starting values, the probe and the scan;
// the probe is joined before its figures are used.
FirstScanFigures first_scan_with_probe(const fs::path& root) {
    ScratchDatabase index;
    std::string folder_id;
    {
        // Released with the block: the probe and the scan both need the lock afterwards.
        auto lock = index.state->lock();
        run_trial_sql(**lock);
        folder_id = teroa::files::register_managed_folder(**lock, root, 1)->local_folder_id;
    }
    FirstScanFigures figures;
    figures.unmapped_before = resident_unmapped_bytes();
    std::atomic<bool> scanning{true};
    // Taken before the probe starts, so the scan's duration and the times at which probe calls
    // began count from the same moment.
    const auto scan_start = Clock::now();
    std::thread probe([&] {
        // Each round makes two calls and sleeps after each, so half the interval per sleep repeats
        // each command about once an interval. For 50 ms that is 25 ms twice, plus the time of the
        // calls.
        const auto pause = std::chrono::milliseconds(probe_interval_ms()) / 2;
        // Runs one command between two sets of readings. The command returns how long it waited
        // for the lock, or 0 when that wait cannot be told from its work.
        const auto call = [&](const char* command, auto&& run) {
            ProbeCall made;
            made.command = command;
            // Counters are read outside the two clock readings, so the cost of reading them is not
            // part of the call's time.
            const ThreadCounts before = thread_counts();
            const std::uint64_t waits = teroa::sqlite::lock_waits();
            const auto start = Clock::now();
            made.at_s = std::chrono::duration<double>(start - scan_start).count();
            made.lock_ms = run();
            made.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const ThreadCounts after = thread_counts();
            made.busy_waits = teroa::sqlite::lock_waits() - waits;
            made.preempted = after.preempted - before.preempted;
            made.blocked = after.blocked - before.blocked;
            made.major_faults = after.major_faults - before.major_faults;
            made.cpu_ms = after.cpu_ms - before.cpu_ms;
            return made;
        };
        // The flag is looked at once a round, so a round already begun runs to its end after the
        // scan has finished.
        while (scanning.load()) {
            figures.progress.push_back(call("index progress", [&] {
                // The call takes the state and does its own locking, so the lock wait is inside ms
                // and lock_ms stays 0.
                if (!teroa::files::get_index_progress(*index.state, {folder_id}).ok()) std::abort();
                return 0.0;
            }));
            std::this_thread::sleep_for(pause);
            // The smallest command: the connection's lock and one statement.
            figures.trivial.push_back(call("SELECT 1", [&] {
                // The lock is timed apart here: a high lock_ms says the scan held the connection,
                // a low one with a high ms says the statement itself was slow.
                const auto start = Clock::now();
                auto lock = index.state->lock();
                const double lock_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                auto query = (*lock)->prepare("SELECT 1");
                if (!query.ok() || !*query->step()) std::abort();
                return lock_ms;
            }));
            std::error_code ec;
            // The log may not exist at this moment. The error code then makes the round skip it
            // instead of throwing on the probe's thread.
            const auto wal = fs::file_size(index.state->db_path().string() + "-wal", ec);
            if (!ec) figures.wal_peak_bytes = std::max(figures.wal_peak_bytes, static_cast<double>(wal));
            figures.unmapped_peak = std::max(figures.unmapped_peak, resident_unmapped_bytes());
            std::this_thread::sleep_for(pause);
        }
    });
    const WrittenBytes before = written_bytes();
    const double cpu_before = process_cpu_seconds();
    auto scanned = teroa::files::scan_managed_folder(*index.state, {folder_id});
    // Read straight after the scan and before the join, so that the probe's last round and its
    // sleeps do not lengthen the scan's time.
    figures.seconds = std::chrono::duration<double>(Clock::now() - scan_start).count();
    figures.cpu_seconds = process_cpu_seconds() - cpu_before;
    scanning = false;
    // From here on the probe's lists and peaks in figures may be read; before the join the other
    // thread could still be writing them.
    probe.join();
    // In a fresh database every file of the corpus is new, so any other count means that files
    // were missed, and a rate from n files would be wrong.
    if (!scanned.ok() ||
        scanned->changed_count != static_cast<std::int64_t>(mixed_corpus(first_scan_file_count()).files)) {
        std::fprintf(stderr, "first scan failed: %s\n",
                     scanned.ok() ? "wrong count" : scanned.error().c_str());
        std::abort();
    }
    // What is still in the write-ahead log is the scan's too.
    figures.db_bytes = database_bytes(*index.state);
    const WrittenBytes after = written_bytes();
    // Both readings are differences, and the second was taken after the checkpoint inside
    // database_bytes.
    figures.written = {after.storage - before.storage, after.calls - before.calls};
    figures.fts_segments = fts_segment_count(*index.state, "local_file_fts");
    return figures;
}

// The mixed scans' files/s by whether every core was busy, for the recollindex comparison.
std::map<bool, double>& mixed_scan_rates() {
    // Filled by BM_FirstScanMixed and read by compare_with_recoll. A kind of run that a filter
    // left out has no entry and is not compared.
    static std::map<bool, double> rates;
    return rates;
}

// Runs the probed scan, then the anchor on the same texts under the same load, and reports both
// side by side. Only the scan's seconds are the benchmark's time.
void BM_FirstScanMixed(benchmark::State& state, bool loaded) {
    const std::size_t n = first_scan_file_count();
    const MixedCorpus corpus = mixed_corpus(n);
    // The anchor's texts are read after the first scan, so that its memory figures are the scan's.
    static std::vector<CorpusText> texts;
    for (auto _ : state) {
        // Before the busy loops start: the load the other users of the machine make.
        state.counters["load_avg"] = load_average();
        // Lives to the end of the iteration, so the anchor is slowed by the same busy cores as the
        // scan and their ratio stays comparable.
        const BusyCores busy(loaded);
        const FirstScanFigures scan = first_scan_with_probe(corpus.root);
        // The texts stay in memory for the later run, which therefore skips the extraction.
        if (texts.empty()) texts = corpus_texts(corpus.root);
        double text_bytes = 0;
        for (const CorpusText& text : texts)
            text_bytes += static_cast<double>(text.content.size());
        const RawInsertFigures anchor = raw_fts_insert(texts);
        const double anchor_seconds = anchor.seconds;
        state.SetIterationTime(scan.seconds);
        state.counters["files"] = static_cast<double>(n);
        state.counters["corpus_MB"] = static_cast<double>(corpus.bytes_on_disk) / 1e6;
        state.counters["text_MB"] = text_bytes / 1e6;
        const double scan_files_per_s = static_cast<double>(n) / scan.seconds;
        state.counters["scan_files_per_s"] = scan_files_per_s;
        mixed_scan_rates()[loaded] = scan_files_per_s;
        state.counters["anchor_files_per_s"] = static_cast<double>(n) / anchor_seconds;
        // The two files/s rates divided, which leaves the times the other way round: with 10 s for
        // the anchor and 20 s for the scan it is 0.5, half the raw insert's speed.
        state.counters["scan_over_anchor"] = anchor_seconds / scan.seconds;
        state.counters["scan_cpu_s"] = scan.cpu_seconds;
        state.counters["anchor_cpu_s"] = anchor.cpu_seconds;
        state.counters["db_MB"] = scan.db_bytes / 1e6;
        state.counters["written_MB"] = scan.written.storage / 1e6;
        state.counters["written_over_db"] = scan.written.storage / scan.db_bytes;
        state.counters["wchar_over_db"] = scan.written.calls / scan.db_bytes;
        state.counters["anchor_written_over_db"] = anchor.written_over_db;
        const std::vector<double> progress_ms = probe_millis(scan.progress);
        const std::vector<double> trivial_ms = probe_millis(scan.trivial);
        state.counters["other_cmd_p50_ms"] = percentile(progress_ms, 0.50);
        state.counters["other_cmd_p95_ms"] = percentile(progress_ms, 0.95);
        state.counters["other_cmd_p99_ms"] = percentile(progress_ms, 0.99);
        // A fraction of 1.0 gives the slowest call.
        state.counters["other_cmd_max_ms"] = percentile(progress_ms, 1.0);
        state.counters["trivial_cmd_p95_ms"] = percentile(trivial_ms, 0.95);
        state.counters["trivial_cmd_p99_ms"] = percentile(trivial_ms, 0.99);
        state.counters["trivial_cmd_max_ms"] = percentile(trivial_ms, 1.0);
        state.counters["unmapped_before_MB"] = scan.unmapped_before / 1e6;
        state.counters["unmapped_scan_peak_MB"] = scan.unmapped_peak / 1e6;
        // How far memory outside file mappings rose above its level before the scan, as far as the
        // probe's samples saw it.
        state.counters["unmapped_scan_added_MB"] = (scan.unmapped_peak - scan.unmapped_before) / 1e6;
        print_slowest(loaded ? "first scan, loaded" : "first scan, quiet", scan.progress);
        print_slowest(loaded ? "first scan, loaded" : "first scan, quiet", scan.trivial);
        state.counters["wal_peak_MB"] = scan.wal_peak_bytes / 1e6;
        state.counters["fts_segments"] = scan.fts_segments;
    }
}

void register_first_scan() {
    // The quiet run comes first. The lambda takes loaded by value because it is called long after
    // this loop has ended.
    for (const bool loaded : {false, true}) {
        benchmark::RegisterBenchmark(loaded ? "BM_FirstScanMixed/loaded" : "BM_FirstScanMixed/quiet",
                                     [loaded](benchmark::State& state) { BM_FirstScanMixed(state, loaded); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
}

// ---- Rescan after a tenth of the files changed ----------------------------------------------
// A copy of the mixed corpus (TEROA_FIRST_SCAN_FILES files) is scanned, every tenth file in walk
// order is written again with new text of its kind, and the folder is scanned again: the
// rescan's time per changed file against the first scan's per file (its anchor, in the same run
// and under the same load), the database's growth, and the full-text segments each scan left.

void change_every_tenth_file(const fs::path& root, std::size_t& changed) {
    // The file list comes from the same walk that corpus_texts uses. The caller's counter is added
    // to, not set, so it has to start at 0.
    std::vector<fs::path> files;
    if (!teroa::files::walk_managed_folder(root, files).ok()) std::abort();
    Random random(files.size() + 99);
    // Starts at the first file: 2,000 files give 200 changed ones (0, 10, up to 1,990), and 2,005
    // give 201.
    for (std::size_t i = 0; i < files.size(); i += 10) {
        // substr(1) drops the dot, which turns .docx into the kind docx that mixed_document
        // expects.
        const std::string kind = files[i].extension().string().substr(1);
        const bool korean = files[i].filename().string().starts_with("문서-");
        const std::string bytes =
            mixed_document(kind, document_lines(random, korean, document_text_bytes(random)));
        // The path stays the same and the old content is cut off, so the next scan meets a changed
        // file rather than a new one.
        std::ofstream(files[i], std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ++changed;
    }
}

// Times one scan and checks that it handled exactly the expected number of files: all of them the
// first time, only the rewritten ones on the rescan. A wrong count would spoil the time per file.
double timed_scan_seconds(teroa::store::LocalDbState& state, const std::string& folder_id,
                          std::int64_t expected_changes) {
    const auto start = Clock::now();
    auto scanned = teroa::files::scan_managed_folder(state, {folder_id});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!scanned.ok() || scanned->changed_count != expected_changes) {
        std::fprintf(stderr, "scan failed: %s\n", scanned.ok() ? "wrong count" : scanned.error().c_str());
        std::abort();
    }
    return seconds;
}

// Scans a private copy, changes a tenth of it and times the second scan. Sizes and segment counts
// are taken between the two scans, so the growth can be told apart from what the first scan left.
void BM_RescanMixed(benchmark::State& state, bool loaded) {
    const std::size_t n = first_scan_file_count();
    const MixedCorpus corpus = mixed_corpus(n);
    for (auto _ : state) {
        state.counters["load_avg"] = load_average();
        const fs::path copy = bench_root() / (std::string("rescan-") + (loaded ? "loaded" : "quiet"));
        fs::remove_all(copy);
        // A copy, because mixed_corpus hands the same folder to the first-scan benchmark and to
        // recollindex, which must see the original texts.
        fs::copy(corpus.root, copy, fs::copy_options::recursive);
        ScratchDatabase index;
        std::string folder_id;
        {
            auto lock = index.state->lock();
            folder_id = teroa::files::register_managed_folder(**lock, copy, 1)->local_folder_id;
        }
        double first_seconds = 0;
        {
            const BusyCores busy(loaded);
            first_seconds = timed_scan_seconds(*index.state, folder_id, static_cast<std::int64_t>(n));
        }
        // Also empties the write-ahead log, so that nothing the first scan wrote is copied back
        // later and counted for the rescan.
        const double first_db = database_bytes(*index.state);
        const double first_segments = fts_segment_count(*index.state, "local_file_fts");
        const double first_gram_segments = fts_segment_count(*index.state, "local_file_search_grams");
        std::size_t changed = 0;
        change_every_tenth_file(copy, changed);
        // Read after the files were rewritten, so their new contents are not counted among the
        // bytes the rescan wrote.
        const WrittenBytes before = written_bytes();
        double rescan_seconds = 0;
        {
            const BusyCores busy(loaded);
            rescan_seconds = timed_scan_seconds(*index.state, folder_id, static_cast<std::int64_t>(changed));
        }
        // Its checkpoint comes before written_bytes() is read below, so copying the log back is
        // part of the rescan's written bytes.
        const double rescan_db = database_bytes(*index.state);
        state.SetIterationTime(rescan_seconds);
        state.counters["files"] = static_cast<double>(n);
        state.counters["changed"] = static_cast<double>(changed);
        state.counters["first_ms_per_file"] = first_seconds * 1000 / static_cast<double>(n);
        state.counters["rescan_ms_per_changed"] = rescan_seconds * 1000 / static_cast<double>(changed);
        // With 20 s for 2,000 files at first (10 ms each) and 3 s for 200 changed ones (15 ms
        // each) this is 1.5. The rescan's share also carries the checking of all the unchanged
        // files.
        state.counters["rescan_over_first_per_file"] =
            (rescan_seconds / static_cast<double>(changed)) / (first_seconds / static_cast<double>(n));
        state.counters["db_first_MB"] = first_db / 1e6;
        // A database that grows from 500 MB to 515 MB gives 3.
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

void register_rescan() {
    // As with the first scan, the quiet run is registered before the loaded one, and each uses its
    // own copy folder.
    for (const bool loaded : {false, true}) {
        benchmark::RegisterBenchmark(loaded ? "BM_RescanMixed/loaded" : "BM_RescanMixed/quiet",
                                     [loaded](benchmark::State& state) { BM_RescanMixed(state, loaded); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
}

// ---------------------------------------------------------------------------------------------

// ---- Search on a large index ----------------------------------------------------------------
// Searches at limit 50 on 10,000 rows (unless TEROA_SEARCH_FILES says) with texts of document sizes (about 110 KB on average),
// next to the plain statements of each way on the same database. The rows are written straight
// into the index tables, side index included, by the same call that the file index uses; the
// database is built once and kept beside the benchmark binary (search-cache/).

// TEROA_SEARCH_FILES rows instead (a smaller index builds in minutes on a busy machine).
const std::size_t large_index_files = [] {
    const char* text = std::getenv("TEROA_SEARCH_FILES");
    return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : std::size_t{10000};
}();
constexpr const char* rare_korean_word = "잔디";  // in about one text of three hundred

// Filler words from a large vocabulary with a skewed (Zipf-like) choice, so that trigrams and
// character pairs spread as in real text; the searched words are placed on their own, each in a
// share of the documents, a few times in each.
struct Vocabulary {
    // Twenty thousand made-up words for each language.
    std::vector<std::string> english;
    std::vector<std::string> korean;
};

// Built at the first use from a fixed seed, so the same words, and with them the same documents,
// come out in every run.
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
            // Unicode has 11,172 precomposed Hangul syllables in a row from U+AC00, so every draw
            // is a valid one. A syllable may be drawn more than once.
            const char32_t c = 0xAC00 + static_cast<char32_t>(random.below(11172));
            if (kept.find(c) == std::u32string::npos) syllables.push_back(c);
        }
        for (int i = 0; i < 20000; ++i) {
            std::string word;
            const std::size_t count = 2 + random.below(3);
            for (std::size_t k = 0; k < count; ++k) {
                // The outer draw sets the limit for the inner one, so syllables near the front are
                // far more common than later ones. The + 1 keeps the limit above zero: an outer
                // draw of 0 still leaves index 0 to pick.
                const char32_t c = syllables[random.below(random.below(syllables.size()) + 1)];
                // Writes the syllable as UTF-8 by hand. All of them lie in the three-byte range:
                // U+AC00 becomes EA B0 80.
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

// The second pick is divided by four, so with 20,000 words the index never passes 4,999. The
// result refers into the list given, which has to outlive it; the callers pass the static
// vocabulary.
const std::string& skewed(Random& random, const std::vector<std::string>& words) {
    // The smaller of two uniform picks: low indexes come far more often.
    return words[std::min(random.below(words.size()), random.below(words.size()) / 4)];
}

// First decides which searched words this document holds, then writes filler up to the target size
// with those words strewn in. The result is a little longer than the target, by the last word and
// the closing lines.
std::string document_text(Random& random, bool korean, std::size_t target_bytes) {
    struct Placed {
        const char* word;
        std::size_t in_one_of;
    };
    static const Placed placed[] = {{english_query, 2}, {"project", 3}, {"프로젝트", 2},        {"회의록", 5},
                                    {"고객", 2},        {"팀", 2},      {rare_korean_word, 300}};
    // Drawn once per document and independent of its language, so an English text can hold a
    // Korean searched word. With 10,000 documents about 5,000 get english_query and about 33 the
    // rare Korean word.
    std::vector<const char*> words_here;
    for (const Placed& p : placed)
        if (random.below(p.in_one_of) == 0) words_here.push_back(p.word);
    const Vocabulary& v = vocabulary();
    std::string out;
    std::size_t line_words = 0;
    while (out.size() < target_bytes) {
        if (!out.empty()) out += line_words % 12 == 11 ? "\n" : " ";
        ++line_words;
        // About one word position in 2,000 takes a searched word. A text of a few thousand bytes
        // has too few positions to count on that, hence the lines added at the end.
        if (!words_here.empty() && random.below(2000) == 0) {
            out += words_here[random.below(words_here.size())];
            continue;
        }
        out += skewed(random, korean && random.below(3) != 0 ? v.korean : v.english);
    }
    // Every placed word at least once.
    for (const char* word : words_here)
        out += std::string("\n") + word;
    return out;
}

// Half the texts have 5,000 to 59,999 bytes, four in ten 80,000 to 249,999 and one in ten 250,000
// to 699,999.
std::size_t document_bytes(Random& random) {
    const std::size_t kind = random.below(10);
    if (kind < 5) return 5'000 + random.below(55'000);
    if (kind < 9) return 80'000 + random.below(170'000);
    return 250'000 + random.below(450'000);
}

// TEROA_SEARCH_INDEX_BY=scan: the index is built by a first scan of the same texts written as
// files (the scan's transactions, merge settings and all), instead of by straight inserts.
bool index_built_by_scan() {
    // Any other value, or none, means straight inserts.
    const char* by = std::getenv("TEROA_SEARCH_INDEX_BY");
    return by != nullptr && std::string_view(by) == "scan";
}

// The cache lies beside the binary, or in the working folder when the link cannot be read. Size,
// version and way of building are all in the name, as in search-10000-v2-scan.sqlite3. large_index
// takes any file of that name as finished, so a change to the generated rows needs a new version
// here.
fs::path large_index_path() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path dir = (ec ? fs::current_path() : exe.parent_path()) / "search-cache";
    fs::create_directories(dir);
    return dir / ("search-" + std::to_string(large_index_files) + "-v2" +
                  (index_built_by_scan() ? "-scan" : "") + ".sqlite3");
}

// Draws language, client, year and text in the same order and from the same seed as
// build_large_index, so both ways index the same contents. The two loops have to be changed
// together.
void build_large_index_by_scan(const fs::path& building) {
    const fs::path folder = bench_root() / "search-scan-corpus";
    Random random(20240611);
    std::printf("writing %zu files for the scan at %s ...\n", large_index_files, folder.c_str());
    std::fflush(stdout);
    for (std::size_t i = 0; i < large_index_files; ++i) {
        const bool korean = random.below(2) == 0;
        const std::string client = clients[random.below(std::size(clients))];
        const fs::path dir = folder / "clients" / client / std::to_string(2020 + random.below(6));
        fs::create_directories(dir);
        const std::string content = document_text(random, korean, document_bytes(random));
        std::ofstream(dir / ((korean ? "문서-" : "doc-") + std::to_string(i) + ".txt"), std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    auto connection = teroa::store::open_local_db_connection(building);
    if (!connection.ok() || !teroa::store::run_schema(*connection).ok()) std::abort();
    // A local object: the database is closed when this function returns, before the caller renames
    // its file.
    teroa::store::LocalDbState state(std::move(connection).value(), building,
                                     teroa::platform::DataProtection(bench_root() / "key"));
    std::string folder_id;
    {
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
    // Empties the log into the main file, since the caller renames that file alone.
    auto lock = state.lock();
    (void)(*lock)->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    std::error_code ec;
    // The texts are in the database now, and the searches read nothing else.
    fs::remove_all(folder, ec);
}

// Builds under a temporary name and renames only when all is done. A run that is broken off leaves
// no file under the final name, and the next run starts afresh.
void build_large_index(const fs::path& path) {
    const fs::path building = path.string() + ".building";
    // Removes what such a broken-off run left; a missing file is no error here.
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
    // A fixed time instead of the clock, so updated_at, and with it the order of the results, is
    // the same in every build.
    const std::int64_t base = 1'700'000'000'000;
    std::printf("building the search index of %zu files at %s ...\n", large_index_files, path.c_str());
    std::fflush(stdout);
    // Each transaction takes 250 rows: a commit per row would be slow, and one for everything
    // would hold a gigabyte or so of text in a single transaction. The inner limit cuts the last
    // batch short when the size is no multiple of 250.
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
                TEROA_CHECK(
                    db.execute("INSERT INTO local_files (id, local_folder_id, file_name, local_path, "
                               "size_bytes, checksum, sync_status, modified_at, updated_at) VALUES "
                               "(?1, 'folder', ?2, ?3, ?4, 'x', 'LOCAL_ONLY', ?5, ?5)",
                               id, name, local_path, static_cast<std::int64_t>(content.size()), updated));
                TEROA_CHECK(
                    db.execute("INSERT INTO local_file_fts (local_file_id, file_name, content, local_path) "
                               "VALUES (?1, ?2, ?3, ?4)",
                               id, name, content, local_path));
                // last_insert_rowid must be read directly after the full-text insert: the side
                // index is keyed to that row, and any insert in between would give another number.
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
    // Closed before the rename, and after the checkpoint has put everything into the one file that
    // is renamed.
    connection->close();
    fs::rename(building, path);
}

// Opens the cached database once for all searches and builds it only when it is not there. Nothing
// happens until a large-index search really runs, so a filter can leave the build out.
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

// Reads rows whose first four columns are id, name, path and time, in that order. A fifth column,
// where there is one, is left to the callback, which must read it before the next step moves the
// statement on.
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

// Declared ahead because plain_search ends in it; search_large_index also times it alone.
Items plain_name_search(teroa::sqlite::Connection& db, std::string_view q, std::int64_t limit);

// Tries the full-text phrase, then a pass over all stored contents, then names and paths, and
// returns the first answer that has rows. A miss pays for all three, while a common long word pays
// for the first only.
Items plain_search(teroa::sqlite::Connection& db, std::string_view q, std::int64_t limit) {
    {
        auto query = db.prepare(
            "SELECT f.id, f.file_name, f.local_path, f.updated_at, snippet(local_file_fts, 2, '[', ']', "
            "'...', 12) "
            "FROM local_file_fts JOIN local_files f ON f.id = local_file_fts.local_file_id "
            "WHERE local_file_fts MATCH ?1 ORDER BY rank, f.updated_at DESC LIMIT ?2");
        (void)query->bind_all(teroa::files::fts_phrase(q), limit);
        Items items = plain_rows(*query, [](const teroa::sqlite::Statement& row) {
            // A snippet of nothing but blanks is turned into no text at all.
            auto snippet = *row.optional_text(4);
            if (snippet.has_value() && teroa::unicode::is_blank(*snippet)) snippet.reset();
            return snippet;
        });
        if (!items.empty()) return items;
    }
    {
        // Reached by words too short for the trigram index, such as those of two syllables. LIKE
        // with a leading % cannot use an index, so every content is read.
        auto query = db.prepare(
            "SELECT f.id, f.file_name, f.local_path, f.updated_at, local_file_fts.content "
            "FROM local_file_fts JOIN local_files f ON f.id = local_file_fts.local_file_id "
            "WHERE local_file_fts.content LIKE ?1 ORDER BY f.updated_at DESC LIMIT ?2");
        (void)query->bind_all("%" + std::string(q) + "%", limit);
        // Lowered once, outside the callback, because the same needle serves every row.
        const std::string needle = teroa::unicode::to_lower(q);
        Items items = plain_rows(*query, [&needle](const teroa::sqlite::Statement& row) {
            const auto content = *row.optional_text(4);
            return content.has_value() ? teroa::files::matched_line(*content, needle) : std::nullopt;
        });
        if (!items.empty()) return items;
    }
    return plain_name_search(db, q, limit);
}

Items plain_name_search(teroa::sqlite::Connection& db, std::string_view q, std::int64_t limit) {
    // A slash or backslash anywhere, or a leading ~, makes the query path-like: clients/acme also
    // looks at local_path, invoice at file names only.
    const bool path_like =
        q.find_first_of("/\\") != std::string_view::npos || (!q.empty() && q.front() == '~');
    // Both statements use the same two parameters, so one bind below fits either.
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

// Needs at least one iteration, since it indexes into the times. Three runs read index 1 for the
// median and index 2, the slowest, for the 95th percentile; fifty read 25 and 47.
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

// Writes an answer as text for comparing: id, time and matched text, one row per line. The order
// of rows counts, and a missing text is told apart from an empty one.
std::string shown(const Items& items) {
    std::string out;
    for (const auto& item : items)
        out += item.local_file_id + "|" + item.updated_at + "|" + item.matched_text.value_or("<null>") + "\n";
    return out;
}

// Times the search on the large index, then runs the plain statements on the same connection under
// the same load and checks that both give the same rows.
void search_large_index(benchmark::State& state, const char* query, const char* goal, int anchor_iterations,
                        bool loaded) {
    // The first call may build the index for minutes; that happens here, before the load is read
    // and the timing starts.
    teroa::store::LocalDbState& db = large_index();
    state.counters["load_avg"] = load_average();
    const BusyCores busy(loaded);
    double unmapped_peak = 0;
    // Held throughout, so waiting for the lock is never part of a search's time and the plain
    // statements can use the same connection.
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
    // RUSAGE_SELF leaves out child processes, so the busy loops add nothing to this count.
    const double faults_before = minor_faults();
    for (auto _ : state) {
        const auto start = Clock::now();
        // The readers belong to the same state as the connection and are lent for the call.
        auto result = teroa::files::search_file_index(connection, input, &db.readers());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // The library expects seconds.
        state.SetIterationTime(ms / 1000);
        millis.push_back(ms);
        if (!result.ok()) std::abort();
        // Only the last answer is kept. It is compared with the plain statements' answer after the
        // loop.
        ours = std::move(*result);
        // Comes after the clock was read, so this measurement is not in the search's time.
        unmapped_peak = std::max(unmapped_peak, resident_unmapped_bytes());
    }
    state.counters["minor_faults_per_search"] = (minor_faults() - faults_before) / static_cast<double>(millis.size());
    std::sort(millis.begin(), millis.end());
    const Percentiles figures{millis[millis.size() / 2],
                              millis[std::min(millis.size() - 1, millis.size() * 95 / 100)]};
    // Few runs of the anchor, because it may read every stored text. It uses a limit of 50, the
    // number of rows at which the two answers are compared.
    Items anchor;
    const Percentiles plain = timed(anchor_iterations, [&] { anchor = plain_search(connection, query, 50); });
    // The last way's statement alone: what a query that only names or paths hold is held to.
    const Percentiles names = timed(50, [&] { (void)plain_name_search(connection, query, 50); });
    state.counters["name_statement_p50_ms"] = names.p50;
    // Above 1 the search takes longer than the name statement alone, which is the fair measure for
    // queries that reach the last way.
    state.counters["over_name_statement_p50"] = figures.p50 / names.p50;
    state.counters["p50_ms"] = figures.p50;
    state.counters["p95_ms"] = figures.p95;
    state.counters["plain_p50_ms"] = plain.p50;
    state.counters["plain_p95_ms"] = plain.p95;
    state.counters["hits"] = static_cast<double>(ours.size());
    state.counters["unmapped_peak_MB"] = unmapped_peak / 1e6;
    // A speed gained by other results would show here as 0.
    state.counters["same_answer"] = shown(ours) == shown(anchor) ? 1 : 0;
    std::printf(
        "search %-16s %-6s p50 %8.2f ms  p95 %8.2f ms  (goal %s) | plain statements p50 %9.2f ms  p95 %9.2f "
        "ms | name statement p50 %6.2f ms | %zu hits, %s\n",
        query, loaded ? "loaded" : "quiet", figures.p50, figures.p95, goal, plain.p50, plain.p95, names.p50,
        ours.size(),
        shown(ours) == shown(anchor) ? "same answer" : "ANSWERS DIFFER");
    std::fflush(stdout);
}

// Registers nine queries, first all quiet and then all loaded. The goal is only printed next to
// the figures; nothing fails when it is missed, and a dash means there is none.
void register_large_index_searches() {
    struct Query {
        const char* name;
        const char* query;
        const char* goal;
        int anchor_iterations;
    };
    // Words of three characters or more can use the trigram index; those of one or two syllables
    // cannot, and the path and the miss go on to the later ways.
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
    for (const bool loaded : {false, true})
        for (const Query& q : queries)
            benchmark::RegisterBenchmark((std::string(q.name) + (loaded ? "/loaded" : "/quiet")).c_str(),
                                         [q, loaded](benchmark::State& state) {
                                             search_large_index(state, q.query, q.goal, q.anchor_iterations,
                                                                loaded);
                                         })
            // Enough runs that the 95th percentile is not the second slowest of a few: on a shared
            // machine one stall of a few milliseconds then decides it.
            ->Iterations(200)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

// Runs a program without a shell; true when it exited with 0.
bool run_program(const std::vector<std::string>& argv) {
    // The pointers refer to the strings in argv, which outlive the call. posix_spawnp takes
    // non-const pointers but does not write through them, which makes the cast below possible.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // The argument list must end in a null pointer.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both outputs are thrown away, so the other program's messages do not mix with the
    // benchmark's table.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The variant ending in p looks the name up on the PATH. A result other than 0 means that no
    // child was started, so there is nothing to wait for.
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return false;
    // A child ended by a signal counts as failed, like one with another exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds recollindex takes to index a folder from nothing, or a negative number when it failed.
double recoll_seconds(const fs::path& folder, const std::string& name) {
    // A configuration folder of its own, emptied first, so that no earlier index makes the run
    // shorter and the user's own settings stay untouched.
    const fs::path config = bench_root() / ("recoll-" + name);
    fs::remove_all(config);
    fs::create_directories(config);
    // The temporary stream is destroyed at the end of this statement, which writes the file out
    // before recollindex reads it.
    std::ofstream(config / "recoll.conf") << "topdirs = " << folder.string() << "\n";
    const auto start = Clock::now();
    // -c names the configuration folder and -z makes it start from an empty index.
    const bool ok = run_program({"recollindex", "-c", config.string(), "-z"});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove_all(config);
    // The folder is removed after the clock was read. The negative value is what
    // print_recoll_ratio shows as FAILED.
    return ok ? seconds : -1;
}

// With 2,000 files in 40 s recollindex makes 50 files/s; a first scan of 200 files/s here then
// prints a ratio of 4.00.
void print_recoll_ratio(const char* what, std::size_t n, double seconds, double here_files_per_s) {
    if (seconds < 0) {
        std::printf("recollindex, %s, %zu files: FAILED\n", what, n);
        return;
    }
    const double recoll_rate = static_cast<double>(n) / seconds;
    std::printf(
        "recollindex, %s, %zu files: %.1f files/s; first scan here %.1f files/s; ratio here/recoll %.2f "
        "(goal 4)\n",
        what, n, recoll_rate, here_files_per_s, here_files_per_s / recoll_rate);
}

// The same corpora through recollindex, when it is installed, under the same load as the scan.
void compare_with_recoll() {
    // Either call succeeding is enough, so a help call that ends with a non-zero code does not
    // alone make the program count as missing.
    if (!run_program({"recollindex", "-h"}) && !run_program({"which", "recollindex"})) {
        std::printf("recollindex not found: no comparison\n");
        return;
    }
    // Covers the sizes this run has scanned. Without any, the loop prints nothing.
    for (auto& [n, index] : indexes())
        print_recoll_ratio("text corpus", n, recoll_seconds(corpus(n), "text-" + std::to_string(n)),
                           index.first_scan_files_per_s);
    for (const auto& [loaded, rate] : mixed_scan_rates()) {
        const MixedCorpus mixed = mixed_corpus(first_scan_file_count());
        double seconds = 0;
        {
            // The busy cores are stopped again with this block, as soon as recollindex has
            // finished.
            const BusyCores busy(loaded);
            seconds = recoll_seconds(mixed.root, loaded ? "mixed-loaded" : "mixed-quiet");
        }
        print_recoll_ratio(loaded ? "mixed corpus, every core busy" : "mixed corpus, quiet", mixed.files,
                           seconds, rate);
    }
}

}  // namespace

// Registers everything, runs what the command line selects and then compares with recollindex,
// which needs the rates and corpora that the benchmarks leave behind.
int main(int argc, char** argv) {
    register_all();
    register_first_scan();
    register_rescan();
    register_large_index_searches();
    benchmark::Initialize(&argc, argv);
    // An unknown option ends the program here, before any corpus has been written.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    compare_with_recoll();
    benchmark::Shutdown();
    std::error_code ec;
    // Comes last because the comparison still reads the corpora. The search cache lies outside
    // this folder and stays for the next run.
    fs::remove_all(bench_root(), ec);
    return 0;
}
