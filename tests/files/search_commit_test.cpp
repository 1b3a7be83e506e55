// A search reads beside the shared connection without its lock: a commit made while it reads
// must not give an answer that mixes two states, and what the shared connection has not
// committed must still be found.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/file_index.h"
#include "files/local_file_search.h"
#include "files_fixture.h"

namespace teroa::files {
namespace {

// Holds two files that both contain "budget review" in place before each test, so every search
// starts from a known answer that a commit can then add to or take from.
class SearchCommitTest : public testing::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        auto lock = db().lock();
        ASSERT_TRUE(lock.ok());
        add_indexed_file(**lock, "alpha", 1, "the budget review of march");
        add_indexed_file(**lock, "beta", 2, "budget review, then the budget review again");
    }

    void TearDown() override {
        // The hook outlives a test body, and the lambdas set here capture the test's locals by
        // reference. Clearing it keeps a later search from calling into a finished test.
        set_after_read_beside_for_test(nullptr);
        FilesTest::TearDown();
    }

    // Each hit as id and matched text.
    std::vector<std::string> answer(const std::string& term) {
        auto found = search_local_files(db(), LocalFileSearchInput{term, std::nullopt});
        // A failed search becomes an entry of its own, so a comparison of answers shows the error
        // text.
        if (!found.ok()) return {"error: " + found.error()};
        std::vector<std::string> hits;
        for (const LocalFileSearchItem& item : found->items)
            hits.push_back(item.local_file_id + "|" + item.matched_text.value_or("-"));
        return hits;
    }
};

TEST_F(SearchCommitTest, CommitWhileReadingGivesTheAnswerOfTheCommittedState) {
    struct Case {
        const char* name;
        std::string term;
        std::function<void(store::LocalDbState&)> commit;
    };
    const Case table[] = {
        {"a file holding the phrase added on the shared connection", "budget review",
         [](store::LocalDbState& state) {
             auto lock = state.lock();
             ASSERT_TRUE(lock.ok());
             add_indexed_file(**lock, "gamma", 3, "budget review notes");
         }},
        {"a file's rows deleted on the shared connection", "budget review",
         [](store::LocalDbState& state) {
             auto lock = state.lock();
             ASSERT_TRUE(lock.ok());
             ASSERT_TRUE(delete_fts_row(**lock, "beta").ok());
             ASSERT_TRUE((*lock)->execute("DELETE FROM local_files WHERE id = 'beta'").ok());
         }},
        {"a file added on a connection of its own, as a folder watcher writes", "budget review",
         [](store::LocalDbState& state) {
             // This write goes past the shared connection and its lock, so the search has to
             // notice a change made by another connection to the same database.
             auto watcher = store::open_local_db_connection(state.db_path());
             ASSERT_TRUE(watcher.ok()) << watcher.error();
             add_indexed_file(*watcher, "delta", 4, "another budget review");
         }},
        {"a file the content way finds, added on the shared connection", "budget_review",
         [](store::LocalDbState& state) {
             auto lock = state.lock();
             ASSERT_TRUE(lock.ok());
             // "_" in a LIKE pattern stands for any one character, so "budget_review" matches
             // "budget-review", while the literal phrase is not in the text.
             add_indexed_file(**lock, "epsilon", 5, "budget-review");
         }},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, since the cases share one database: beta is already gone when
        // the third starts.
        const std::vector<std::string> before = answer(c.term);
        int commits = 0;
        set_after_read_beside_for_test([&] {
            // Only the first call commits, but each is counted, so a second reading beside would
            // show as 2.
            if (commits++ == 0) c.commit(db());
        });
        const std::vector<std::string> during = answer(c.term);
        set_after_read_beside_for_test(nullptr);
        // The commit came after the reading beside, which was then done again under the lock.
        EXPECT_EQ(commits, 1);
        const std::vector<std::string> after = answer(c.term);
        // Without a changed answer, the comparison below would pass whichever state the search had
        // read.
        EXPECT_NE(before, after) << "the commit does not change the answer";
        EXPECT_EQ(during, after);
    }
}

TEST_F(SearchCommitTest, UncommittedRowsOfTheSharedConnectionAreFound) {
    {
        auto lock = db().lock();
        ASSERT_TRUE(lock.ok());
        // The transaction stays open after the lock is released, so zeta is visible on the shared
        // connection alone.
        ASSERT_TRUE((*lock)->execute_batch("BEGIN").ok());
        add_indexed_file(**lock, "zeta", 6, "budget review zeta");
    }
    int reads_beside = 0;
    set_after_read_beside_for_test([&] { ++reads_beside; });
    // The snippet spans twelve trigrams: "budget review " has 14 characters and so 12 trigrams,
    // which ends the mark before "zeta".
    EXPECT_EQ(answer("review zeta"), std::vector<std::string>{"zeta|budget [review ]..."});
    EXPECT_EQ(answer("review_zeta"), std::vector<std::string>{"zeta|-"});
    EXPECT_EQ(reads_beside, 0);
    {
        auto lock = db().lock();
        ASSERT_TRUE(lock.ok());
        ASSERT_TRUE((*lock)->execute_batch("ROLLBACK").ok());
    }
    EXPECT_EQ(answer("review zeta"), std::vector<std::string>{});
    // With the transaction ended, the search reads beside again, once.
    EXPECT_EQ(reads_beside, 1);
}

}  // namespace
}  // namespace teroa::files
