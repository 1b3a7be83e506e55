/*
 * Runs the SQLite wrapper through opening, binding, typed column reads, error texts and the two
 * transaction helpers. The fixture opens an in-memory database with one table `t` for each test,
 * so rows never pass from one test to the next. Reads follow one path: prepare, bind where the SQL
 * has parameters, step to a row, then fetch columns by index. Many expectations compare the error
 * text word for word, so a reworded message fails here even when the behaviour is the same.
 */
#include "store/sqlite.h"

#include <gtest/gtest.h>

#include <string>

#include "store/local_db.h"
#include "temp_dir.h"

namespace teroa::sqlite {
namespace {

class SqliteTest : public ::testing::Test {
protected:
    // A fatal failure here keeps googletest from running the test body, so `db()` may dereference
    // `db_` without a check of its own.
    void SetUp() override {
        auto opened = Connection::open(":memory:");
        ASSERT_TRUE(opened.ok()) << opened.error();
        db_.emplace(std::move(opened).value());
        ASSERT_TRUE(db_->execute_batch("CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER, label TEXT)").ok());
    }
    Connection& db() { return *db_; }

    // Empty until SetUp fills it: the connection comes from `open()`, which can fail, and ASSERT
    // macros cannot be used in a constructor.
    std::optional<Connection> db_;
};

TEST_F(SqliteTest, BoundParametersCarryQuotesAndNullsUnchanged) {
    // Spliced into the SQL, the single quote would end the literal early. Bound as a parameter it
    // is only a value and must come back byte for byte.
    const std::string tricky = "it's \"quoted\"; DROP TABLE t; --";
    // The empty optional is bound as NULL, which the `optional_text(2)` check below reads back as
    // nullopt.
    ASSERT_TRUE(db().execute("INSERT INTO t (id, n, label) VALUES (?1, ?2, ?3)", tricky, std::int64_t{7},
                             std::optional<std::string>{})
                    .ok());
    auto stmt = db().prepare("SELECT id, n, label FROM t WHERE id = ?1");
    ASSERT_TRUE(stmt.ok());
    // Parameters count from 1, as in `?1`, while the column getters below count from 0.
    ASSERT_TRUE(stmt->bind(1, tricky).ok());
    auto row = stmt->step();
    // Two separate answers are checked: the step succeeded, and it landed on a row.
    ASSERT_TRUE(row.ok() && *row);
    EXPECT_EQ(*stmt->text(0), tricky);
    EXPECT_EQ(*stmt->integer(1), 7);
    EXPECT_EQ(*stmt->optional_text(2), std::nullopt);
    EXPECT_EQ(*stmt->optional_integer(1), 7);
}

TEST_F(SqliteTest, StrictGettersReportTheStorageClassIndexAndName) {
    // 12.5 stays a Real in the INTEGER column, because SQLite's integer affinity converts a number
    // only when nothing is lost. The cases for column `n` depend on this.
    ASSERT_TRUE(db().execute_batch("INSERT INTO t VALUES ('a', 12.5, NULL)").ok());
    // C3 opens a two-byte UTF-8 sequence but 28 is no continuation byte, so the cast yields a Text
    // value that is broken at index 0.
    auto stmt = db().prepare("SELECT id, n, label, CAST(x'C328' AS TEXT) AS bad FROM t");
    ASSERT_TRUE(stmt.ok());
    ASSERT_TRUE(*stmt->step());

    // The getters are plain function pointers, so the lambdas capture nothing. Integer results are
    // turned into strings so that one table can hold getters of different types.
    struct Case {
        Result<std::string> (*get)(const Statement&);
        const char* want;
    };
    const Case cases[] = {
        {[](const Statement& s) -> Result<std::string> {
             TEROA_TRY(auto v, s.integer(1));
             return std::to_string(v);
         },
         "Invalid column type Real at index: 1, name: n"},
        {[](const Statement& s) -> Result<std::string> {
             // An optional getter makes room for NULL, not for another storage class: a Real is
             // refused with the same text as in the strict getter.
             TEROA_TRY(auto v, s.optional_integer(1));
             return std::to_string(v.value_or(0));
         },
         "Invalid column type Real at index: 1, name: n"},
        {[](const Statement& s) { return s.text(2); }, "Invalid column type Null at index: 2, name: label"},
        {[](const Statement& s) { return s.text(1); }, "Invalid column type Real at index: 1, name: n"},
        {[](const Statement& s) -> Result<std::string> {
             TEROA_TRY(auto v, s.integer(0));
             return std::to_string(v);
         },
         "Invalid column type Text at index: 0, name: id"},
        {[](const Statement& s) { return s.text(3); },
         "Conversion error from type Text at index: 3, invalid utf-8 sequence of 1 bytes from index 0"},
    };
    // The cases share the one row stepped to above, so a refused read must leave the statement on
    // that row.
    for (const auto& c : cases) {
        auto got = c.get(*stmt);
        ASSERT_FALSE(got.ok()) << c.want;
        EXPECT_EQ(got.error(), c.want);
    }
}

TEST_F(SqliteTest, FailuresCarrySqlitesOwnText) {
    ASSERT_TRUE(db().execute("INSERT INTO t (id) VALUES (?1)", "x").ok());
    auto dup = db().execute("INSERT INTO t (id) VALUES (?1)", "x");
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error(), "UNIQUE constraint failed: t.id");
    // An unknown column is reported by `prepare`, before any step.
    auto bad = db().prepare("SELECT nope FROM t");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "no such column: nope");
    // The first insert is valid; the error is that of the second statement, which names a table
    // that does not exist.
    auto batch = db().execute_batch("INSERT INTO t (id) VALUES ('y'); INSERT INTO missing VALUES (1);");
    ASSERT_FALSE(batch.ok());
    EXPECT_EQ(batch.error(), "no such table: missing");
}

TEST(SqliteOpen, FailsWithSqlitesTextAndRefusesNulInPath) {
    store::testing::TempDir dir;
    auto folder = Connection::open(dir.path().string());  // a folder, not a database file
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "unable to open database file");

    // SQLite creates a missing database file but not missing parent folders.
    auto missing_parent = Connection::open((dir / "no/such/dir/db.sqlite3").string());
    ASSERT_FALSE(missing_parent.ok());
    EXPECT_EQ(missing_parent.error(), "unable to open database file");

    // The explicit length 3 keeps the NUL inside the string. Handed on as a C string, the path
    // would end at "a" and name a different file.
    auto nul = Connection::open(std::string("a\0b", 3));
    ASSERT_FALSE(nul.ok());
}

TEST_F(SqliteTest, TransactionKeepsAllWritesOnSuccessAndNoneOnFailure) {
    const Result<int> kept = in_transaction(db(), [&]() -> Result<int> {
        TEROA_CHECK(db().execute("INSERT INTO t (id, n) VALUES ('a', 1)"));
        TEROA_CHECK(db().execute("INSERT INTO t (id, n) VALUES ('b', 2)"));
        return 2;
    });
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(*kept, 2);

    const Status dropped = in_transaction(db(), [&]() -> Status {
        TEROA_CHECK(db().execute("INSERT INTO t (id, n) VALUES ('c', 3)"));
        // 'a' was committed by the first transaction, so this insert fails and must take the 'c'
        // written just before with it.
        return db().execute("INSERT INTO t (id, n) VALUES ('a', 4)");  // duplicate key
    });
    ASSERT_FALSE(dropped.ok());
    EXPECT_NE(dropped.error().find("UNIQUE"), std::string::npos) << dropped.error();

    auto count = db().prepare("SELECT count(*), sum(n) FROM t");
    ASSERT_TRUE(count.ok());
    ASSERT_TRUE(*count->step());
    // Two rows with 1 + 2 = 3. Had 'c' survived, the count would be 3 and the sum 6.
    EXPECT_EQ(*count->integer(0), 2);
    EXPECT_EQ(*count->integer(1), 3);
    // The connection is usable for the next transaction after a rollback.
    EXPECT_TRUE(in_transaction(db(), [&] { return db().execute("INSERT INTO t (id) VALUES ('d')"); }).ok());
}

TEST_F(SqliteTest, AtomicWorkLandsWholeAloneOrWithinTheCallersTransaction) {
    // Alone: a transaction of its own, so a failing second write takes the first with it.
    const Status alone = atomically(db(), [&]() -> Status {
        TEROA_CHECK(db().execute("INSERT INTO t (id, n) VALUES ('a', 1)"));
        return db().execute("INSERT INTO t (id, n) VALUES ('a', 2)");
    });
    ASSERT_FALSE(alone.ok());
    EXPECT_FALSE(db().in_transaction());
    // Within a caller's transaction it opens nothing of its own; the caller decides.
    const Status nested = in_transaction(db(), [&]() -> Status {
        EXPECT_TRUE(db().in_transaction());
        // This inner write succeeds, yet the duplicate 'b' that follows fails the outer
        // transaction. If `atomically` committed on its own, 'b' would appear in the final list.
        TEROA_CHECK(atomically(db(), [&] { return db().execute("INSERT INTO t (id, n) VALUES ('b', 1)"); }));
        return db().execute("INSERT INTO t (id, n) VALUES ('b', 2)");
    });
    ASSERT_FALSE(nested.ok());
    EXPECT_TRUE(atomically(db(), [&] { return db().execute("INSERT INTO t (id, n) VALUES ('c', 3)"); }).ok());

    auto rows = db().prepare("SELECT group_concat(id) FROM t");
    ASSERT_TRUE(rows.ok());
    ASSERT_TRUE(*rows->step());
    // Only the last call left a row: 'a' was undone with its own transaction and 'b' with the
    // caller's.
    EXPECT_EQ(*rows->text(0), "c");
}

}  // namespace
}  // namespace teroa::sqlite
