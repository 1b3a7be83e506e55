/*
 * Builds the documents that the index benchmarks scan. Random words become lines, a builder for
 * each format wraps the lines into file bytes, and the bytes land under a client and year folder.
 * Seeds come from the file count, so a given count asks for the same corpus each time. Two corpora
 * draw from one generator across all files, so an extra draw anywhere changes every later file;
 * the kept one seeds each file separately and can be written by several threads. Finished corpora
 * are remembered by count in static maps without a lock, so the corpus functions are called from
 * one thread at a time.
 */
#include "files_index_support.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

#include "files/folder_walk.h"
#include "files/index_common.h"
#include "files/text_extractor.h"
#include "support/pdf_writer.h"
#include "support/zip_writer.h"
#include "text/extract_file_text.h"

// The generated corpora: small files of a few kinds, and mixed documents of eight kinds and
// document sizes.
namespace teroa::bench::files_index {

namespace {

// Gives 3 to 10 paragraphs of 8 to 37 words, each on one line.
std::vector<std::string> paragraphs(Random& random, bool korean) {
    std::vector<std::string> out;
    const std::size_t count = 3 + random.below(8);
    for (std::size_t p = 0; p < count; ++p) {
        std::string line;
        const std::size_t words = 8 + random.below(30);
        for (std::size_t w = 0; w < words; ++w) {
            if (!line.empty()) line += ' ';
            // In Korean text about one word in three is still English. In English text the second
            // test is skipped and uses up no draw.
            const bool use_korean = korean && random.below(3) != 0;
            if (use_korean) {
                // One Korean word in 40 is this fixed one, which makes it about one in 60 of all
                // words in a Korean file.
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

// The lines go into the XML unescaped, so the word lists must hold no markup characters such as &
// or <.
std::string hwpx_of(const std::vector<std::string>& lines) {
    std::string section = R"(<hs:sec xmlns:hs="h" xmlns:hp="p">)";
    for (const std::string& line : lines)
        section += "<hp:p><hp:run><hp:t>" + line + "</hp:t></hp:run></hp:p>";
    section += "</hs:sec>";
    return teroa::testing::hwpx_with({{"Contents/section0.xml", section}}, std::nullopt);
}

// Each line becomes a page of its own.
std::string pdf_of(const std::vector<std::string>& lines) {
    std::vector<std::string> pages;
    for (const std::string& line : lines)
        pages.push_back(teroa::testing::text_content(line));
    return teroa::testing::make_pdf(pages, {.flate = true});
}
}  // namespace

// Writes `n` files below clients/<client>/<year>/: half plain text and Markdown, a fifth DOCX,
// the rest HWPX and PDF (PDF text is English only: the writer uses a Latin font).
fs::path corpus(std::size_t n) {
    // A second call with the same count returns the folder already written, without generating
    // anything.
    static std::map<std::size_t, fs::path> made;
    if (auto found = made.find(n); found != made.end()) return found->second;
    const fs::path root = bench_root() / ("corpus-" + std::to_string(n));
    Random random(n);
    for (std::size_t i = 0; i < n; ++i) {
        const fs::path dir = root / "clients" / clients[random.below(std::size(clients))] /
                             std::to_string(2020 + random.below(6));
        fs::create_directories(dir);
        // Of the 20 values, 0 to 9 are text or Markdown, 10 to 13 DOCX, 14 to 16 HWPX and 17 to 19
        // PDF.
        const std::size_t kind = random.below(20);
        const bool korean = random.below(2) == 0;
        // Only the content turns English for a PDF. `korean` itself stays set, so a PDF with
        // English text may still get a Korean name.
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

std::size_t first_scan_file_count() {
    // Text that does not start with a number gives 0 files.
    const char* text = std::getenv("TEROA_FIRST_SCAN_FILES");
    return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 2000;
}

// Bytes of text for one document: mostly small, some large, below the extractor's 1 MiB limit.
std::size_t document_text_bytes(Random& random) {
    // Six in ten documents get 5,000 to 59,999 bytes, three in ten 60,000 to 299,999, and one in
    // ten 300,000 to 699,999. That averages about 123,500 bytes, so 10,000 files hold roughly 1.2
    // GB of text.
    const std::size_t band = random.below(10);
    if (band < 6) return 5'000 + random.below(55'000);
    if (band < 9) return 60'000 + random.below(240'000);
    return 300'000 + random.below(400'000);
}

// Adds whole lines until the size is reached, so the result can pass `bytes` by part of the last
// line but never falls short of it.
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
        // Counts UTF-8 bytes, not characters, and one more for the newline that joining the lines
        // would add.
        total += line.size() + 1;
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

std::string html_of(const std::vector<std::string>& lines) {
    std::string out = "<html><head><title>notes</title><style>p{margin:0}</style></head><body>\n";
    for (const std::string& line : lines)
        out += "<p>" + line + "</p>\n";
    return out + "</body></html>\n";
}

// RTF text is ASCII with escapes; the Korean part is one fixed escaped word per paragraph.
std::string rtf_of(const std::vector<std::string>& lines) {
    // In the escapes below, the question mark after each number is the fallback for readers that
    // do not know Unicode escapes. The lines themselves are not escaped, so they must hold no
    // backslash or brace.
    std::string out = "{\\rtf1\\ansi\\ansicpg949{\\fonttbl{\\f0 Arial;}}\n";
    for (const std::string& line : lines)
        out += "\\pard\\f0\\fs24 " + line + " \\u44228?\\u50557? \\par\n";
    return out + "}";
}

std::string pptx_of(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::string>> slides;
    // Twenty lines go on a slide and the last slide takes the rest: 45 lines make slides of 20, 20
    // and 5.
    for (std::size_t start = 0; start < lines.size(); start += 20) {
        std::string xml = "<p:sld><p:cSld><p:spTree><p:sp><p:txBody>";
        for (std::size_t i = start; i < std::min(lines.size(), start + 20); ++i)
            xml += "<a:p><a:r><a:t>" + lines[i] + "</a:t></a:r></a:p>";
        xml += "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
        // The number is read before the slide is added, so names start at slide1.
        slides.emplace_back("ppt/slides/slide" + std::to_string(slides.size() + 1) + ".xml", std::move(xml));
    }
    return teroa::testing::pptx_with_slides(slides);
}

// Column A points into the shared string table and column B holds a plain number. Table positions
// count from 0 but rows from 1: the third line is string 2, shown in A3, with 74 in B3.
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
    std::vector<std::string> pages;
    std::string page;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line is placed on its own, 15 points below the one before: the first of a page at
        // 780, the fiftieth at 45. The text stands in a PDF string unescaped, so it must hold no
        // parenthesis or backslash.
        page += "BT /F1 9 Tf 30 " + std::to_string(780 - static_cast<int>(i % 50) * 15) + " Td (" + lines[i] +
                ") Tj ET\n";
        // A page closes at its fiftieth line or at the last line of all, and the exchange leaves
        // an empty page for the next. 120 lines give pages of 50, 50 and 20; without the second
        // test the last 20 would be lost.
        if (i % 50 == 49 || i + 1 == lines.size()) pages.push_back(std::exchange(page, {}));
    }
    return teroa::testing::make_pdf(pages, {.flate = true});
}

}  // namespace

// A document of one of the mixed corpus's kinds (its file extension) holding `lines`.
std::string mixed_document(const std::string& kind, const std::vector<std::string>& lines) {
    if (kind == "txt") return joined(lines);
    if (kind == "html") return html_of(lines);
    if (kind == "rtf") return rtf_of(lines);
    if (kind == "docx") return teroa::testing::docx_paragraphs(lines);
    if (kind == "pptx") return pptx_of(lines);
    if (kind == "xlsx") return xlsx_of(lines);
    if (kind == "hwpx") return hwpx_of(lines);
    // Any kind not matched above comes out as a PDF, so a new kind needs its own branch.
    return long_pdf_of(lines);
}

MixedCorpus mixed_corpus(std::size_t n) {
    static std::map<std::size_t, MixedCorpus> made;
    if (auto found = made.find(n); found != made.end()) return found->second;
    MixedCorpus corpus{bench_root() / ("mixed-" + std::to_string(n)), n, 0};
    // The offset keeps this sequence apart from that of the small-file corpus with the same count.
    Random random(n + 17);
    // txt and docx stand twice, so each is drawn two times in ten and the other six kinds once.
    static const char* const kinds[] = {"txt",  "txt",  "html", "rtf",  "docx",
                                        "docx", "pptx", "xlsx", "hwpx", "pdf"};
    for (std::size_t i = 0; i < n; ++i) {
        const fs::path dir = corpus.root / "clients" / clients[random.below(std::size(clients))] /
                             std::to_string(2020 + random.below(6));
        fs::create_directories(dir);
        const std::string kind = kinds[random.below(std::size(kinds))];
        // PDF and RTF get English lines, because their builders write the words as they are, into
        // a Latin font or ASCII text.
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

namespace {

// The document of file `i` of a kept corpus of `n`, from a seed of its own, so that any thread
// may write any file and the corpus comes out the same.
void write_kept_document(const fs::path& root, std::size_t n, std::size_t i, std::uintmax_t& bytes_on_disk) {
    static const char* const kinds[] = {"txt",  "txt",  "html", "rtf",  "docx",
                                        "docx", "pptx", "xlsx", "hwpx", "pdf"};
    // Files of one corpus get seeds in a row: for n = 10,000, file 5 gets 10,000,030,005. Seeds of
    // different corpora do not overlap while the counts stay below about a million.
    Random random(n * 1'000'003 + i);
    const fs::path dir =
        root / "clients" / clients[random.below(std::size(clients))] / std::to_string(2020 + random.below(6));
    std::error_code ec;
    // Several threads may make the same client and year folder at once. A folder that already
    // exists is not an error here.
    fs::create_directories(dir, ec);
    const std::string kind = kinds[random.below(std::size(kinds))];
    const bool korean = kind != "pdf" && kind != "rtf" && random.below(2) == 0;
    const std::string bytes = mixed_document(kind, document_lines(random, korean, document_text_bytes(random)));
    const fs::path file = dir / ((korean ? "문서-" : "doc-") + std::to_string(i) + "." + kind);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The counter belongs to the calling worker alone, so it needs no lock.
    bytes_on_disk += bytes.size();
}

}  // namespace

MixedCorpus kept_mixed_corpus(std::size_t n) {
    static std::map<std::size_t, MixedCorpus> made;
    if (auto found = made.find(n); found != made.end()) return found->second;
    // This folder outlives the run. After a change to the generator or the word lists, the version
    // in the name must change too, or the old files are used again.
    MixedCorpus corpus{kept_root() / ("mixed-" + std::to_string(n) + "-v1"), n, 0};
    // Beside the folder, not in it: the scan would index it.
    const fs::path complete = corpus.root.string() + ".complete";
    // The marker is written last, so its presence means that an earlier run got through every
    // file. A folder without it may be partial and is built again from nothing.
    if (fs::exists(complete)) {
        // The marker holds only the file count, so the size is added up from the files.
        for (const auto& entry : fs::recursive_directory_iterator(corpus.root))
            if (entry.is_regular_file()) corpus.bytes_on_disk += entry.file_size();
    } else {
        fs::remove_all(corpus.root);
        fs::create_directories(corpus.root);
        fs::remove(complete);
        const auto start = Clock::now();
        std::atomic<std::size_t> next{0};
        // One byte counter per worker, at most four. The core count may be reported as 0, hence
        // the lower bound: 0 gives one worker, 2 gives two, 16 gives four. The vector never grows
        // afterwards, so the references the threads hold stay valid.
        std::vector<std::uintmax_t> written(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
        std::vector<std::thread> threads;
        for (std::uintmax_t& bytes : written)
            threads.emplace_back([&] {
                // The atomic increment hands each index to exactly one worker. A worker stops at
                // its first index past the end.
                for (std::size_t i = next++; i < n; i = next++)
                    write_kept_document(corpus.root, n, i, bytes);
            });
        for (std::thread& thread : threads)
            thread.join();
        for (const std::uintmax_t bytes : written)
            corpus.bytes_on_disk += bytes;
        // Only after every worker has been joined, since the marker vouches for the whole folder.
        std::ofstream(complete) << n << "\n";
        std::printf("wrote the kept corpus of %zu files (%.0f MB) in %.1f s at %s\n", n,
                    static_cast<double>(corpus.bytes_on_disk) / 1e6,
                    std::chrono::duration<double>(Clock::now() - start).count(), corpus.root.c_str());
        std::fflush(stdout);
    }
    made.emplace(n, corpus);
    return corpus;
}

// Every file's text as the scan stores it, extracted on all cores (not timed).
std::vector<CorpusText> corpus_texts(const fs::path& root) {
    std::vector<fs::path> files;
    if (!teroa::files::walk_managed_folder(root, files).ok()) std::abort();
    // Sized before the threads start: each writes only its own elements, nothing is reallocated
    // under them, and the texts keep the order of the walk whichever thread finishes first.
    std::vector<CorpusText> texts(files.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < files.size(); i = next++) {
                texts[i] = {teroa::files::file_name_text(files[i]), teroa::files::path_text(files[i]),
                            teroa::files::full_text_content(teroa::text::extract_file_text(files[i]))};
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return texts;
}

}  // namespace teroa::bench::files_index
