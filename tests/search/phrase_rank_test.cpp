// The one-pass ranks against the table's own bm25() rank, bit for bit, on generated rows whose
// lengths and match counts vary (so that every term of the formula matters), with matches in
// either indexed column, and on phrases that match most rows (where bm25() floors the weight).
#include "search/phrase_rank.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "store/local_db.h"
#include "store/reader_pool.h"
#include "store/sqlite.h"
#include "store/temp_dir.h"
#include "support/seeded_random.h"

namespace teroa::search {
namespace {

using Random = teroa::testing::SeededRandom;
using store::data_version;
using store::open_local_db_connection;
using store::ReaderPool;

std::string generated_text(Random& random, std::size_t words) {
    static const char* const vocabulary[] = {"invoice", "draft",  "계약서", "회의록", "the",
                                             "plan",    "review", "팀",     "budget", "invoices"};
    std::string out;
    for (std::size_t i = 0; i < words; ++i) {
        if (i > 0) out += random.below(9) == 0 ? ". " : " ";
        out += vocabulary[random.below(std::size(vocabulary))];
    }
    return out;
}

std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// An in-memory trigram table with the index's columns: t(id, file_name, content, path).
sqlite::Connection trigram_table() {
    auto opened = sqlite::Connection::open(":memory:");
    EXPECT_TRUE(opened.ok()) << opened.error();
    sqlite::Connection db = std::move(opened).value();
    EXPECT_TRUE(db.execute_batch("CREATE VIRTUAL TABLE t USING fts5(id UNINDEXED, file_name, content, "
                                 "path UNINDEXED, tokenize = 'trigram')")
                    .ok());
    return db;
}

TEST(PhraseRank, GivesBm25sRanksBitForBit) {
    sqlite::Connection db = trigram_table();
    Random random(7);
    for (int i = 0; i < 400; ++i) {
        const std::string name = generated_text(random, 1 + random.below(3));
        std::optional<std::string> content = generated_text(random, random.below(400));
        if (i % 97 == 0) content.reset();
        ASSERT_TRUE(db.execute("INSERT INTO t (id, file_name, content, path) VALUES ('x', ?1, ?2, 'p')", name,
                               content)
                        .ok());
    }
    int compared = 0;
    for (const char* phrase : {"\"invoice\"", "\"invoices\"", "\"the\"", "\"계약서\"", "\"회의록 팀\"",
                               "\"plan review\"", "\"xylophone\"", "\"ft r\""}) {
        SCOPED_TRACE(phrase);
        auto ranked = rank_phrase_matches(db, "t", phrase, 2);
        ASSERT_TRUE(ranked.ok()) << ranked.error();
        auto reference = db.prepare("SELECT rowid, rank FROM t WHERE t MATCH ?1 ORDER BY rowid");
        ASSERT_TRUE(reference.ok()) << reference.error();
        ASSERT_TRUE(reference->bind(1, phrase).ok());
        std::vector<std::pair<std::int64_t, std::uint64_t>> expected;
        while (*reference->step())
            expected.emplace_back(*reference->integer(0), bits_of(*reference->real(1)));
        std::vector<std::pair<std::int64_t, std::uint64_t>> got;
        for (const RankedMatch& row : ranked->rows)
            got.emplace_back(row.rowid, bits_of(row.rank));
        EXPECT_EQ(got, expected);
        compared += static_cast<int>(expected.size());
    }
    // Enough rows matched that the table cannot pass by matching nothing.
    EXPECT_GT(compared, 800);
}

TEST(PhraseRank, CollectsTheColumnsMatchesAndLength) {
    auto opened = sqlite::Connection::open(":memory:");
    ASSERT_TRUE(opened.ok()) << opened.error();
    sqlite::Connection db = std::move(opened).value();
    ASSERT_TRUE(db.execute_batch("CREATE VIRTUAL TABLE t USING fts5(id UNINDEXED, file_name, content, "
                                 "path UNINDEXED, tokenize = 'trigram');"
                                 "INSERT INTO t VALUES ('a', 'plan', 'a plan, the plan', 'p');"
                                 "INSERT INTO t VALUES ('b', 'plans.txt', 'nothing here', 'p');"
                                 "INSERT INTO t VALUES ('c', 'x', '계획 plan', 'p');")
                    .ok());
    auto ranked = rank_phrase_matches(db, "t", "\"plan\"", 2);
    ASSERT_TRUE(ranked.ok()) << ranked.error();
    EXPECT_EQ(ranked->phrase_tokens, 2);
    std::map<std::int64_t, std::pair<std::vector<int>, int>> got;
    for (const RankedMatch& row : ranked->rows)
        got[row.rowid] = {ranked->column_matches(row), row.column_tokens};
    // Token k begins at character k; a row matched in its name only has no content matches.
    const std::map<std::int64_t, std::pair<std::vector<int>, int>> expected = {
        {1, {{2, 12}, 14}}, {2, {{}, 10}}, {3, {{3}, 5}}};
    EXPECT_EQ(got, expected);
}

// With few places kept a row, the ranks are still bm25()'s bit for bit and each row's count and
// last place are those of every place; the places kept are the first ones. Rows of plain ASCII
// are counted from their text past the places kept, the others walked; "name" rows hold the phrase
// in their name as well, a NUL or a byte past ASCII makes a text walked.
TEST(PhraseRank, KeepsTheFirstPlacesAndCountsTheRest) {
    sqlite::Connection db = trigram_table();
    Random random(3);
    const char* const pieces[] = {"ab", "AB", "aB", "b", " ", "abab", ".", "\"", "x"};
    std::vector<std::pair<std::string, std::string>> rows = {
        {"name ab", std::string(3000, 'a')},
        {"x", std::string(50, 'A') + std::string(30, 'a')},
        {"x", std::string(40, 'a') + std::string("\0", 1) + std::string(40, 'a')},
        {"x", std::string(40, 'a') + "ä" + std::string(40, 'a')},
        {"aaaa", "aaaa"},
    };
    for (int i = 0; i < 60; ++i) {
        std::string text;
        while (text.size() < 20 + 40 * static_cast<std::size_t>(i))
            text += pieces[random.below(std::size(pieces))];
        rows.emplace_back(i % 5 == 0 ? "ab abab" : "y", text);
    }
    for (const auto& [name, content] : rows)
        ASSERT_TRUE(db.execute("INSERT INTO t (id, file_name, content, path) VALUES ('x', ?1, ?2, 'p')", name,
                               content)
                        .ok());
    int cut_rows = 0;
    for (const char* phrase : {"\"aaa\"", "\"aaaa\"", "\"abab\"", "\"bab\"", "\"ab \"\"x\"", "\"b a\""}) {
        SCOPED_TRACE(phrase);
        auto every = rank_phrase_matches(db, "t", phrase, 2);
        ASSERT_TRUE(every.ok()) << every.error();
        for (const std::size_t kept : {0, 1, 3, 16}) {
            auto cut = rank_phrase_matches(db, "t", phrase, 2, kept);
            ASSERT_TRUE(cut.ok()) << cut.error();
            ASSERT_EQ(cut->rows.size(), every->rows.size());
            for (std::size_t r = 0; r < every->rows.size(); ++r) {
                const RankedMatch& all = every->rows[r];
                const RankedMatch& some = cut->rows[r];
                SCOPED_TRACE("row " + std::to_string(all.rowid) + " kept " + std::to_string(kept));
                EXPECT_EQ(bits_of(some.rank), bits_of(all.rank));
                EXPECT_EQ(some.column_places, all.offset_count);
                EXPECT_EQ(some.last_place, all.offset_count > 0 ? every->column_matches(all).back() : -1);
                std::vector<int> first = every->column_matches(all);
                first.resize(std::min(first.size(), kept));
                EXPECT_EQ(cut->column_matches(some), first);
                EXPECT_EQ(some.places_cut(), all.offset_count > kept);
                if (some.places_cut()) ++cut_rows;
                // The row's places read again are all of them.
                auto again = phrase_places_of_row(db, "t", phrase, 2, all.rowid);
                ASSERT_TRUE(again.ok()) << again.error();
                EXPECT_EQ(*again, every->column_matches(all));
            }
        }
    }
    EXPECT_GT(cut_rows, 100);
}

std::vector<std::tuple<std::int64_t, std::uint64_t, int, std::vector<int>>> shown(
    const RankedMatches& ranked) {
    std::vector<std::tuple<std::int64_t, std::uint64_t, int, std::vector<int>>> out;
    for (const RankedMatch& row : ranked.rows)
        out.emplace_back(row.rowid, bits_of(row.rank), row.column_tokens, ranked.column_matches(row));
    return out;
}

// The table read in rowid ranges on several readers gives the one pass's answer: the same rows in
// the same order, the same ranks (the matching count is the whole table's), the same places.
TEST(PhraseRank, ReadInPartsOnReadersAnswersAsOnePass) {
    store::testing::TempDir dir;
    auto opened = open_local_db_connection(dir / "db.sqlite3");
    ASSERT_TRUE(opened.ok()) << opened.error();
    sqlite::Connection db = std::move(opened).value();
    ASSERT_TRUE(db.execute_batch("CREATE VIRTUAL TABLE t USING fts5(id UNINDEXED, file_name, content, "
                                 "path UNINDEXED, tokenize = 'trigram')")
                    .ok());
    ReaderPool readers(dir / "db.sqlite3");
    const char* const phrases[] = {"\"invoice\"", "\"the\"", "\"계약서\"", "\"plan review\"",
                                   "\"xylophone\""};
    const auto expect_same = [&](const std::string& when) {
        for (const char* phrase : phrases) {
            SCOPED_TRACE(when + ", " + phrase);
            auto one_pass = rank_phrase_matches(db, "t", phrase, 2);
            ASSERT_TRUE(one_pass.ok()) << one_pass.error();
            for (const std::size_t threads : {2, 3, 8}) {
                auto in_parts = rank_phrase_matches(readers, threads, "t", phrase, 2);
                ASSERT_TRUE(in_parts.ok()) << in_parts.error();
                EXPECT_EQ(in_parts->phrase_tokens, one_pass->phrase_tokens);
                EXPECT_EQ(shown(*in_parts), shown(*one_pass));
            }
        }
    };
    expect_same("empty table");
    ASSERT_TRUE(
        db.execute("INSERT INTO t (id, file_name, content, path) VALUES ('x', 'a', 'an invoice', 'p')").ok());
    expect_same("one row");
    Random random(11);
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(db.execute("INSERT INTO t (id, file_name, content, path) VALUES ('x', ?1, ?2, 'p')",
                               generated_text(random, 1 + random.below(3)),
                               generated_text(random, random.below(300)))
                        .ok());
    }
    expect_same("300 rows");
    // Gaps in the rowids, and one far above the rest: the ranges split the span, not the rows.
    ASSERT_TRUE(db.execute_batch("DELETE FROM t WHERE rowid % 3 = 0 OR rowid BETWEEN 40 AND 140").ok());
    ASSERT_TRUE(db.execute("INSERT INTO t (rowid, id, file_name, content, path) VALUES (4000000000000, 'x', "
                           "'invoice', 'the invoice plan review', 'p')")
                    .ok());
    expect_same("after deletes");
}

// A thread held in one task does not hold back the tasks it would have taken next: the other
// threads take them over. The held task waits until every other task has run, which it would
// never see if each thread only took its own share.
TEST(ReaderPool, OtherThreadsTakeOverTheTasksOfAThreadThatIsHeld) {
    store::testing::TempDir dir;
    auto opened = open_local_db_connection(dir / "db.sqlite3");
    ASSERT_TRUE(opened.ok()) << opened.error();
    ReaderPool readers(dir / "db.sqlite3");
    constexpr std::size_t tasks = 40;
    for (const std::size_t held_task : {0u, 1u, 3u}) {
        SCOPED_TRACE(held_task);
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t done = 0;
        std::vector<std::atomic<int>> runs(tasks);
        const Status ran = readers.run(tasks, 4, [&](std::size_t i, sqlite::Connection&) -> Status {
            ++runs[i];
            std::unique_lock held(mutex);
            if (i == held_task &&
                !changed.wait_for(held, std::chrono::seconds(60), [&] { return done == tasks - 1; }))
                return fail("the other tasks were not taken over");
            ++done;
            changed.notify_all();
            return {};
        });
        EXPECT_TRUE(ran.ok()) << ran.error();
        for (std::size_t i = 0; i < tasks; ++i)
            EXPECT_EQ(runs[i].load(), 1) << i;
    }
}

TEST(ReaderPool, RunsEveryTaskOnceOnTheSameReadersAndStopsAtAFailure) {
    store::testing::TempDir dir;
    const auto nothing = [](std::size_t, sqlite::Connection&) -> Status { return {}; };
    ReaderPool missing(dir / "none.sqlite3");
    EXPECT_FALSE(missing.run(4, 4, nothing).ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "none.sqlite3"));

    auto opened = open_local_db_connection(dir / "db.sqlite3");
    ASSERT_TRUE(opened.ok()) << opened.error();
    ReaderPool readers(dir / "db.sqlite3");
    // Readers only read.
    EXPECT_FALSE(readers
                     .run(1, 1,
                          [](std::size_t, sqlite::Connection& reader) {
                              return reader.execute_batch("CREATE TABLE x (a)");
                          })
                     .ok());

    // Thread counts that grow and shrink between runs: every task runs once, on one of the
    // run's readers (a task may go to another thread's reader when that one has run out).
    std::set<sqlite3*> readers_seen;
    for (const std::size_t threads : {4, 2, 4, 1, 3, 4}) {
        SCOPED_TRACE(threads);
        std::vector<std::atomic<int>> runs(50);
        std::vector<sqlite3*> used(runs.size());
        EXPECT_TRUE(readers
                        .run(runs.size(), threads,
                             [&](std::size_t i, sqlite::Connection& reader) -> Status {
                                 ++runs[i];
                                 used[i] = reader.handle();
                                 return {};
                             })
                        .ok());
        std::set<sqlite3*> this_run;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].load(), 1) << i;
            this_run.insert(used[i]);
        }
        EXPECT_LE(this_run.size(), threads);
        readers_seen.insert(this_run.begin(), this_run.end());
    }
    // Readers are kept from run to run: never more than the most threads asked for.
    EXPECT_LE(readers_seen.size(), 4u);

    // A failure is returned, and on one thread no task after it starts.
    for (const std::size_t threads : {1, 4}) {
        std::atomic<int> started{0};
        const Status failed = readers.run(1000, threads, [&](std::size_t i, sqlite::Connection&) -> Status {
            ++started;
            if (i == 3) return fail("task 3 failed");
            return {};
        });
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), "task 3 failed");
        if (threads == 1) {
            EXPECT_EQ(started.load(), 4);
        }
    }
    EXPECT_TRUE(readers.run(8, 4, nothing).ok());

    // What a split read checks to know that no other connection committed while it read.
    sqlite::Connection& db = *opened;
    ASSERT_TRUE(db.execute_batch("CREATE TABLE t (a)").ok());
    auto before = data_version(db);
    ASSERT_TRUE(before.ok()) << before.error();
    EXPECT_EQ(*data_version(db), *before);
    auto other = open_local_db_connection(dir / "db.sqlite3");
    ASSERT_TRUE(other.ok()) << other.error();
    ASSERT_TRUE(other->execute_batch("INSERT INTO t VALUES (1)").ok());
    EXPECT_NE(*data_version(db), *before);
}

}  // namespace
}  // namespace teroa::search
