// phrase_snippet() against the built-in snippet() it must answer exactly like, on the same rows
// and phrases: hand-picked texts for each rule of the scoring and the highlighter, and generated
// ones from a small alphabet so that matches crowd, overlap and meet sentence starts.
#include "search/phrase_snippet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "store/fts5_api.h"
#include "store/sqlite.h"
#include "support/seeded_random.h"

namespace teroa::search {
namespace {

using Random = teroa::testing::SeededRandom;
using store::ensure_fts5_function;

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

// The row's snippet from only the first k of its matches, for several k: either the same answer
// as from all of them, or a request for all. Answers "complete needed differing" counts.
void cut_matches_agree(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int,
                       sqlite3_value**) {
    PhraseSnippetRequest request;
    request.phrase_tokens = api->xPhraseSize(fts, 0);
    int count = 0;
    api->xInstCount(fts, &count);
    for (int i = 0; i < count; ++i) {
        int phrase = 0;
        int column = 0;
        int offset = 0;
        api->xInst(fts, i, &phrase, &column, &offset);
        if (column == 2) request.matches.push_back(offset);
    }
    api->xColumnSize(fts, 2, &request.column_tokens);
    api->xColumnText(fts, 2, &request.text, &request.text_bytes);
    const PhraseSnippet all = compute_phrase_snippet(request);
    int complete = 0;
    int needed = 0;
    int differing = 0;
    const std::vector<int> every = request.matches;
    for (std::size_t kept = 0; kept < every.size(); kept = kept < 4 ? kept + 1 : kept * 2) {
        PhraseSnippetRequest cut = request;
        cut.matches.assign(every.begin(), every.begin() + static_cast<std::ptrdiff_t>(kept));
        cut.matches_cut = true;
        cut.last_match = every.back();
        const PhraseSnippet answer = compute_phrase_snippet(cut);
        if (answer.needs_every_match) {
            ++needed;
        } else if (answer.code == all.code && answer.text == all.text) {
            ++complete;
        } else {
            ++differing;
        }
    }
    const std::string counts =
        std::to_string(complete) + " " + std::to_string(needed) + " " + std::to_string(differing);
    sqlite3_result_text(context, counts.c_str(), -1, SQLITE_TRANSIENT);
}

TEST_F(PhraseSnippetTest, MatchesCutShortGiveTheSameAnswerOrAskForAll) {
    ASSERT_TRUE(ensure_fts5_function(*db_, "cut_matches_agree", cut_matches_agree).ok());
    const char* const pieces[] = {"ab", "abab", "b", ".", ":", " ", "  ", "\n", "x", ". ", "가"};
    Random random(5);
    for (int row = 0; row < 40; ++row) {
        std::string text;
        const std::size_t bytes = row % 4 == 0 ? 4000 : 300;
        while (text.size() < bytes)
            text += pieces[random.below(row % 2 == 0 ? 3 : std::size(pieces))];
        add("row-" + std::to_string(row), text);
    }
    // No sentence start anywhere, or only far on: the first window decides, or all are needed.
    add("letters", std::string(5000, 'a'));
    add("late-stop", std::string(3000, 'a') + ". " + std::string(50, 'a'));
    add("lead", "x. " + std::string(3000, 'a'));
    int complete = 0;
    int needed = 0;
    for (const char* q : {"aba", "bab", "abab", "aaa", "aaaaa", "b. a"}) {
        auto query = db_->prepare("SELECT rowid, cut_matches_agree(t) FROM t WHERE t MATCH ?1");
        ASSERT_TRUE(query.ok()) << query.error();
        ASSERT_TRUE(query->bind(1, phrase_of(q)).ok());
        while (*query->step()) {
            SCOPED_TRACE(std::string("query \"") + q + "\" row " + std::to_string(*query->integer(0)));
            int c = 0;
            int n = 0;
            int d = 0;
            ASSERT_EQ(std::sscanf(query->text(1)->c_str(), "%d %d %d", &c, &n, &d), 3);
            EXPECT_EQ(d, 0);
            complete += c;
            needed += n;
        }
    }
    // Both ways are taken: a cut that always asked for all would pass the check above.
    EXPECT_GT(complete, 50);
    EXPECT_GT(needed, 50);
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
}  // namespace teroa::search
