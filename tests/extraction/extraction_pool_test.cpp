/*
 * Tests the pool that extracts text in separate worker processes. Documents writes sample files
 * and records what extraction in this process answers for each, and the tests expect the same
 * answers through the pool. A special worker misbehaves according to the name of the file it is
 * given, which lets a test cause crashes, hangs and exceeded limits at will. Worker pids, read
 * from the pool and checked against the system, show when a worker is started, kept, replaced or
 * reaped.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../text/text_test_files.h"
#include "extraction/extraction_failures.h"
#include "extraction/extraction_pool.h"
#include "support/pdf_writer.h"
#include "support/wait_until.h"
#include "support/zip_writer.h"
#include "text/extract_file_text.h"

namespace teroa::extraction {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// One compiler family defines a macro and another answers through __has_feature. The second test
// is nested because a compiler without __has_feature could not parse it within the same condition.
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

using namespace std::chrono_literals;

// Generous: these bound waits for conditions, never the time a test is expected to take.
constexpr auto condition_deadline = 120s;

// The limits are far above what the sample files need, so they matter only in tests that lower
// them.
ExtractionPoolConfig config_for(const char* executable, std::size_t workers = 1) {
    ExtractionPoolConfig config;
    config.worker_executable = executable;
    config.max_workers = workers;
    config.limits.cpu_seconds = 60;
    config.deadline = std::chrono::minutes(10);
    return config;
}

// Whether the process is gone for good: ended and reaped, so its pid names nothing.
bool reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Whether the process has ended (a zombie not yet reaped, or gone).
bool ended(pid_t pid) {
    // The line reads pid, name in parentheses, then the state letter.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The name may itself contain spaces and parentheses, so the search runs from the right: in
    // "12 (a) b) Z" the last parenthesis is the one before the state.
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

template <class Condition>
bool wait_for(Condition condition) {
    return teroa::testing::wait_until(condition, condition_deadline, 5ms);
}

// A failed ASSERT returns from this helper only, and the calling test goes on. The check comes
// first because the value may be read only when both results are ok.
void expect_same(const text::ExtractedText& expected, const text::ExtractedText& got,
                 const std::string& what) {
    ASSERT_EQ(expected.ok(), got.ok()) << what << ": " << (got.ok() ? *got : got.error());
    if (expected.ok()) {
        EXPECT_EQ(*expected, *got) << what;
    } else {
        EXPECT_EQ(expected.error(), got.error()) << what;
    }
}

// Documents of every kind, with the statuses and an error text among them.
class Documents {
public:
    // Tests pick files by position, index 0 being notes.txt and 2 report.docx, so a new file
    // belongs at the end of the list.
    Documents() {
        using namespace teroa::testing;
        paths_.push_back(dir_.write("notes.txt", "첫 줄입니다.\r\nsecond line\n"));
        paths_.push_back(dir_.write("empty.txt", ""));
        paths_.push_back(dir_.write("report.docx", docx_paragraphs({"계약서 초안", "Quarterly figures"})));
        paths_.push_back(dir_.write("blank.docx", docx_with_body("")));
        // Starts with the zip signature, but no archive follows.
        paths_.push_back(dir_.write("damaged.docx", "PK\x03\x04 not a zip at all"));
        paths_.push_back(dir_.write(
            "deck.pptx", pptx_with_slides({{"ppt/slides/slide1.xml",
                                            "<p:sld><a:t>슬라이드 제목</a:t><a:t>Agenda</a:t></p:sld>"}})));
        // Cell A1 has type s, so its 0 is an index into the shared strings and stands for the
        // first of them; B1 holds its number directly.
        paths_.push_back(dir_.write(
            "sheet.xlsx", xlsx_with("<sst><si><t>매출</t></si></sst>",
                                    {{"xl/worksheets/sheet1.xml",
                                      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                      "<c r=\"B1\"><v>42</v></c></row></sheetData></worksheet>"}})));
        paths_.push_back(dir_.write(
            "paper.hwpx",
            hwpx_with({{"Contents/section0.xml", "<hs:sec><hp:t>한글 문서</hp:t></hs:sec>"}}, std::nullopt)));
        paths_.push_back(dir_.write(
            "paper.pdf", make_pdf({text_content("Hello from a PDF page"), text_content("Second page")},
                                  PdfOptions{.flate = true})));
        paths_.push_back(dir_.write("fake.pdf", "not a pdf"));
        paths_.push_back(dir_.write("letter.rtf", "{\\rtf1\\ansi Dear reader,\\par thanks.}"));
        paths_.push_back(dir_.write("page.html", "<html><body><p>Hello &amp; welcome</p></body></html>"));
        paths_.push_back(dir_.write("old.doc", "binary"));
        // One byte over the size limit.
        paths_.push_back(dir_.write("big.txt", std::string(text::source_file_size_limit + 1, 'a')));
        // Never written, so this path stands for a missing file.
        paths_.push_back(dir_.path() / "gone.txt");
        // Runs after all files are written and in the same order, so expected(i) belongs to
        // paths()[i].
        for (const std::filesystem::path& path : paths_)
            expected_.push_back(text::extract_file_text(path));
    }

    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    const text::ExtractedText& expected(std::size_t index) const { return expected_[index]; }
    // Adds a file to the folder without listing it in paths(), so the fault files never enter the
    // comparison table.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        return dir_.write(name, bytes);
    }

private:
    text::test::TempDir dir_;
    std::vector<std::filesystem::path> paths_;
    std::vector<text::ExtractedText> expected_;
};

TEST(ExtractionPoolTest, WorkersAnswerByteForByteAsExtractionInProcess) {
    const Documents documents;
    bool saw_error_text = false;
    bool saw_status = false;
    for (std::size_t i = 0; i < documents.paths().size(); ++i) {
        // A result that is not ok is either a status or a real error text; is_status() tells them
        // apart.
        saw_error_text |= !documents.expected(i).ok() && !text::is_status(documents.expected(i));
        saw_status |= text::is_status(documents.expected(i));
    }
    ASSERT_TRUE(saw_error_text && saw_status);  // the table covers every kind of answer

    // The test worker and the program itself, each with two workers taking turns.
    for (const char* executable : {TEROA_FAULT_WORKER, TEROA_PROGRAM}) {
        ExtractionPool pool(config_for(executable, 2));
        // The second round goes to workers that have already handled other files, which shows that
        // nothing carries over from one file to the next.
        for (int round = 0; round < 2; ++round)
            for (std::size_t i = 0; i < documents.paths().size(); ++i)
                expect_same(documents.expected(i), pool.extract(documents.paths()[i].string()),
                            std::string(executable) + " " + documents.paths()[i].filename().string());
        // Calls come one at a time here, so two is an upper limit, not an expected count.
        EXPECT_LE(pool.worker_pids().size(), 2u);
    }
}

TEST(ExtractionPoolTest, AFaultFailsThatFileAloneAndItsWorkerIsReplaced) {
    struct Case {
        const char* file;
        const char* expected_prefix;
        std::uint64_t memory_bytes;
        std::uint64_t cpu_seconds;
        std::chrono::milliseconds deadline;
    };
    // 256 << 20 is 268435456 bytes, the 256 MiB named in the memory message.
    const std::uint64_t memory = 256u << 20;
    // Each case lowers only the limit it is about. The spin case has 1 s of processor time and a
    // 10 minute deadline; the hang case has 600 s and a 5 s deadline, so the other limit cannot
    // end it first.
    const Case cases[] = {
        {"abort.pdf", "text extraction crashed on this file (", memory, 60, 10min},
        {"null_write.docx", "text extraction crashed on this file (", memory, 60, 10min},
        {"exit.rtf", "text extraction crashed on this file (exit code 7)", memory, 60, 10min},
        {"half_reply.html", "text extraction crashed on this file (exit code 7)", memory, 60, 10min},
        // Only the processor-time limit can end this one: the deadline is far away.
        {"spin.pdf", "text extraction stopped: this file needed more than 1 s of processor time", memory, 1,
         10min},
        // Waits without computing: only the deadline ends it.
        {"hang.pdf", "text extraction stopped: no answer for this file within 5 s", memory, 600, 5s},
        {"hog.pdf", "text extraction stopped: this file needed more than 256 MiB of memory", memory, 60,
         10min},
    };
    const Documents documents;
    const std::string good = documents.paths()[0].string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (address_sanitizer && std::string_view(c.file).starts_with("hog"))
            continue;  // ASan owns the address space
        ExtractionPoolConfig config = config_for(TEROA_FAULT_WORKER, 1);
        config.limits.memory_bytes = c.memory_bytes;
        config.limits.cpu_seconds = c.cpu_seconds;
        config.deadline = c.deadline;
        ExtractionPool pool(config);
        // A good file first, so that a worker is running and its pid is known before the fault.
        expect_same(documents.expected(0), pool.extract(good), "before");
        ASSERT_EQ(pool.worker_pids().size(), 1u);
        const pid_t first = pool.worker_pids().front();

        // The content is the same "x" in each case; the name selects the fault.
        const text::ExtractedText failed = pool.extract(documents.write(c.file, "x").string());
        ASSERT_FALSE(failed.ok());
        EXPECT_FALSE(text::is_status(failed));
        EXPECT_TRUE(failed.error().starts_with(c.expected_prefix)) << failed.error();
        // There is no wait here: the pool must have collected the dead worker before extract()
        // returns. Its replacement starts only with the next file.
        EXPECT_TRUE(reaped(first));
        EXPECT_TRUE(pool.worker_pids().empty());

        expect_same(documents.expected(0), pool.extract(good), "after");
        ASSERT_EQ(pool.worker_pids().size(), 1u);
        EXPECT_NE(pool.worker_pids().front(), first);
    }
}

TEST(ExtractionPoolTest, AbortIsReportedWithItsSignal) {
    const Documents documents;
    ExtractionPool pool(config_for(TEROA_FAULT_WORKER));
    const text::ExtractedText failed = pool.extract(documents.write("abort.txt", "x").string());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), crashed_text("signal SIGABRT"));
}

TEST(ExtractionPoolTest, ManyCallersShareTheWorkersWhileSomeFilesCrash) {
    const Documents documents;
    const std::string crashing = documents.write("abort-me.docx", "x").string();
    ExtractionPool pool(config_for(TEROA_FAULT_WORKER, 3));
    constexpr int callers = 12;
    constexpr std::size_t rounds = 6;
    // Threads only count, and the expectations run on the main thread after all have joined.
    std::atomic<int> mismatches{0};
    std::atomic<int> crashes{0};
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&, caller] {
            for (std::size_t round = 0; round < rounds; ++round) {
                // Spreads the callers over the 15 sample files: caller 2 in round 3 takes (14 + 3)
                // % 15 = 2, the docx report.
                const std::size_t index =
                    (static_cast<std::size_t>(caller) * 7 + round) % documents.paths().size();
                const text::ExtractedText got = pool.extract(documents.paths()[index].string());
                const text::ExtractedText& want = documents.expected(index);
                const bool same =
                    got.ok() == want.ok() && (got.ok() ? *got == *want : got.error() == want.error());
                if (!same) ++mismatches;
                // Callers 0, 4 and 8 also send the crashing file each round, which makes 3 * 6 =
                // 18 crashes.
                if (caller % 4 == 0) {
                    const text::ExtractedText crashed = pool.extract(crashing);
                    if (!crashed.ok() && crashed.error().starts_with("text extraction crashed on this file"))
                        ++crashes;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(crashes.load(), 3 * static_cast<int>(rounds));
    EXPECT_LE(pool.worker_pids().size(), 3u);
    // Each worker, crashed or not, must have been given back once its caller has its answer.
    EXPECT_EQ(pool.busy_workers(), 0u);
}

TEST(ExtractionPoolTest, ShutdownEndsBusyWorkersAndTheirCallers) {
    const Documents documents;
    // The deadline from config_for() is 10 minutes, so these calls stay open until the shutdown
    // ends them.
    const std::string hanging = documents.write("hang.txt", "x").string();
    auto pool = std::make_unique<ExtractionPool>(config_for(TEROA_FAULT_WORKER, 2));
    // Sized before the threads start, so each thread can hold a reference to its own element.
    std::vector<std::string> answers(3);
    std::vector<std::thread> callers;
    for (std::string& answer : answers)
        callers.emplace_back([&] {
            const text::ExtractedText got = pool->extract(hanging);
            answer = got.ok() ? "ok: " + *got : got.error();
        });
    // Two workers busy; the third caller waits for one of them.
    ASSERT_TRUE(wait_for([&] { return pool->busy_workers() == 2; }));
    // Taken before the shutdown, which empties the list.
    const std::vector<pid_t> pids = pool->worker_pids();
    ASSERT_EQ(pids.size(), 2u);

    pool->shutdown();
    // The workers must be reaped by the time shutdown() returns, even before their callers are
    // joined.
    for (const pid_t pid : pids)
        EXPECT_TRUE(reaped(pid)) << pid;
    EXPECT_TRUE(pool->worker_pids().empty());
    for (std::thread& caller : callers)
        caller.join();
    // The caller still waiting for a worker gets the same text as the two whose files were in
    // progress.
    for (const std::string& answer : answers)
        EXPECT_EQ(answer, pool_stopped_text);

    // A pool that was shut down refuses new files and starts no worker for them.
    const text::ExtractedText later = pool->extract(documents.paths()[0].string());
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error(), pool_stopped_text);
    pool.reset();  // a second shutdown, from the destructor, finds nothing to do
}

TEST(ExtractionPoolTest, DestroyingThePoolEndsItsIdleWorkers) {
    const Documents documents;
    std::vector<pid_t> pids;
    {
        ExtractionPool pool(config_for(TEROA_FAULT_WORKER, 2));
        expect_same(documents.expected(0), pool.extract(documents.paths()[0].string()), "warm");
        // Copied out, because the pool is destroyed at the end of this scope.
        pids = pool.worker_pids();
    }
    // Two workers are allowed, but one file starts only one: workers are made on demand.
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(reaped(pids.front()));
}

TEST(ExtractionPoolTest, AWorkerThatDiedIdleIsReplacedWithoutFailingTheNextFile) {
    const Documents documents;
    ExtractionPool pool(config_for(TEROA_FAULT_WORKER));
    expect_same(documents.expected(0), pool.extract(documents.paths()[0].string()), "warm");
    const pid_t idle = pool.worker_pids().front();
    ASSERT_EQ(::kill(idle, SIGKILL), 0);
    // The killed worker stays a zombie until the pool waits for it, so this must use ended();
    // reaped() would not become true yet.
    ASSERT_TRUE(wait_for([&] { return ended(idle); }));

    // The dead worker must be noticed and replaced within this call, so the caller sees a normal
    // answer instead of a crash text.
    expect_same(documents.expected(2), pool.extract(documents.paths()[2].string()), "next");
    EXPECT_TRUE(reaped(idle));
    ASSERT_EQ(pool.worker_pids().size(), 1u);
    EXPECT_NE(pool.worker_pids().front(), idle);
}

TEST(ExtractionPoolTest, AWorkerThatCannotStartFailsWithTheReason) {
    const Documents documents;
    ExtractionPool pool(config_for("/nonexistent/teroa-worker"));
    const text::ExtractedText got = pool.extract(documents.paths()[0].string());
    ASSERT_FALSE(got.ok());
    // The error carries both the program's path and the system's reason.
    EXPECT_EQ(got.error(), worker_start_failed_text("/nonexistent/teroa-worker: No such file or directory"));
    EXPECT_TRUE(pool.worker_pids().empty());
}

TEST(ExtractionPoolTest, TheSeamAnswersThroughThePool) {
    const Documents documents;
    auto pool = std::make_shared<ExtractionPool>(config_for(TEROA_FAULT_WORKER));
    const text::FileTextExtractor extract = pooled_file_text_extractor(pool);
    expect_same(documents.expected(2), extract(documents.paths()[2].string()), "docx");
    // One running worker proves that the answer came through the pool and not from extraction in
    // this process.
    EXPECT_EQ(pool->worker_pids().size(), 1u);
}

}  // namespace
}  // namespace teroa::extraction
