// How long the commands that read one indexed file (preview, reindex, key sentences) keep every
// other command from the shared connection, on two hostile documents: a workbook whose shared
// strings claim a gigabyte and whose cells name them millions of times, and a DOCX whose ZIP
// headers lie about the sizes of a body that inflates to 60 MB of tiny paragraphs. Both are under
// 1 MiB on disk, so they reach the extractors. The text comes from the program's extraction pool
// (this executable run as its workers, with their default limits and deadline), as in the
// program. While a command runs on a thread of its own, another caller lists the managed folders
// every 2 ms, as the pages' commands would; wait_ms (the time column) is that caller's longest
// call, call_s the command's own time, failed 1 when it answered with an error (a worker's limit
// is one; the reindex stores an empty text then), text_MB the size of the file's full-text row
// afterwards (what a reindex wrote). Run in the release build; each row is one call.
//
// Measured on 8 shared cores (load 6 to 19), while the commands held the shared connection through
// the extraction and the reindex wrote under it, and since: the workbook's preview 10.4 s, now
// 3 ms; its reindex (48.6 MB of text written) 9.1 s, now 4.7 ms; the DOCX's preview 1.4 s, now
// 0.2 ms; its reindex (13.2 MB) 1.7 s, now 15 ms. Under a load of 50 the workbook's extraction
// can pass the workers' processor-time limit (failed 1, text_MB 0).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "bench_machine.h"

#include "core/time.h"
#include "extraction/extraction_pool.h"
#include "extraction/extraction_worker.h"
#include "files/file_checksum.h"
#include "files/folder_scan.h"
#include "files/local_file_preview.h"
#include "files/managed_folder_registry.h"
#include "store/local_db.h"
#include "store/schema.h"
#include "support/zip_writer.h"
#include "text/extract_file_text.h"
#include "text/local_file_key_sentences.h"

namespace {

using namespace teroa;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t inflated_bytes = 60u << 20;

std::string repeated(const std::string& unit, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() + unit.size() <= bytes)
        text += unit;
    return text;
}

std::string huge_workbook() {
    const std::string shared_strings =
        R"(<?xml version="1.0"?><sst count="1073741824" uniqueCount="1073741824">)" +
        repeated("<si><t>quarterly figure</t></si>", inflated_bytes) + "</sst>";
    const std::string sheet = "<worksheet><sheetData><row>" +
                              repeated(R"(<c t="s"><v>7</v></c>)", inflated_bytes) +
                              "</row></sheetData></worksheet>";
    return testing::xlsx_with(shared_strings, {{"xl/worksheets/sheet1.xml", sheet}});
}

void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Every header of the container claims a body of 120 bytes.
std::string lying_docx() {
    std::string container =
        testing::docx_with_body(repeated("<w:p><w:r><w:t>estimate</w:t></w:r></w:p>", inflated_bytes));
    for (std::size_t at = container.find("PK\x03\x04"); at != std::string::npos;
         at = container.find("PK\x03\x04", at + 4))
        put_u32(container, at + 22, 120);
    for (std::size_t at = container.find("PK\x01\x02"); at != std::string::npos;
         at = container.find("PK\x01\x02", at + 4))
        put_u32(container, at + 24, 120);
    return container;
}

struct Setting {
    fs::path dir;
    std::unique_ptr<store::LocalDbState> state;
    std::shared_ptr<extraction::ExtractionPool> pool;
    text::FileTextExtractor extract;

    ~Setting() {
        if (pool) pool->shutdown();
        state.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

// Rows "workbook" and "docx" of one managed folder, without checksums: the first reindex of
// each records an update, later ones rewrite the same row.
Setting& setting() {
    static Setting* built = [] {
        auto* made = new Setting;
        std::string pattern = (fs::temp_directory_path() / "teroa-file-holds-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        made->dir = pattern;
        const fs::path docs = made->dir / "docs";
        fs::create_directories(docs);
        const std::pair<const char*, std::string> documents[] = {{"workbook", huge_workbook()},
                                                                 {"docx", lying_docx()}};
        const fs::path path = made->dir / "teroa-local.sqlite3";
        auto connection = store::open_local_db_connection(path);
        if (!connection.ok() || !store::run_schema(*connection).ok()) std::abort();
        auto folder = files::register_managed_folder(*connection, docs, now_unix_millis());
        if (!folder.ok()) std::abort();
        for (const auto& [id, bytes] : documents) {
            const std::string name = std::string(id) == "workbook" ? "figures.xlsx" : "estimate.docx";
            write_file(docs / name, bytes);
            std::fprintf(stderr, "%s: %zu bytes on disk\n", name.c_str(), bytes.size());
            if (!connection
                     ->execute("INSERT INTO local_files (id, local_folder_id, file_name, local_path, "
                               "sync_status, updated_at) VALUES (?1, ?2, ?3, ?4, 'LOCAL_ONLY', 1)",
                               std::string(id), folder->local_folder_id, name, (docs / name).string())
                     .ok())
                std::abort();
        }
        made->state = std::make_unique<store::LocalDbState>(std::move(connection).value(), path,
                                                            platform::DataProtection(made->dir / "key"));
        made->pool = std::make_shared<extraction::ExtractionPool>(extraction::ExtractionPoolConfig{});
        made->extract = extraction::pooled_file_text_extractor(made->pool);
        return made;
    }();
    return *built;
}

struct Hold {
    double call_s = 0;
    double wait_ms = 0;
    bool failed = false;
    double text_bytes = 0;
};

double stored_text_bytes(store::LocalDbState& state, const std::string& id) {
    auto lock = state.lock();
    if (!lock.ok()) std::abort();
    auto query = (*lock)->prepare(
        "SELECT COALESCE(SUM(length(CAST(content AS BLOB))), 0) FROM local_file_fts "
        "WHERE local_file_id = ?1");
    if (!query.ok() || !query->bind(1, id).ok()) std::abort();
    auto found = query->step();
    if (!found.ok() || !*found) std::abort();
    return static_cast<double>(query->integer(0).value());
}

Hold hold_of(store::LocalDbState& state, const std::function<bool()>& command) {
    Hold hold;
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    auto running = std::async(std::launch::async, [&] {
        started.store(true);
        const auto began = Clock::now();
        hold.failed = !command();
        hold.call_s = std::chrono::duration<double>(Clock::now() - began).count();
        done.store(true);
    });
    while (!started.load())
        std::this_thread::yield();
    while (!done.load()) {
        const auto asked = Clock::now();
        if (!files::list_managed_folders(state).ok()) std::abort();
        hold.wait_ms =
            std::max(hold.wait_ms, std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    running.get();
    return hold;
}

void run_command(benchmark::State& state, const std::string& command, const std::string& id) {
    Setting& built = setting();
    Hold longest;
    const std::function<bool()> call = [&]() -> bool {
        if (command == "preview")
            return files::read_local_file_preview(*built.state, files::LocalFilePreviewInput{id, {}},
                                                  built.extract)
                .ok();
        if (command == "reindex")
            return files::reindex_file(*built.state, files::LocalFileReindexInput{id}, built.extract).ok();
        return text::extract_local_file_key_sentences(*built.state,
                                                      text::LocalFileKeySentenceInput{id, {}, {}, {}},
                                                      files::file_checksum, built.extract)
            .ok();
    };
    for (auto _ : state) {
        Hold hold = hold_of(*built.state, call);
        hold.text_bytes = stored_text_bytes(*built.state, id);
        state.SetIterationTime(hold.wait_ms / 1000);
        if (hold.wait_ms >= longest.wait_ms) longest = hold;
    }
    state.counters["wait_ms"] = longest.wait_ms;
    state.counters["call_s"] = longest.call_s;
    state.counters["failed"] = longest.failed ? 1 : 0;
    state.counters["text_MB"] = longest.text_bytes / (1 << 20);
    state.counters["load"] = bench::load_average();
}

void register_all() {
    for (const char* command : {"preview", "reindex", "key_sentences"})
        for (const char* id : {"workbook", "docx"})
            benchmark::RegisterBenchmark((std::string("BM_") + command + "/" + id).c_str(), run_command,
                                         std::string(command), std::string(id))
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    // The pool's workers are this executable run again.
    if (extraction::is_worker_invocation(argc, argv))
        return extraction::extraction_worker_main(
            argc, argv, [](const std::string& path) { return text::extract_file_text(path); });
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
