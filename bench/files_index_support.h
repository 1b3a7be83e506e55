#pragma once

// What the managed-folder index benchmarks share: the generated corpora, the documents they are
// made of, scratch databases and a few figures read from a database.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_machine.h"
#include "store/local_db.h"
#include "store/sqlite.h"
#include "support/seeded_random.h"

namespace teroa::bench::files_index {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Random = teroa::testing::SeededRandom;

extern const char* const english_words[40];
extern const char* const korean_words[30];
extern const char* const clients[8];

// Words that the searches look for, each in a share of the documents.
inline constexpr const char* korean_query = "계약";        // two syllables: below the trigram length
inline constexpr const char* english_query = "invoice";    // three or more characters: the phrase way
inline constexpr const char* path_query = "clients/acme";  // path-like: names and paths
inline constexpr const char* miss_query = "xylophonequartz";

// A folder of this run, removed at its end.
fs::path bench_root();
// A folder beside the benchmark binary (under build/), kept between runs.
fs::path kept_root();

// ---- Corpora (files_index_corpus.cpp) ---------------------------------------------------------

// `n` small files below clients/<client>/<year>/: half plain text and Markdown, a fifth DOCX, the
// rest HWPX and PDF, in Korean and English.
fs::path corpus(std::size_t n);

struct MixedCorpus {
    fs::path root;
    std::size_t files = 0;
    std::uintmax_t bytes_on_disk = 0;
};

// TEROA_FIRST_SCAN_FILES (2,000 unless set).
std::size_t first_scan_file_count();

// `n` files of txt, html, rtf, docx, pptx, xlsx, hwpx and pdf, Korean and English, about 120 KB
// of text each on average, written once per run.
MixedCorpus mixed_corpus(std::size_t n);

// The same kinds of files, written on several threads once and kept under kept_root(): the
// corpus of the memory rows. A generation cut short is made again.
MixedCorpus kept_mixed_corpus(std::size_t n);

// Bytes of text for one document: mostly small, some large, below the extractor's 1 MiB limit.
std::size_t document_text_bytes(Random& random);
std::vector<std::string> document_lines(Random& random, bool korean, std::size_t bytes);
// A document of one of the mixed corpus's kinds (its file extension) holding `lines`.
std::string mixed_document(const std::string& kind, const std::vector<std::string>& lines);

struct CorpusText {
    std::string name;
    std::string path;
    std::string content;
};

// Every file's text as the scan stores it, extracted on all cores (not timed).
std::vector<CorpusText> corpus_texts(const fs::path& root);

// ---- Databases ---------------------------------------------------------------------------------

// A database with the schema in a folder of its own, removed with the object.
struct ScratchDatabase {
    fs::path dir;
    std::unique_ptr<teroa::store::LocalDbState> state;
    ScratchDatabase();
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;
};

// A scanned index of the small-file corpus of `n` files, kept for the rows after the first scan.
struct Index {
    std::unique_ptr<teroa::store::LocalDbState> state;
    std::string folder_id;
    double first_scan_files_per_s = 0;
};
std::map<std::size_t, Index>& indexes();
Index fresh_index(std::size_t n);
double scan_seconds(Index& index);
Index& scanned_index(std::size_t n);

// TEROA_SCAN_SQL, when set, run on a connection first (to try database settings).
void run_trial_sql(teroa::sqlite::Connection& db);

std::int64_t single_integer(teroa::store::LocalDbState& state, const char* sql);
// The database's size once the log is copied back.
double database_bytes(teroa::store::LocalDbState& state);
// The full-text segments of a table.
double fts_segment_count(teroa::store::LocalDbState& state, const std::string& table);

double percentile(std::vector<double> values, double fraction);

// The mixed scans' files/s by whether every core was busy, for the comparison at the end.
std::map<bool, double>& mixed_scan_rates();

// ---- Another command during a first scan (files_index_commands_bench.cpp) ---------------------

// One call of another command during the scan, with what its thread did meanwhile: a long
// call that waited in SQLite's busy handler, for the connection's lock, on the disk or for a
// processor shows it here.
struct ProbeCall {
    const char* command = "";
    double at_s = 0;  // since the scan began
    double ms = 0;
    double lock_ms = 0;            // waiting for the shared connection's lock (where it is timed apart)
    double cpu_ms = 0;             // processor time of the probe's thread: the rest waited
    double runqueue_ms = 0;        // of that rest, runnable but waiting for a processor (the
                                   // wait between reading the counts and the call counts too)
    std::uint64_t busy_waits = 0;  // the process's busy-handler waits meanwhile (any connection)
    long preempted = 0;            // involuntary context switches of the probe's thread
    long blocked = 0;              // voluntary ones: sleeping on a lock or the disk
    long major_faults = 0;
};

struct FirstScanFigures {
    double seconds = 0;
    double cpu_seconds = 0;  // the probe's share included, a few milliseconds a second
    // The writer's thread (the caller's: it walks, writes and commits): its processor time, and
    // its time runnable without a processor; the rest of the scan's time it was blocked (waiting
    // for a file to be read, for the log's copy, on the disk).
    double writer_cpu_seconds = 0;
    double writer_runqueue_seconds = 0;
    long writer_blocks = 0;  // how often it blocked
    WrittenBytes written;
    double db_bytes = 0;
    std::vector<ProbeCall> progress;  // the index progress command, end to end
    std::vector<ProbeCall> trivial;   // a one-statement command
    double wal_peak_bytes = 0;        // the write-ahead log's largest size seen by the probe
    double fts_segments = 0;          // the full-text index's segments when the scan is done
    double unmapped_before = 0;       // resident memory outside file mappings, before the scan
    double unmapped_peak = 0;         // and its largest value seen by the probe during it
};

// A fresh database scans `root` (of `files` files) while a second thread keeps asking the index
// progress and a one-statement command on the shared connection.
FirstScanFigures first_scan_with_probe(const fs::path& root, std::size_t files);
// The same into `index`, which keeps what the scan wrote.
FirstScanFigures first_scan_with_probe(ScratchDatabase& index, const fs::path& root, std::size_t files);
std::vector<double> probe_millis(const std::vector<ProbeCall>& calls);
// The slowest calls, for finding what a long one waited for.
void print_slowest(const char* what, std::vector<ProbeCall> calls);

// ---- Rows, one file each -----------------------------------------------------------------------

// Registers `name`/quiet and then `name`/loaded, each one timed run of `row` (given whether the
// busy loops run), reported in seconds.
void register_quiet_and_loaded(const std::string& name, std::function<void(benchmark::State&, bool)> row);

void register_small_corpus_rows();   // files_index_scan_bench.cpp
void register_first_scan();          // files_index_scan_bench.cpp
void register_rescan();              // files_index_scan_bench.cpp
void register_small_corpus_searches(std::int64_t n);  // files_index_search_bench.cpp
void register_large_index_searches();                 // files_index_search_bench.cpp
void register_memory_rows();         // files_index_memory_bench.cpp
void register_index_progress_rows();  // files_index_progress_bench.cpp

}  // namespace teroa::bench::files_index
