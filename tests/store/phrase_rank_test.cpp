// The one-pass ranks against the table's own bm25() rank, bit for bit, on generated rows whose
// lengths and match counts vary (so that every term of the formula matters), with matches in
// either indexed column, and on phrases that match most rows (where bm25() floors the weight).
#include "store/phrase_rank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "store/sqlite.h"
#include "support/seeded_random.h"

namespace teroa::store {
namespace {

using Random = teroa::testing::SeededRandom;

// Joins words with a space or, about one time in nine, a full stop and a space; zero words give an
// empty text. "invoices" contains "invoice", so a search for the shorter word matches both.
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

// Comparing bit patterns allows no tolerance, so even a difference in the last bit of a rank
// fails.
std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(PhraseRank, GivesBm25sRanksBitForBit) {
    auto opened = sqlite::Connection::open(":memory:");
    ASSERT_TRUE(opened.ok()) << opened.error();
    sqlite::Connection db = std::move(opened).value();
    ASSERT_TRUE(db.execute_batch("CREATE VIRTUAL TABLE t USING fts5(id UNINDEXED, file_name, content, "
                                 "path UNINDEXED, tokenize = 'trigram')")
                    .ok());
    // A fixed seed gives the same rows on every run, so a failure can be repeated.
    Random random(7);
    for (int i = 0; i < 400; ++i) {
        const std::string name = generated_text(random, 1 + random.below(3));
        std::optional<std::string> content = generated_text(random, random.below(400));
        // Five of the 400 rows (0, 97, 194, 291 and 388) have no content at all, as distinct from
        // empty content.
        if (i % 97 == 0) content.reset();
        ASSERT_TRUE(db.execute("INSERT INTO t (id, file_name, content, path) VALUES ('x', ?1, ?2, 'p')", name,
                               content)
                        .ok());
    }
    int compared = 0;
    // Trigrams run across spaces, so "ft r" matches inside "draft review". "xylophone" is in no
    // row and checks the empty result.
    for (const char* phrase : {"\"invoice\"", "\"invoices\"", "\"the\"", "\"계약서\"", "\"회의록 팀\"",
                               "\"plan review\"", "\"xylophone\"", "\"ft r\""}) {
        SCOPED_TRACE(phrase);
        // The 2 is the index of content, counting the unindexed id column as 0.
        auto ranked = rank_phrase_matches(db, "t", phrase, 2);
        ASSERT_TRUE(ranked.ok()) << ranked.error();
        // The lists are compared position by position, so the one-pass result must also come in
        // rowid order.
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
    // The four characters of "plan" make two trigrams, "pla" and "lan".
    EXPECT_EQ(ranked->phrase_tokens, 2);
    // Keyed by rowid, which follows the order of insertion: the match positions in content, then
    // its length in trigrams. "a plan, the plan" has 16 characters, hence 14 trigrams, with
    // matches at 2 and 12. Positions count characters, not bytes: after "계획 " the match is at 3.
    // The second row still reports its content length of 10 although only its name matched.
    std::map<std::int64_t, std::pair<std::vector<int>, int>> got;
    for (const RankedMatch& row : ranked->rows)
        got[row.rowid] = {ranked->column_matches(row), row.column_tokens};
    // Token k begins at character k; a row matched in its name only has no content matches.
    const std::map<std::int64_t, std::pair<std::vector<int>, int>> expected = {
        {1, {{2, 12}, 14}}, {2, {{}, 10}}, {3, {{3}, 5}}};
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace teroa::store
