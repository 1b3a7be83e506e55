#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> query_column(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::vector<std::string> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return rows;
}

// Debian's own SQLite (3.40) answers no rows for a short non-ASCII LIKE on a trigram table, which
// breaks the search fallback for most Korean words; the bundled library must be the pinned one.
TEST(SqliteBundle, IsThePinnedVersionWithTrigramLikeForShortKoreanPatterns) {
    EXPECT_STREQ(sqlite3_libversion(), "3.53.2");
    EXPECT_EQ(sqlite3_threadsafe(), 1);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE VIRTUAL TABLE t USING fts5(body, tokenize='trigram');"
                           "INSERT INTO t(body) VALUES ('안녕하세요 여러분'), ('hello world');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    EXPECT_EQ(query_column(db, "SELECT body FROM t WHERE body LIKE '%녕하%'"),
              std::vector<std::string>{"안녕하세요 여러분"});
    EXPECT_EQ(query_column(db, "SELECT body FROM t WHERE body LIKE '%없음%'"), std::vector<std::string>{});
    sqlite3_close(db);
}

}  // namespace
