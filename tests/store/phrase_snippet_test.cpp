// phrase_snippet() against the built-in snippet() it must answer exactly like, on the same rows
// and phrases: hand-picked texts for each rule of the scoring and the highlighter, and generated
// ones from a small alphabet so that matches crowd, overlap and meet sentence starts.
#include "store/phrase_snippet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/sqlite.h"
#include "support/seeded_random.h"

namespace teroa::store {
namespace {

using Random = teroa::testing::SeededRandom;

std::string phrase_of(std::string_view q) {
    std::string phrase = "\"";
    for (const char c : q) {
        if (c == '"') phrase.push_back('"');
        phrase.push_back(c);
    }
    return phrase + "\"";
}

class PhraseSnippetTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = sqlite::Connection::open(":memory:");
        ASSERT_TRUE(opened.ok()) << opened.error();
        db_.emplace(std::move(opened).value());
        ASSERT_TRUE(db_->execute_batch("CREATE VIRTUAL TABLE t USING fts5(id UNINDEXED, file_name, content, "
                                       "path UNINDEXED, tokenize = 'trigram')")
                        .ok());
        ASSERT_TRUE(ensure_phrase_snippet(*db_).ok());
    }

    void add(const std::string& name, const std::optional<std::string>& content) {
        ASSERT_TRUE(db_->execute("INSERT INTO t (id, file_name, content, path) VALUES ('x', ?1, ?2, 'p')",
                                 name, content)
                        .ok());
    }

    // Every row the phrase matches, at several window sizes and markers: the two functions agree.
    // Returns how many rows matched, so that a table of queries cannot pass by matching nothing.
    int expect_same(const std::string& q) {
        struct Form {
            const char* open;
            const char* close;
            const char* ellipsis;
            int tokens;
        };
        static const Form forms[] = {{"[", "]", "...", 12},
                                     {"[", "]", "...", 1},
                                     {"<b>", "</b>", "…", 3},
                                     {"", "", "", 20},
                                     {"{", "}", "~", 64}};
        int rows = 0;
        for (const Form& form : forms) {
            auto query = db_->prepare(
                "SELECT rowid, s IS NULL, hex(s), p IS NULL, hex(p) FROM (SELECT rowid, "
                "snippet(t, 2, ?2, ?3, ?4, ?5) AS s, phrase_snippet(t, 2, ?2, ?3, ?4, ?5) AS p FROM t "
                "WHERE t MATCH ?1) ORDER BY rowid");
            EXPECT_TRUE(query.ok()) << query.error();
            if (!query.ok()) return rows;
            EXPECT_TRUE(
                query->bind_all(phrase_of(q), form.open, form.close, form.ellipsis, form.tokens).ok());
            for (;;) {
                auto found = query->step();
                EXPECT_TRUE(found.ok()) << found.error();
                if (!found.ok() || !*found) break;
                if (form.tokens == 12) ++rows;
                SCOPED_TRACE("query \"" + q + "\" row " + std::to_string(*query->integer(0)) + " tokens " +
                             std::to_string(form.tokens));
                // Bytes, not text: a snippet may cut a character or carry an invalid byte.
                EXPECT_EQ(*query->integer(1), *query->integer(3));
                EXPECT_EQ(*query->text(2), *query->text(4));
            }
        }
        return rows;
    }

    std::optional<sqlite::Connection> db_;
};

TEST_F(PhraseSnippetTest, AnswersAsSnippetOnHandPickedTexts) {
    const std::string spaces(5000, ' ');
    const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
        {"empty.txt", ""},
        {"short.txt", "pr"},
        {"null.txt", std::nullopt},
        {"project-name.txt", "nothing of it here, only the name holds it"},
        {"exact.txt", "project"},
        {"one.txt", "a few words before the project and a few words after it"},
        {"start.txt", "project at the very start of a long enough text to be cut"},
        {"end.txt", "a long enough text to be cut with the match at its very end: project"},
        {"sentences.txt",
         "Intro. The project: plan.  project\n\tproject. x and more words to fill the rest of "
         "it.\r\nproject"},
        {"colon.txt", "words:project words: project words :project ok. project."},
        {"crowd.txt", "projectprojectproject project project"},
        {"repeat.txt", std::string(200, 'e')},
        {"repeat-sentences.txt", "eeee. eeee. eeee: eeee eeeeeeeeeeeeeeee. e. ee. eee"},
        {"korean.txt", "프로젝트 회의록. 프로젝트: 고객 프로젝트\n프로젝트 일정 마감 프로젝트"},
        {"case.txt", "PROJECT Project pRoJeCt ÄBC äbc Äbc and a tail of words"},
        {"nul.txt", std::string("pro\0ject project\0 x. \0project tail of \0\0 words project", 52)},
        {"lead-nul.txt", std::string("\0\0project and then some words to cut", 36)},
        {"invalid.txt",
         "\x80"
         "abc project \xC3(project \xE0\x80\x80 project. \xBF\xBFproject \xF0\x9F\x98 end"},
        {"lone.txt", "ab\x80\x80 project. \x80project"},
        // Lone continuation bytes only past the first sixteen bytes (after a NUL, after ASCII),
        // where texts are read sixteen bytes at a time.
        {"late-lone.txt", std::string("a long first sentence. x") + '\0' + "\x80\x80 project. then project"},
        {"late-lone-ascii.txt", std::string(300, 'w') + " project. z\x80 project " + std::string(300, 'v')},
        {"blank-run.txt", "start." + spaces + "project" + spaces + "project. " + spaces + "\n"},
        {"long-phrase.txt", "a really long phrase that spans more than twelve tokens, a really long phrase"},
        {"quote.txt", "the \"final draft\" of the project \"final"},
    };
    for (const auto& [name, content] : rows)
        add(name, content);
    const char* const queries[] = {
        "project",         "PROJECT",  "pro",    "ject",  "eee",
        "eeeeeeeeeeeeeee", "프로젝트", "회의록", "äbc",   "abc",
        "ject pr",         "o. the",   ". e",    "ee. e", "a really long phrase that spans",
        "\"final",         "name",     "words",
    };
    for (const char* q : queries)
        EXPECT_GT(expect_same(q), 0) << q;
}

TEST_F(PhraseSnippetTest, AnswersAsSnippetOnGeneratedTexts) {
    // Pieces whose matches overlap and crowd, with full stops, colons and white space between;
    // the last two (a lone continuation byte, a lead byte with none) only in every third text.
    const char* const pieces[] = {"ab", "abab", "b",  "ba",   ".", ":",     " ",  "  ", "\n",   "\t",  "\r\n",
                                  "Ab", "AB",   "가", "가가", "x", "words", ". ", ": ", "\x80", "\xC3"};
    Random random(11);
    const auto text_of = [&](std::size_t bytes, bool odd_bytes) {
        std::string text;
        while (text.size() < bytes)
            text += pieces[random.below(std::size(pieces) - (odd_bytes ? 0 : 2))];
        return text;
    };
    for (int row = 0; row < 300; ++row)
        add("row-" + std::to_string(row), text_of(random.below(row % 10 == 0 ? 3000 : 120), row % 3 == 0));
    // A few long texts, for the reading by whole words and for windows far into them.
    for (int row = 0; row < 4; ++row)
        add("long-" + std::to_string(row), text_of(20'000, row == 0));
    const char* const queries[] = {"aba", "bab", "abab",   "ababab", "b. a",
                                   ". a", "a b", "가가가", "b가b",   ": a",
                                   "bbb", "wor", "ab\na",  "b. ab",  "abababababababab"};
    for (const char* q : queries)
        EXPECT_GT(expect_same(q), 0) << q;
}

TEST_F(PhraseSnippetTest, RefusesQueriesOfMoreThanOnePhrase) {
    add("a.txt", "project team");
    auto query =
        db_->prepare("SELECT phrase_snippet(t, 2, '[', ']', '...', 12) FROM t WHERE t MATCH 'proj team'");
    ASSERT_TRUE(query.ok());
    auto found = query->step();
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), "phrase_snippet() serves a query of one phrase");
    // Registering again changes nothing.
    EXPECT_TRUE(ensure_phrase_snippet(*db_).ok());
}

}  // namespace
}  // namespace teroa::store
