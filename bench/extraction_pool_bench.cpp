// The cost of extracting a document in a worker process of the pool against extracting it in this
// process, for small and medium documents of three kinds. "overhead_us" is the pool's time per
// document minus the in-process time of the same document, the two taken in turns in the same loop;
// "vs_inprocess" is their ratio, "worker_cpu_us" the worker's processor time per document. The pool runs this
// very executable as its worker. Also: several callers at once on a pool of four workers, against the same
// callers extracting on their own threads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "extraction/extraction_pool.h"
#include "extraction/extraction_worker.h"
#include "support/pdf_writer.h"
#include "support/zip_writer.h"
#include "text/extract_file_text.h"

namespace {

const char* const sentences[] = {
    "다음 주 월요일까지 견적서를 고객에게 보냅니다.",
    "Send the revised estimate to the client by next Monday.",
    "회의록 정리 및 일정 공유, 담당자 확인 필요.",
};

std::string paragraphs_text(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += std::string(sentences[i % 3]) + "\n";
    return text;
}

std::string document_bytes(const std::string& kind, std::size_t paragraphs) {
    if (kind == "txt") return paragraphs_text(paragraphs);
    if (kind == "docx") {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < paragraphs; ++i)
            list.emplace_back(sentences[i % 3]);
        return teroa::testing::docx_paragraphs(list);
    }
    // PDF: pages of 40 lines, ASCII words (the writer's Helvetica text).
    std::vector<std::string> pages;
    std::string words;
    for (std::size_t i = 0; i < paragraphs; ++i) {
        words += "Send the revised estimate to the client by next Monday ";
        if ((i + 1) % 40 == 0 || i + 1 == paragraphs) {
            pages.push_back(teroa::testing::text_content(words));
            words.clear();
        }
    }
    return teroa::testing::make_pdf(pages, teroa::testing::PdfOptions{.flate = true});
}

// Small: a short note (20 paragraphs, about 1-2 KiB of text); medium: 2,000 paragraphs.
std::filesystem::path document_path(const std::string& kind, std::size_t paragraphs) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "teroa-extraction-pool-bench";
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / (std::to_string(paragraphs) + "." + kind);
    std::ofstream(path, std::ios::binary) << document_bytes(kind, paragraphs);
    return path;
}

const char* const kinds[] = {"txt", "docx", "pdf"};

// Processor time that the process has used, user and system, from the kernel's clock ticks.
double process_cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) ticks += std::stod(field);
        if (index == 15) break;
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_InProcess(benchmark::State& state) {
    const std::string kind = kinds[state.range(0)];
    const std::string path = document_path(kind, static_cast<std::size_t>(state.range(1))).string();
    for (auto _ : state) {
        auto text = teroa::text::extract_file_text(path);
        if (!text.ok()) state.SkipWithError(text.error().c_str());
        benchmark::DoNotOptimize(text);
    }
    state.SetLabel(kind);
    state.counters["file_kib"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
}

// Each iteration extracts the document once through the pool and once in this process, so that
// both see the same load; the iteration's time is the pool's.
void BM_Pool(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const std::string kind = kinds[state.range(0)];
    const std::string path = document_path(kind, static_cast<std::size_t>(state.range(1))).string();
    teroa::extraction::ExtractionPoolConfig config;
    config.max_workers = 1;
    teroa::extraction::ExtractionPool pool(config);
    benchmark::DoNotOptimize(pool.extract(path));  // the worker's start is not a document's cost
    const pid_t worker = pool.worker_pids().front();
    const double worker_cpu_before = process_cpu_seconds(worker);
    double pool_seconds = 0;
    double in_process_seconds = 0;
    for (auto _ : state) {
        const auto start = clock::now();
        auto text = pool.extract(path);
        const auto middle = clock::now();
        benchmark::DoNotOptimize(teroa::text::extract_file_text(path));
        const auto end = clock::now();
        if (!text.ok()) state.SkipWithError(text.error().c_str());
        benchmark::DoNotOptimize(text);
        const double pooled = std::chrono::duration<double>(middle - start).count();
        state.SetIterationTime(pooled);
        pool_seconds += pooled;
        in_process_seconds += std::chrono::duration<double>(end - middle).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.SetLabel(kind);
    state.counters["file_kib"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
    state.counters["text_kib"] = static_cast<double>(teroa::text::extract_file_text(path)->size()) / 1024.0;
    state.counters["in_process_us"] = in_process_seconds / iterations * 1e6;
    state.counters["overhead_us"] = (pool_seconds - in_process_seconds) / iterations * 1e6;
    state.counters["vs_inprocess"] = pool_seconds / in_process_seconds;
    state.counters["worker_cpu_us"] = (process_cpu_seconds(worker) - worker_cpu_before) / iterations * 1e6;
}

// Four callers, each extracting the medium documents of every kind in turn.
void BM_FourCallers(benchmark::State& state) {
    const bool pooled = state.range(0) == 1;
    std::vector<std::string> paths;
    for (const char* kind : kinds)
        paths.push_back(document_path(kind, 2000).string());
    std::shared_ptr<teroa::extraction::ExtractionPool> pool;
    if (pooled) {
        teroa::extraction::ExtractionPoolConfig config;
        config.max_workers = 4;
        pool = std::make_shared<teroa::extraction::ExtractionPool>(config);
    }
    constexpr int per_caller = 12;
    for (auto _ : state) {
        std::vector<std::thread> callers;
        for (int caller = 0; caller < 4; ++caller)
            callers.emplace_back([&] {
                for (int i = 0; i < per_caller; ++i) {
                    const std::string& path = paths[static_cast<std::size_t>(i) % paths.size()];
                    benchmark::DoNotOptimize(pooled ? pool->extract(path)
                                                    : teroa::text::extract_file_text(path));
                }
            });
        for (std::thread& caller : callers)
            caller.join();
    }
    state.SetLabel(pooled ? "pool of 4" : "in process");
    state.SetItemsProcessed(state.iterations() * 4 * per_caller);
}

void document_args(benchmark::internal::Benchmark* bench) {
    for (int kind = 0; kind < 3; ++kind)
        for (int paragraphs : {20, 2000})
            bench->Args({kind, paragraphs});
}

BENCHMARK(BM_InProcess)->Apply(document_args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pool)->Apply(document_args)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourCallers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The pool's workers are this executable run again.
    if (teroa::extraction::is_worker_invocation(argc, argv))
        return teroa::extraction::extraction_worker_main(
            argc, argv, [](const std::string& path) { return teroa::text::extract_file_text(path); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
