// Throughput of DOCX and XLSX extraction on generated documents of mixed Korean, Japanese and
// English text. Bytes processed are the inflated XML members' bytes (the scanners' work);
// "container_MBps" is the rate in bytes of the file itself, and "vs_inflate" the time of one
// extraction over the time of only inflating its members, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/zip_writer.h"
#include "text/ooxml_text.h"
#include "text/zip_reader.h"

namespace {

// Generates DOCX and XLSX containers in memory and times text extraction from them against a
// baseline of only inflating the same container. The generators repeat a small set of sentences,
// so the input depends only on the requested size. Both benchmarks pass their container and
// extractor to one shared runner, which measures the baseline first, then the extraction loop, and
// derives the rates from the two.
const char* const sentences[] = {
    "다음 주 월요일까지 견적서를 고객에게 보냅니다.",
    "来週の月曜日までに見積書をお客様に送ります。",
    "Send the revised estimate to the client by next Monday.",
    "회의록 정리 &amp; 일정 공유",
};

std::string generated_docx(std::size_t paragraphs) {
    std::string body;
    for (std::size_t i = 0; i < paragraphs; ++i) {
        body += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr>";
        // Three runs per paragraph, starting one sentence further each time: paragraph 5 takes
        // sentences 1, 2 and 3.
        for (std::size_t r = 0; r < 3; ++r)
            body += "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">" +
                    std::string(sentences[(i + r) % 4]) + " </w:t></w:r>";
        body += "</w:p>";
    }
    return teroa::testing::docx_with_body(body);
}

std::string generated_xlsx(std::size_t rows) {
    std::string shared = "<sst>";
    // The table keeps the order of `sentences`, and the cells below refer to it by position, so
    // the `% 4` there must match the number of entries.
    for (const char* sentence : sentences)
        shared += "<si><t>" + std::string(sentence) + "</t></si>";
    shared += "</sst>";
    std::string sheet = "<worksheet><sheetData>";
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string row = std::to_string(i + 1);
        // Each row mixes four kinds of cell. For i = 5, A6 points to shared string 1, B6 holds the
        // number 185, C6 holds the inline text "item 6", and D6 has a style but no value.
        sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"s\"><v>" + std::to_string(i % 4) +
                 "</v></c><c r=\"B" + row + "\"><v>" + std::to_string(i * 37) + "</v></c><c r=\"C" + row +
                 "\" t=\"inlineStr\"><is><t>item " + row + "</t></is></c><c r=\"D" + row +
                 "\" s=\"2\"/></row>";
    }
    sheet += "</sheetData></worksheet>";
    return teroa::testing::xlsx_with(shared, {{"xl/worksheets/sheet1.xml", sheet}});
}

// Gives 0 when the container cannot be read, which would show as zero throughput.
std::size_t inflated_xml_bytes(const std::string& container) {
    const auto entries =
        teroa::text::read_zip_entries(container, teroa::text::ZipSelection::prefixed("", ".xml"));
    std::size_t total = 0;
    if (entries.ok())
        for (const auto& entry : *entries)
            total += entry.data.size();
    return total;
}

// Mean of 20 passes, using the same member selection as the byte count above.
double seconds_to_inflate(const std::string& container) {
    using teroa::text::ZipSelection;
    constexpr int reps = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
        auto entries = teroa::text::read_zip_entries(container, ZipSelection::prefixed("", ".xml"));
        benchmark::DoNotOptimize(entries);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps;
}

// `extract` takes the container's bytes and returns a result with `ok()` and `error()`, so one
// runner serves both formats.
template <class Extract>
void run_extraction(benchmark::State& state, const std::string& container, Extract extract) {
    const double inflate_seconds = seconds_to_inflate(container);
    // A separate wall clock, since the counters below need the time per iteration as a number; it
    // starts after the baseline so that the inflating is left out.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto text = extract(container);
        if (!text.ok()) state.SkipWithError(text.error().c_str());
        benchmark::DoNotOptimize(text);
    }
    const double per_iteration =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inflated_xml_bytes(container)));
    state.counters["container_kib"] = static_cast<double>(container.size()) / 1024.0;
    // Decimal megabytes, unlike the binary KiB of the size counter above.
    state.counters["container_MBps"] = static_cast<double>(container.size()) / per_iteration / 1e6;
    // A value of 3 means extraction takes three times as long as inflating alone.
    state.counters["vs_inflate"] = per_iteration / inflate_seconds;
}

void BM_DocxExtraction(benchmark::State& state) {
    const std::string container = generated_docx(static_cast<std::size_t>(state.range(0)));
    run_extraction(state, container, teroa::text::extract_docx_text_from_bytes);
}
// The argument is the paragraph count, so the largest document has 60,000 runs.
BENCHMARK(BM_DocxExtraction)->Arg(100)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_XlsxExtraction(benchmark::State& state) {
    const std::string container = generated_xlsx(static_cast<std::size_t>(state.range(0)));
    run_extraction(state, container, teroa::text::extract_xlsx_text_from_bytes);
}
BENCHMARK(BM_XlsxExtraction)->Arg(100)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
