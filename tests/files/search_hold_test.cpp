// Hostile search terms against large documents made of what the terms repeat: each search must
// give its answer, let a second caller that waits for the shared connection in, and keep the
// process's memory within bounds. The wait is measured and reported, never asserted; what is
// asserted is an order: the second caller is done before a costly search is.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/file_index.h"
#include "files/local_file_search.h"
#include "files_fixture.h"

namespace teroa::files {
namespace {

using Clock = std::chrono::steady_clock;
// Generous for a loaded machine and a debug build; a search that reads the whole position list
// of a trigram once for each time it stands in the term takes many minutes here.
constexpr auto deadline = std::chrono::seconds(120);
constexpr long most_growth_kib = 256 * 1024;

std::string repeated(const std::string& unit, std::size_t bytes) {
    std::string text;
    while (text.size() + unit.size() <= bytes)
        text += unit;
    return text;
}

long peak_resident_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class SearchHoldTest : public testing::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        auto lock = db().lock();
        ASSERT_TRUE(lock.ok());
        sqlite::Connection& connection = **lock;
        ASSERT_TRUE(connection.execute_batch("BEGIN").ok());
        // One run of 45,000 letters, then lines of a thousand: 2 MB of "a"; then a hundred lines
        // of 45,000, where a part with "_" longer than a line nearly stands everywhere (the
        // database's LIKE takes minutes there).
        std::string workbook = std::string(45'000, 'a') + " b\n";
        while (workbook.size() < (2u << 20))
            workbook += std::string(1000, 'a') + " b\n";
        for (int line = 0; line < 100; ++line)
            workbook += std::string(45'000, 'a') + " b\n";
        add_indexed_file(connection, "workbook", 3, workbook);
        add_indexed_file(connection, "patterns", 2, repeated(pattern_unit, 1u << 20) + "\n");
        add_indexed_file(connection, "notes", 1, "회의록 meeting ミーティング notes\nbudget review\n");
        ASSERT_TRUE(connection.execute_batch("COMMIT").ok());
    }

    static constexpr const char* pattern_unit = "ab회의*\"_%";
};

struct Expected {
    const char* name;
    std::string term;
    std::vector<std::string> ids;
    bool matched_text;  // whether the hits carry a matched text
};

TEST_F(SearchHoldTest, HostileTermsAnswerAndLetASecondCallerIn) {
    const Expected table[] = {
        {"1 KB of one letter", std::string(1000, 'a'), {"workbook"}, true},
        {"40 KB of one letter", std::string(40'000, 'a'), {"workbook"}, true},
        {"longer than every run of the letter", std::string(49'998, 'a'), {}, false},
        {"1 KB of one letter and a wildcard", std::string(1000, 'a') + "%", {"workbook"}, false},
        {"the letter around a one-character wildcard", std::string(500, 'a') + "_" + std::string(500, 'a'),
         {"workbook"}, false},
        {"a short pattern of two scripts and wildcard-like characters", repeated(pattern_unit, 24'000),
         {"patterns"}, true},
        {"the pattern as literal text in upper case", repeated("AB회의*\"", 12'000), {}, false},
        {"the letter between wildcards", repeated("a%", 10'000), {"workbook", "patterns"}, false},
        {"one-character wildcards only", repeated("%_", 2'000), {"workbook", "patterns"}, false},
        {"mixed scripts found nowhere", repeated("회의록 meeting ミーティング ", 40'000), {}, false},
        {"the letter around a wildcard, longer than every run", std::string(23'000, 'a') + "_" + std::string(23'000, 'a'),
         {}, false},
        {"the letter at every other place, then the line's end", repeated("a_", 2'000) + "b", {"workbook"}, false},
        {"the letter at every other place, longer than every run", repeated("a_", 46'000) + "b", {}, false},
    };
    for (const Expected& expected : table) {
        SCOPED_TRACE(expected.name);
        const long peak_before = peak_resident_kib();
        std::atomic<bool> searching{false};
        auto search = std::async(std::launch::async, [&] {
            searching.store(true);
            return search_local_files(db(), LocalFileSearchInput{expected.term, std::nullopt});
        });
        const auto until = Clock::now() + deadline;
        while (!searching.load() && Clock::now() < until)
            std::this_thread::yield();
        // The second caller: another command that needs the connection while the search runs.
        const auto asked = Clock::now();
        Clock::time_point in_at{};  // when the second caller had the connection
        auto second = std::async(std::launch::async, [&]() -> std::string {
            auto lock = db().lock();
            in_at = Clock::now();
            if (!lock.ok()) return lock.error();
            auto rows = (*lock)->prepare("SELECT count(*) FROM local_files");
            if (!rows.ok()) return rows.error();
            auto found = rows->step();
            if (!found.ok() || !*found) return "no row";
            auto files = rows->integer(0);
            return files.ok() ? std::to_string(*files) : files.error();
        });
        const bool got_in = second.wait_for(deadline) == std::future_status::ready;
        const bool searched = search.wait_for(until - Clock::now()) == std::future_status::ready;
        if (!got_in || !searched) {
            ADD_FAILURE() << "the search kept the connection past the deadline";
            std::fflush(stdout);
            std::_Exit(1);  // the threads still hold the connection: nothing else can run
        }
        EXPECT_EQ(second.get(), "3");
        const double waited_ms = std::chrono::duration<double, std::milli>(in_at - asked).count();
        std::printf("[ hold     ] %-60s second caller in after %.1f ms\n", expected.name, waited_ms);
        RecordProperty(std::string("waited_ms ") + expected.name, std::to_string(waited_ms));
        auto result = search.get();
        ASSERT_TRUE(result.ok()) << result.error();
        std::vector<std::string> ids;
        for (const LocalFileSearchItem& item : result->items) {
            ids.push_back(item.local_file_id);
            EXPECT_EQ(item.matched_text.has_value(), expected.matched_text) << item.local_file_id;
            // A snippet of the phrase, whose every match begins with the letter.
            if (item.matched_text.has_value()) {
                EXPECT_NE(item.matched_text->find("[a"), std::string::npos);
            }
        }
        EXPECT_EQ(ids, expected.ids);
        EXPECT_LT(peak_resident_kib() - peak_before, most_growth_kib);
    }
}

// The costly reading of a search is done without the shared connection: a second caller that
// asks once the search has begun gets in, and is done, before the search is.
TEST_F(SearchHoldTest, SecondCallerIsDoneBeforeTheCostlySearchIs) {
    const Expected table[] = {
        // Cold: the trigram's position list of megabytes is read afresh, and the text for its snippet.
        {"a phrase of one trigram standing millions of times", "aaa", {"workbook"}, true},
        {"the letter around a one-character wildcard",
         std::string(500, 'a') + "_" + std::string(500, 'a'),
         {"workbook"},
         false},
    };
    for (const Expected& expected : table) {
        SCOPED_TRACE(expected.name);
        std::atomic<bool> searching{false};
        auto search = std::async(std::launch::async, [&] {
            searching.store(true);
            auto found = search_local_files(db(), LocalFileSearchInput{expected.term, std::nullopt});
            return std::make_pair(std::move(found), Clock::now());
        });
        const auto until = Clock::now() + deadline;
        while (!searching.load() && Clock::now() < until)
            std::this_thread::yield();
        auto second = std::async(std::launch::async, [&] {
            auto lock = db().lock();
            const bool in = lock.ok() && (*lock)->execute("SELECT count(*) FROM local_files").ok();
            return std::make_pair(in, Clock::now());
        });
        if (second.wait_for(deadline) != std::future_status::ready ||
            search.wait_for(until - Clock::now()) != std::future_status::ready) {
            ADD_FAILURE() << "the search kept the connection past the deadline";
            std::fflush(stdout);
            std::_Exit(1);
        }
        const auto [in, second_done] = second.get();
        auto [found, search_done] = search.get();
        EXPECT_TRUE(in);
        EXPECT_LT(second_done, search_done) << "the second caller waited for the whole search";
        ASSERT_TRUE(found.ok()) << found.error();
        std::vector<std::string> ids;
        for (const LocalFileSearchItem& item : found->items) {
            ids.push_back(item.local_file_id);
            EXPECT_EQ(item.matched_text.has_value(), expected.matched_text) << item.local_file_id;
        }
        EXPECT_EQ(ids, expected.ids);
        std::printf("[ hold     ] %-60s second caller done %.1f ms before the search\n", expected.name,
                    std::chrono::duration<double, std::milli>(search_done - second_done).count());
    }
}

}  // namespace
}  // namespace teroa::files
