/*
 * Tests the search over local files from end to end: files are written to a folder, scanned into
 * the database and then queried with JSON input. A query goes through three ways in turn, a
 * full-text phrase, a substring of the content and a substring of the name or path, and a later
 * way steps in where the earlier ones find nothing or fail. A test that writes files has to call
 * scan() before it searches, since the search reads the tables and not the disk. Dropped tables
 * and a poisoned lock show which failures are only logged and which are returned.
 */
#include "files/local_file_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "files/folder_scan.h"
#include "files/managed_folder_registry.h"
#include "files_fixture.h"
#include "search/search_ways.h"
#include "support/zip_writer.h"

namespace teroa::files {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using ::testing::HasSubstr;
using search::fts_phrase;
using search::longest_search_query_bytes;
using search::matched_line;

class SearchTest : public testing::FilesTest {
protected:
    // scan() needs the id of a registered folder, so every test here starts with docs_ registered.
    // The lock ends with this function, before a test body scans or searches.
    void SetUp() override {
        FilesTest::SetUp();
        auto lock = db().lock();
        folder_id_ = register_managed_folder(**lock, docs_, now_ms_)->local_folder_id;
    }
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    void scan() { ASSERT_TRUE(scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_}).ok()); }

    // Hits as "name|matchedText" ("name|null" without one), with the standard error lines.
    Strings search(const std::string& input_json, std::string* errors = nullptr) {
        // Decoding comes before the capture, so the text checked below was written by the search
        // alone.
        const LocalFileSearchInput query = input<LocalFileSearchInput>(input_json);
        ::testing::internal::CaptureStderr();
        auto result = search_local_files(db(), query);
        // The capture ends before the result is looked at, so the early return on an error cannot
        // leave it open for the next call.
        const std::string err = ::testing::internal::GetCapturedStderr();
        // A caller that passes no errors expects silence: a way that failed and fell back then
        // fails the test even when the hits are right.
        if (errors != nullptr)
            *errors = err;
        else
            EXPECT_EQ(err, "");
        if (!result.ok()) return {"error: " + result.error()};
        Strings hits;
        for (const auto& item : result->items)
            hits.push_back(item.name + "|" + item.matched_text.value_or("null"));
        return hits;
    }

    std::string folder_id_;
};

TEST_F(SearchTest, WaysInOrder) {
    // "ET" below stands inside "net" on the second line here and inside "Meeting" in notes.md,
    // while "b-" stands in a file name and in no content.
    write(docs_ / "contract.txt", "Intro line\nThe payment terms are net thirty days.\n");
    write(docs_ / "notes.md", "Meeting about budget.\r\nPAYMENT follows.\r\n");
    write(docs_ / "ab-report.txt", "unrelated");
    scan();
    // Way 1: the phrase, with a snippet from the content.
    EXPECT_THAT(search(R"({"query": "Payment Terms"})"),
                ::testing::ElementsAre("contract.txt|...[payment terms] ..."));
    // Way 1 matches in either indexed column; a name-only hit has no content snippet to show.
    EXPECT_THAT(search(R"({"query": "report"})"), ::testing::ElementsAre("ab-report.txt|unrelated"));
    // Two characters: too short for the trigram phrase, so the content substring answers, with
    // the first line holding it in any case of ASCII letters.
    EXPECT_THAT(search(R"({"query": "ET"})"),
                ::testing::UnorderedElementsAre("notes.md|Meeting about budget.",
                                                "contract.txt|The payment terms are net thirty days."));
    // Way 3: a name that no content holds.
    EXPECT_THAT(search(R"({"query": "b-"})"), ::testing::ElementsAre("ab-report.txt|null"));
    // When no way finds anything the result is an empty list, not an error.
    EXPECT_THAT(search(R"({"query": "zz"})"), ::testing::IsEmpty());
}

// A trigram index needs at least three characters. "계약" has two, so the content substring finds it
// and the whole line comes back; "계약서는" with four and "회의록" with exactly three go through the
// phrase and come back as snippets with brackets.
TEST_F(SearchTest, KoreanTwoSyllableWordInsideADocument) {
    write(docs_ / "계획.docx",
          teroa::testing::docx_paragraphs({"프로젝트 개요", "이번 계약서는 다음 달에 갱신됩니다."}));
    write(
        docs_ / "other.hwpx",
        teroa::testing::hwpx_with(
            {{"Contents/section0.xml",
              R"(<hs:sec xmlns:hs="h" xmlns:hp="p"><hp:p><hp:run><hp:t>회의록 요약</hp:t></hp:run></hp:p></hs:sec>)"}},
            std::nullopt));
    scan();
    EXPECT_THAT(search(R"({"query": "계약"})"),
                ::testing::ElementsAre("계획.docx|이번 계약서는 다음 달에 갱신됩니다."));
    // Paragraphs are stored as lines of their own, so the snippet runs from the first one over a
    // line break into the second.
    EXPECT_THAT(search(R"({"query": "계약서는"})"),
                ::testing::ElementsAre(HasSubstr("계획.docx|프로젝트 개요\n이번 [계약서")));
    EXPECT_THAT(search(R"({"query": "회의록"})"), ::testing::ElementsAre("other.hwpx|[회의록] 요약"));
}

TEST_F(SearchTest, QueryCharactersAreNotSyntax) {
    write(docs_ / "quoted.txt", "He said \"final draft\" twice.");
    // "h%y" has three characters, but no text holds it literally, so the phrase finds nothing. As
    // a pattern it then fits from the "h" of "growth" to the "y" of "year".
    write(docs_ / "percent.txt", "growth of 100% this year\nnext line");
    write(docs_ / "under_score.txt", "snake_case names");
    scan();
    // The quote marks belong to the phrase, so the bracket opens in front of the quote in the
    // text.
    EXPECT_THAT(search(R"({"query": "\"final draft\""})"),
                ::testing::ElementsAre(HasSubstr("quoted.txt|He said [\"final")));
    EXPECT_THAT(search(R"({"query": "a\"b"})"), ::testing::IsEmpty());
    // "%" and "_" are wildcards in the content and name ways; the literal query stands on no line.
    EXPECT_THAT(search(R"({"query": "h%y"})"), ::testing::ElementsAre("percent.txt|null"));
    // As a pattern "k_" means "k" and any one character, which fits the "ke" of "snake_case".
    EXPECT_THAT(search(R"({"query": "k_"})"), ::testing::ElementsAre("under_score.txt|null"));
    // Three characters are enough for the phrase, which takes "_" literally, so this hit does get
    // its brackets.
    EXPECT_THAT(search(R"({"query": "e_c"})"),
                ::testing::ElementsAre(HasSubstr("under_score.txt|snak[e_c]")));
    // A phrase runs across a line break.
    EXPECT_THAT(search(R"({"query": "year\nnext"})"),
                ::testing::ElementsAre(HasSubstr("percent.txt|...s [year\nnext]")));
}

TEST_F(SearchTest, PathLikeQueriesAlsoMatchPaths) {
    write(docs_ / "clients/acme/plan.txt", "x");
    scan();
    // "acme" is only a directory name, and without a separator the query is not tested against
    // paths. The slash in "acme/" brings the path in.
    EXPECT_THAT(search(R"({"query": "acme"})"), ::testing::IsEmpty());
    EXPECT_THAT(search(R"({"query": "acme/"})"), ::testing::ElementsAre("plan.txt|null"));
    EXPECT_THAT(search(R"({"query": "clients\\"})"), ::testing::IsEmpty());  // no such backslash in the path
    EXPECT_THAT(search(R"({"query": "~"})"), ::testing::IsEmpty());
}

TEST_F(SearchTest, EmptyQueryAndLimits) {
    // The 600 rows go straight into local_files and exceed the upper limit of 500, so the cap
    // shows. updated_at grows with i, which makes file600.txt the newest.
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO local_files (id, local_folder_id, file_name, local_path, updated_at) "
        "SELECT 'id-' || i, 'f', 'file' || i || '.txt', '/x/file' || i || '.txt', i FROM n");
    struct Case {
        const char* input;
        std::size_t hits;
    };
    // A null or absent limit means 50; other values are brought into the range 1 to 500, so 0 and
    // -7 give 1, 10000 gives 500 and 7 stays 7. A query of white space alone counts as empty and
    // lists files.
    const Case cases[] = {
        {R"({"query": ""})", 50},
        {R"({"query": "  \t"})", 50},
        {R"({"query": "", "limit": null})", 50},
        {R"(["", null])", 50},
        {R"({"query": "", "limit": 0})", 1},
        {R"({"query": "", "limit": -7})", 1},
        {R"({"query": "", "limit": 1})", 1},
        {R"({"query": "", "limit": 10000})", 500},
        {R"({"query": "", "limit": 7})", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search(c.input).size(), c.hits) << c.input;
    const Strings newest = search(R"({"query": " ", "limit": 3})");
    EXPECT_EQ(newest, (Strings{"file600.txt|null", "file599.txt|null", "file598.txt|null"}));
    // A fraction is refused rather than rounded, the array form needs both elements, and the
    // object form needs the query though not the limit.
    EXPECT_FALSE(decode_input<LocalFileSearchInput>(R"({"query": "", "limit": 2.5})").ok());
    EXPECT_FALSE(decode_input<LocalFileSearchInput>(R"([""])").ok());
    EXPECT_FALSE(decode_input<LocalFileSearchInput>(R"({"limit": 3})").ok());
}

TEST_F(SearchTest, ReplyShape) {
    write(docs_ / "a.txt", "hello world");
    scan();
    auto result = search_local_files(db(), input<LocalFileSearchInput>(R"({"query": "zzz-no"})"));
    EXPECT_EQ(reply(result), R"({"items":[]})");
    // "a.t" stands in the name only, yet matchedText is filled from the content because the phrase
    // way made the hit.
    result = search_local_files(db(), input<LocalFileSearchInput>(R"({"query": "a.t"})"));
    const std::string id = value("SELECT id FROM local_files");
    EXPECT_EQ(reply(result), R"({"items":[{"localFileId":")" + id +
                                 R"(","matchedText":"hello world","name":"a.txt","path":")" +
                                 (docs_ / "a.txt").string() +
                                 R"(","updatedAt":"2023-11-14T22:13:20.123+00:00"}]})");
}

TEST_F(SearchTest, LongLineIsCutByCharacters) {
    // The line has 1 + 250 = 251 characters of three bytes each, and 180 of them are kept, which
    // is 540 bytes. The blanks are trimmed before the cut; otherwise the two leading ones would
    // use up part of the 180.
    std::string line = "키";
    for (int i = 0; i < 250; ++i)
        line += "가";
    write(docs_ / "long.txt", "  " + line + "  \n");
    scan();
    // Two characters are too few for the phrase, so the answer is the matched line and not a
    // snippet.
    const Strings hits = search(R"({"query": "키가"})");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], "long.txt|" + line.substr(0, 180 * 3));
}

TEST_F(SearchTest, MissingFullTextTableFallsBackWithTwoLines) {
    write(docs_ / "budget.txt", "numbers");
    scan();
    // Both content ways read this table, so its loss is logged twice, in the order of the tries.
    // The name way does without it and still answers.
    exec("DROP TABLE local_file_fts");
    std::string errors;
    EXPECT_THAT(search(R"({"query": "budget"})", &errors), ::testing::ElementsAre("budget.txt|null"));
    EXPECT_EQ(errors,
              "local file FTS search failed; falling back to LIKE: no such table: local_file_fts\n"
              "local file content LIKE search failed; falling back to file name/path: no such table: "
              "local_file_fts\n");
    // Now the last way fails too, and its error is returned because nothing is left to fall back
    // to.
    exec("DROP TABLE local_files");
    EXPECT_THAT(search(R"({"query": "budget"})", &errors),
                ::testing::ElementsAre("error: no such table: local_files"));
    // The lock fails before any way is tried; search() gets no errors here and so also checks that
    // nothing was logged.
    db().poison_for_test();
    EXPECT_THAT(search(R"({"query": "budget"})"), ::testing::ElementsAre("error: db lock failed"));
}

// A term no way could test against a text is refused at once: no statement runs for it, so even
// without any table nothing is tried and nothing is written to standard error.
TEST_F(SearchTest, TermPastThePatternLimitIsRefusedBeforeAnyStatement) {
    std::size_t longest = 0;
    {
        // The limit belongs to the connection and the helper reads it on each call, so 3000 gives
        // 3000 - 2 = 2998 at once. The block gives the lock back before scan() and search() run.
        auto lock = db().lock();
        EXPECT_EQ(longest_search_query_bytes(**lock), 49'998u)
            << "the database's limit of a LIKE pattern, less its two wildcards";
        // A lower limit keeps the terms at it short enough for a quick test.
        sqlite3_limit((*lock)->handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 3000);
        longest = longest_search_query_bytes(**lock);
    }
    ASSERT_EQ(longest, 2998u);
    const std::string body(longest, 'a');
    write(docs_ / "long.txt", body + " end");
    scan();
    // At the limit the term is searched; white space around it does not count.
    EXPECT_THAT(search(R"({"query": "  )" + body + R"(  "})"),
                ::testing::ElementsAre(HasSubstr("long.txt|")));
    // A term at the limit that fits no text is still searched and ends as an empty result, not as
    // an error.
    EXPECT_THAT(search(R"({"query": ")" + std::string(longest - 1, 'b') + R"(b"})"), ::testing::IsEmpty());
    exec("DROP TABLE local_file_fts");
    exec("DROP TABLE local_files");
    struct Case {
        std::size_t bytes;
        std::string unit;
    };
    // The limit counts bytes, not characters: "회" repeated 2000 times makes 6000 bytes and is
    // refused, although 2000 is below 2998.
    for (const Case& c :
         {Case{longest + 1, "a"}, Case{10'000'000, "a"}, Case{6'000, "%_"}, Case{6'000, "회"}}) {
        std::string term;
        while (term.size() < c.bytes)
            term += c.unit;
        SCOPED_TRACE(c.unit + " x " + std::to_string(term.size()));
        EXPECT_THAT(search(R"({"query": ")" + term + R"("})"),
                    ::testing::ElementsAre("error: search query too long: " + std::to_string(term.size()) +
                                           " bytes, at most 2998"));
    }
}

// Without the file rows the first two ways fail in their own words even for a query that no
// full-text row holds.
TEST_F(SearchTest, MissingFileTableFailsEveryWay) {
    write(docs_ / "budget.txt", "numbers");
    scan();
    // The full-text table stays, yet the first two ways name local_files in their errors, so they
    // depend on both tables.
    exec("DROP TABLE local_files");
    for (const char* query : {R"({"query": "numbers"})", R"({"query": "nowhere"})"}) {
        SCOPED_TRACE(query);
        std::string errors;
        EXPECT_THAT(search(query, &errors), ::testing::ElementsAre("error: no such table: local_files"));
        EXPECT_EQ(errors,
                  "local file FTS search failed; falling back to LIKE: no such table: local_files\n"
                  "local file content LIKE search failed; falling back to file name/path: no such table: "
                  "local_files\n");
    }
}

// fts_phrase puts the text in double quotes and doubles those inside, so OR and * lose their
// meaning as query syntax. The two quotes after "b" become four, and the closing one makes five.
TEST(SearchHelpers, PhraseAndMatchedLine) {
    EXPECT_EQ(fts_phrase("plain"), "\"plain\"");
    EXPECT_EQ(fts_phrase("a\"b\"\""), "\"a\"\"b\"\"\"\"\"");
    EXPECT_EQ(fts_phrase("x OR y*"), "\"x OR y*\"");
    // matched_line compares one line at a time without regard to case and returns the line as
    // written, less its carriage return. A text with a line break therefore fits no line.
    EXPECT_EQ(matched_line("one\r\nTwo Words\r\n", "two"), "Two Words");
    EXPECT_EQ(matched_line("one\ntwo", "one\ntwo"), std::nullopt);
    EXPECT_EQ(matched_line("   \nx", " "), std::nullopt);  // the first holding line is blank
    // Case is folded beyond ASCII here: "ä" finds "Ä".
    EXPECT_EQ(matched_line("ÄBC", "äb"), "ÄBC");
}

}  // namespace
}  // namespace teroa::files
