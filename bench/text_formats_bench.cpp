// Throughput of the RTF, HTML and PDF extractors and of the PDF stream scanner, in bytes per
// second of input, with `pdftotext` (poppler-utils) run on the same PDFs as the reference:
//   build/release/bench/bench_text_formats
// Rates are of wall time, since pdftotext works in a process of its own; its figures include
// starting that process, as a helper process of ours would.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/pdf_writer.h"
#include "text/html_text.h"
#include "text/pdf_library.h"
#include "text/pdf_stream_scanner.h"
#include "text/pdf_text.h"
#include "text/rtf_text.h"

// Generates one set of documents on first use and runs every benchmark over it. The two PDF forms
// are kept both as bytes and as files, because the stream scanner takes bytes while the extractor
// and pdftotext take a path. Each benchmark fetches its input before its timed loop, then derives
// a byte rate from the iteration count and the input size.
extern char** environ;

namespace {

using namespace teroa::text;

// One line of a report.
std::string sentence(int i) {
    return "Line " + std::to_string(i) +
           " of the quarterly report: revenue, costs and the plan for next week. ";
}

// Documents near the 1 MiB input limit, written once into a directory removed at exit.
struct Documents {
    std::filesystem::path dir;
    std::string rtf, html, pdf_plain, pdf_flate;
    std::filesystem::path pdf_plain_path, pdf_flate_path;

    Documents() {
        dir = std::filesystem::temp_directory_path() / ("teroa-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);

        rtf = "{\\rtf1\\ansi\\ansicpg949{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\n";
        // The size is tested before each append, so the text passes 900,000 bytes by less than one
        // paragraph and stays below 1 MiB (1,048,576 bytes).
        for (int i = 0; rtf.size() < 900'000; ++i) {
            rtf += "\\pard\\f0\\fs24 " + sentence(i) + "\\'c7\\'d1\\'b1\\'db \\u54620?\\par\n";
        }
        rtf += "}";

        html = "<html><head><style>p{margin:0}</style></head><body>\n";
        for (int i = 0; html.size() < 900'000; ++i) {
            html += "<p class=\"line\">" + sentence(i) + "&amp; <b>bold</b>&nbsp;\uD55C\uAE00</p>\n";
            if (i % 50 == 0) html += "<script>track(" + std::to_string(i) + ");</script>\n";
        }
        html += "</body></html>";

        std::vector<std::string> pages;
        std::string page;
        for (int i = 0;; ++i) {
            // Baselines run from 780 down to 780 - 59 * 12 = 72, then start again at the top of
            // the next page. The sentence has no parentheses or backslashes, so it needs no
            // escaping inside a PDF string.
            page += "BT /F1 10 Tf 40 " + std::to_string(780 - (i % 60) * 12) + " Td (" + sentence(i) +
                    ") Tj ET\n";
            if (i % 60 == 59) {
                pages.push_back(std::move(page));
                // A moved-from string has unspecified contents, so it must be cleared before the
                // next page is appended to it.
                page.clear();
                std::size_t total = 0;
                for (const auto& p : pages)
                    total += p.size();
                // Tested only when a page is full, so the loop ends on a complete page of 60 lines
                // and drops no partial one.
                if (total > 850'000) break;
            }
        }
        pdf_plain = teroa::testing::make_pdf(pages);
        // Holds the same pages as the plain form. Its rates count the bytes of the Flate file, not
        // of the text inside it, so they do not compare directly with the plain ones.
        pdf_flate = teroa::testing::make_pdf(pages, {.flate = true});
        pdf_plain_path = write("plain.pdf", pdf_plain);
        pdf_flate_path = write("flate.pdf", pdf_flate);
    }
    ~Documents() {
        // The error_code overload does not report a failed removal by throwing; an exception
        // leaving a destructor would terminate the program.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        const auto path = dir / name;
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before any reader gets its path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

const Documents& documents() {
    // Built on the first call, which each benchmark makes outside its timed loop, and destroyed at
    // normal exit, which removes the directory.
    static const Documents docs;
    return docs;
}

void BM_Rtf(benchmark::State& state) {
    const auto& rtf = documents().rtf;
    for (auto _ : state)
        benchmark::DoNotOptimize(extract_rtf_text_from_bytes(rtf));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_Rtf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Html(benchmark::State& state) {
    const auto& html = documents().html;
    for (auto _ : state)
        benchmark::DoNotOptimize(extract_html_text_from_bytes(html));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_Html)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole PDF extractor (file checks, the library, white-space collapsing), plain or Flate.
void BM_Pdf(benchmark::State& state) {
    const bool flate = state.range(0) != 0;
    const auto& path = flate ? documents().pdf_flate_path : documents().pdf_plain_path;
    for (auto _ : state)
        benchmark::DoNotOptimize(extract_pdf_text(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
    state.SetLabel(flate ? "flate" : "plain");
}
BENCHMARK(BM_Pdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfStreamScanner(benchmark::State& state) {
    const bool flate = state.range(0) != 0;
    const auto& pdf = flate ? documents().pdf_flate : documents().pdf_plain;
    for (auto _ : state)
        benchmark::DoNotOptimize(scan_pdf_streams(pdf));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pdf.size()));
    state.SetLabel(flate ? "flate" : "plain");
}
BENCHMARK(BM_PdfStreamScanner)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: poppler-utils' pdftotext on the same file, its text to /dev/null.
void BM_Pdftotext(benchmark::State& state) {
    const bool flate = state.range(0) != 0;
    const std::string path = (flate ? documents().pdf_flate_path : documents().pdf_plain_path).string();
    const std::string program = "pdftotext";
    for (auto _ : state) {
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-q"),
                        const_cast<char*>(path.c_str()), const_cast<char*>("/dev/null"), nullptr};
        pid_t pid = 0;
        // Searches PATH for the program and returns an error number, with 0 for success, instead
        // of setting errno.
        if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            // SkipWithError does not leave the loop by itself, so the break is needed.
            state.SkipWithError("pdftotext could not be started");
            break;
        }
        int status = 0;
        // Waiting inside the timed pass counts the child's whole run and reaps it, so no zombies
        // pile up over the iterations.
        waitpid(pid, &status, 0);
        // The exit code has meaning only after a normal exit, so WIFEXITED is tested first; a
        // child killed by a signal also counts as failed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("pdftotext failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
    state.SetLabel(flate ? "flate" : "plain");
}
BENCHMARK(BM_Pdftotext)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
