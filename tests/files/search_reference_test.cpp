// The search against the three plain statements it must answer exactly like, kept here as the
// reference: every query of a table, at several limits, before and after edits, deletions and
// rescans of a generated corpus, item for item and byte for byte, standard error lines included.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/time.h"
#include "core/unicode.h"
#include "files/file_index.h"
#include "files/folder_scan.h"
#include "files/index_progress.h"
#include "files/local_file_search.h"
#include "files/managed_folder_registry.h"
#include "files_fixture.h"
#include "search/pattern_grams.h"
#include "search/search_ways.h"
#include "store/search_grams.h"
#include "support/seeded_random.h"
#include "support/zip_writer.h"

namespace teroa::files {
namespace {

namespace fs = std::filesystem;
using search::fts_phrase;
using search::longest_search_query_bytes;
using search::matched_line;

// ---- The reference: the plain statements of each way, run as they stand. ----

struct ReferenceAnswer {
    std::vector<LocalFileSearchItem> items;
    std::string error;  // the command's error text, when it failed
    std::string lines;  // the lines written to the standard error stream
};

template <class Matched>
Result<std::vector<LocalFileSearchItem>> reference_rows(sqlite::Statement& query, Matched matched) {
    std::vector<LocalFileSearchItem> items;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return items;
        LocalFileSearchItem item;
        TEROA_TRY(item.local_file_id, query.text(0));
        TEROA_TRY(item.name, query.text(1));
        TEROA_TRY(item.path, query.text(2));
        TEROA_TRY(const std::int64_t updated, query.integer(3));
        item.updated_at = unix_millis_to_rfc3339(updated);
        TEROA_TRY(item.matched_text, matched(query));
        items.push_back(std::move(item));
    }
}

Result<std::vector<LocalFileSearchItem>> reference_phrase(sqlite::Connection& db, std::string_view q,
                                                          std::int64_t limit) {
    TEROA_TRY(sqlite::Statement query,
              db.prepare("SELECT f.id, f.file_name, f.local_path, f.updated_at, "
                         "snippet(local_file_fts, 2, '[', ']', '...', 12) "
                         "FROM local_file_fts JOIN local_files f ON f.id = local_file_fts.local_file_id "
                         "WHERE local_file_fts MATCH ?1 ORDER BY rank, f.updated_at DESC LIMIT ?2"));
    TEROA_CHECK(query.bind_all(fts_phrase(q), limit));
    return reference_rows(query, [](const sqlite::Statement& row) -> Result<std::optional<std::string>> {
        TEROA_TRY(std::optional<std::string> snippet, row.optional_text(4));
        if (snippet.has_value() && unicode::is_blank(*snippet)) snippet.reset();
        return snippet;
    });
}

Result<std::vector<LocalFileSearchItem>> reference_content(sqlite::Connection& db, std::string_view q,
                                                           std::int64_t limit) {
    TEROA_TRY(sqlite::Statement query,
              db.prepare("SELECT f.id, f.file_name, f.local_path, f.updated_at, local_file_fts.content "
                         "FROM local_file_fts JOIN local_files f ON f.id = local_file_fts.local_file_id "
                         "WHERE local_file_fts.content LIKE ?1 ORDER BY f.updated_at DESC LIMIT ?2"));
    TEROA_CHECK(query.bind_all("%" + std::string(q) + "%", limit));
    const std::string needle = unicode::to_lower(q);
    return reference_rows(query,
                          [&needle](const sqlite::Statement& row) -> Result<std::optional<std::string>> {
                              TEROA_TRY(const std::optional<std::string> content, row.optional_text(4));
                              if (!content.has_value()) return std::optional<std::string>{};
                              return matched_line(*content, needle);
                          });
}

Result<std::vector<LocalFileSearchItem>> reference_names(sqlite::Connection& db, std::string_view q,
                                                         std::int64_t limit) {
    const bool path_like =
        q.find_first_of("/\\") != std::string_view::npos || (!q.empty() && q.front() == '~');
    TEROA_TRY(
        sqlite::Statement query,
        db.prepare(path_like
                       ? "SELECT id, file_name, local_path, updated_at FROM local_files "
                         "WHERE file_name LIKE ?1 OR local_path LIKE ?1 ORDER BY updated_at DESC LIMIT ?2"
                       : "SELECT id, file_name, local_path, updated_at FROM local_files "
                         "WHERE file_name LIKE ?1 ORDER BY updated_at DESC LIMIT ?2"));
    TEROA_CHECK(query.bind_all("%" + std::string(q) + "%", limit));
    return reference_rows(query, [](const sqlite::Statement&) -> Result<std::optional<std::string>> {
        return std::optional<std::string>{};
    });
}

ReferenceAnswer reference_search(sqlite::Connection& db, const std::string& query,
                                 std::optional<std::int64_t> limit_in) {
    ReferenceAnswer answer;
    const std::int64_t limit = limit_in.has_value() ? std::clamp<std::int64_t>(*limit_in, 1, 500) : 50;
    const std::string_view q = unicode::trim(query);
    if (!q.empty()) {
        auto phrase = reference_phrase(db, q, limit);
        if (!phrase.ok()) {
            answer.lines += "local file FTS search failed; falling back to LIKE: " + phrase.error() + "\n";
        } else if (!phrase->empty()) {
            answer.items = std::move(*phrase);
            return answer;
        }
        auto content = reference_content(db, q, limit);
        if (!content.ok()) {
            answer.lines +=
                "local file content LIKE search failed; falling back to file name/path: " + content.error() +
                "\n";
        } else if (!content->empty()) {
            answer.items = std::move(*content);
            return answer;
        }
    }
    auto names = reference_names(db, q, limit);
    if (!names.ok())
        answer.error = names.error();
    else
        answer.items = std::move(*names);
    return answer;
}

// ---- The corpus. ----

using Random = teroa::testing::SeededRandom;

// Sentence ends ("done.", "note:", "끝.") are there for the snippet, which prefers to start after them.
const char* const words[] = {
    "project", "Project",  "PROJECT",  "client", "invoice",
    "the",     "and",      "week",     "team",   "final",
    "draft",   "e_t",      "100%",     "a_b",    "\"final draft\"",
    "ÄBC",     "äbc",      "näive",    "OR",     "AND",
    "NEAR",    "프로젝트", "프로",     "고객",   "일정",
    "회의록",  "마감",     "계약서를", "팀",     "주",
    "검토",    "요약",     "납품",     "디자인", "보고서",
    "확인",    "요청",     "완료",     "희귀어", "가",
    "done.",   "note:",    "끝.",
};

std::string text_of(Random& random, std::size_t lines) {
    std::string out;
    for (std::size_t l = 0; l < lines; ++l) {
        const std::size_t n = 1 + random.below(14);
        for (std::size_t w = 0; w < n; ++w) {
            if (w > 0) out += random.below(9) == 0 ? "  " : " ";
            // The rare word stands in a handful of texts only.
            const std::size_t pick = random.below(std::size(words));
            if (words[pick] == std::string("희귀어") && random.below(12) != 0) continue;
            out += words[pick];
        }
        out += random.below(5) == 0 ? "\r\n" : "\n";
    }
    if (random.below(4) == 0 && !out.empty()) out.pop_back();  // some texts end without a line break
    return out;
}

class SearchReferenceTest : public testing::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        auto lock = db().lock();
        folder_id_ = register_managed_folder(**lock, docs_, now_ms_)->local_folder_id;
    }

    fs::path file_path(std::size_t i) const {
        static const char* const dirs[] = {"clients/acme/2021", "clients/globex/2022", "메모", "notes"};
        const bool korean = i % 3 == 0;
        std::string name = (korean ? "문서-" : "doc-") + std::to_string(i);
        static const char* const kinds[] = {".txt", ".md", ".docx", ".hwpx", ".txt", ".csv"};
        return docs_ / dirs[i % std::size(dirs)] / (name + kinds[i % std::size(kinds)]);
    }

    void write_file(std::size_t i, Random& random) {
        const fs::path path = file_path(i);
        const std::string text = i % 17 == 0 ? std::string() : text_of(random, 1 + random.below(9));
        if (path.extension() == ".docx") {
            std::vector<std::string> lines;
            std::size_t start = 0;
            while (start < text.size()) {
                std::size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                lines.push_back(text.substr(start, end - start));
                start = end + 1;
            }
            write(path, teroa::testing::docx_paragraphs(lines));
        } else if (path.extension() == ".hwpx") {
            std::string section = R"(<hs:sec xmlns:hs="h" xmlns:hp="p"><hp:p><hp:run><hp:t>)";
            for (const char c : text)
                section += c == '<'   ? std::string("&lt;")
                           : c == '&' ? std::string("&amp;")
                                      : std::string(1, c);
            section += "</hp:t></hp:run></hp:p></hs:sec>";
            write(path, teroa::testing::hwpx_with({{"Contents/section0.xml", section}}, std::nullopt));
        } else {
            write(path, text);
        }
    }

    // Texts of two lengths, with the word once or twice: their ranks tie in two groups, each
    // longer than the rows the phrase way puts in order first, and interleaved by rowid.
    void write_twin(std::size_t i, std::size_t number) {
        write(docs_ / "twins" / ("twin-" + std::to_string(10 + i) + ".txt"),
              (i % 2 == 0 ? "ledger ledger " : "ledger ") + std::to_string(10 + number % 90));
    }

    // Runs of one letter and of short patterns, in both cases and two scripts: phrases whose
    // trigrams repeat, which the search finds without the full-text phrase query.
    void write_repeats(std::size_t i) {
        static const char* const units[] = {"a", "A", "ä", "Ä", "ab", "프로", "aB"};
        std::string text;
        for (std::size_t k = 0; k < 1 + i % 4; ++k) {
            for (std::size_t n = 0; n < 3 + (i * 7 + k * 5) % 40; ++n)
                text += units[(i + k) % std::size(units)];
            text += k % 2 == 1 ? "\n" : " x ";
        }
        write(docs_ / "repeats" / ("rep-" + std::to_string(i) + ".txt"), text);
    }

    // Texts where a phrase stands more times than the search keeps places of a row: its count
    // is then read from the text (ASCII) or walked (Korean), and its snippet found among the
    // first places or, when a sentence start far on decides it, among all of them.
    void write_many_places() {
        const auto times = [](const std::string& unit, std::size_t n) {
            std::string text;
            for (std::size_t k = 0; k < n; ++k)
                text += unit;
            return text;
        };
        write(docs_ / "many" / "project-runs.txt", times("project ", 4200));
        write(docs_ / "many" / "late-sentence.txt", times("aaaa x ", 4200) + "\nnote: aaaa aaaa x aaaa");
        write(docs_ / "many" / "korean-runs.txt", times("프로젝트 ", 4200));
        write(docs_ / "many" / "one-letter.txt", std::string(4300, 'a'));
    }

    void scan() { ASSERT_TRUE(scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_}).ok()); }

    static std::string shown(const std::vector<LocalFileSearchItem>& items) {
        std::string out;
        for (const auto& item : items)
            out += item.local_file_id + "|" + item.name + "|" + item.path + "|" + item.updated_at + "|" +
                   item.matched_text.value_or("<null>") + "\n";
        return out;
    }

    // Every query at every limit: the search and the reference agree on items, error and lines.
    // The folder's progress counts its indexed files as the plain statement does.
    void expect_same_answers(const std::string& phase) {
        {
            SCOPED_TRACE(phase + ": progress");
            auto progress = get_index_progress(db(), ManagedFolderCommandInput{folder_id_});
            ASSERT_TRUE(progress.ok()) << progress.error();
            EXPECT_EQ(progress->indexed_files,
                      count("SELECT COUNT(DISTINCT f.id) FROM local_file_fts t JOIN local_files f "
                            "ON f.id = t.local_file_id WHERE f.local_folder_id = '" +
                            folder_id_ + "'"));
        }
        std::vector<std::string> queries = {
            "ledger",
            "project",
            "PROJECT",
            "the",
            "team",
            "invoice",
            "ject",
            "e",
            "E",
            "a",
            "z",
            "t",
            "jec",
            "프로젝트",
            "프로",
            "프",
            "팀",
            "주",
            "가",
            "고객",
            "회의록",
            "계약",
            "계약서",
            "희귀",
            "희귀어",
            "귀어",
            "일정 마감",
            "clients/acme",
            "acme/2021",
            "globex",
            "~",
            "\\",
            "메모/",
            "doc-1",
            "문서-3",
            ".docx",
            "xylophonequartz",
            "zq",
            "%",
            "%%",
            "_",
            "__",
            "e_t",
            "a_b",
            "100%",
            "0%",
            "%o",
            "p%t",
            "_팀",
            "팀_",
            "프%트",
            "\"final",
            "\"final draft\"",
            "a\"b",
            "\"",
            "project AND client",
            "project OR team",
            "NEAR(project team)",
            "proj*",
            "^proj",
            "file_name:project",
            "content:team",
            "-project",
            "(",
            ")",
            "ÄBC",
            "äbc",
            "Äbc",
            "ä",
            "Ä",
            "näive",
            "NÄIVE",
            "week\nteam",
            "week\r\nteam",
            " 팀 ",
            "\t프로\n",
            "",
            "  ",
            "OR",
            "AND",
            "NEAR",
            "t\nt",
            "done. project",
            "note: ",
            "e. ",
            std::string(1500, 'e'),
            std::string(1100, 'x') + "%",
            std::string(4000, 'q'),
            std::string(4000, '_'),
            "aaaa",
            "AAAAAAAA",
            std::string(30, 'a'),
            std::string(45, 'a'),
            "ääää",
            "ÄÄÄÄÄÄ",
            "ababab",
            "ABABABABABAB",
            "프로프로프로",
            "프로프로프로프로프로프로프로",
            "aaaa%",
            "a%aaaa",
            "aaaaa_a",
            "aaaa x aaa",
            "x aaaa",
            std::string(70, 'a') + "%",
            "ab%" + std::string(20, 'a'),
        };
        queries.push_back([] {
            std::string q;
            for (int n = 0; n < 40; ++n)
                q += "ab";
            return q;
        }());
        const std::optional<std::int64_t> limits[] = {std::nullopt, 1, 3, 500};
        {
            auto lock = db().lock();
            // A lower pattern limit keeps the queries past it short: the database builds a phrase
            // of tens of thousands of characters in quadratic time.
            sqlite3_limit((*lock)->handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 3000);
        }
        const auto expect_answer = [](const ReferenceAnswer& expected, const std::string& lines,
                                      const Result<std::vector<LocalFileSearchItem>>& result) {
            EXPECT_EQ(lines, expected.lines);
            if (!expected.error.empty()) {
                ASSERT_FALSE(result.ok());
                EXPECT_EQ(result.error(), expected.error);
            } else {
                ASSERT_TRUE(result.ok()) << result.error();
                EXPECT_EQ(shown(*result), shown(expected.items));
            }
        };
        for (const std::string& q : queries) {
            for (const auto& limit : limits) {
                // The limit cannot change what a query of a thousand characters or more finds.
                if (q.size() > 1000 && limit.has_value()) continue;
                SCOPED_TRACE(phase + ": query \"" + q.substr(0, 40) + "\" limit " +
                             (limit ? std::to_string(*limit) : "none"));
                ReferenceAnswer expected;
                {
                    auto lock = db().lock();
                    sqlite::Connection& connection = **lock;
                    // A query past what a LIKE pattern may hold is refused before any statement.
                    const std::size_t bytes = unicode::trim(q).size();
                    expected = bytes > longest_search_query_bytes(connection)
                                   ? ReferenceAnswer{{},
                                                     "search query too long: " + std::to_string(bytes) +
                                                         " bytes, at most 2998",
                                                     ""}
                                   : reference_search(connection, q, limit);
                    // On the shared connection alone, and with the phrase way split across readers.
                    for (store::ReaderPool* readers :
                         {static_cast<store::ReaderPool*>(nullptr), &db().readers()}) {
                        SCOPED_TRACE(readers == nullptr ? "one connection" : "with readers");
                        ::testing::internal::CaptureStderr();
                        auto result = search_file_index(connection, LocalFileSearchInput{q, limit}, readers);
                        expect_answer(expected, ::testing::internal::GetCapturedStderr(), result);
                    }
                }
                // Through the command's entry, which reads beside the shared connection.
                SCOPED_TRACE("beside the shared connection");
                int reads_beside = 0;
                set_after_read_beside_for_test([&] { ++reads_beside; });
                ::testing::internal::CaptureStderr();
                auto found = search_local_files(db(), LocalFileSearchInput{q, limit});
                const std::string lines = ::testing::internal::GetCapturedStderr();
                set_after_read_beside_for_test(nullptr);
                EXPECT_EQ(reads_beside, 1);
                expect_answer(expected, lines,
                              found.ok() ? Result<std::vector<LocalFileSearchItem>>(std::move(found->items))
                                         : Result<std::vector<LocalFileSearchItem>>(found.failure()));
            }
        }
    }

    std::string folder_id_;
};

TEST_F(SearchReferenceTest, AnswersAsThePlainStatementsThroughEditsDeletesAndRescans) {
    Random random(7);
    constexpr std::size_t files = 300;
    for (std::size_t i = 0; i < files; ++i)
        write_file(i, random);
    for (std::size_t i = 0; i < 60; ++i)
        write_twin(i, i);
    for (std::size_t i = 0; i < 24; ++i)
        write_repeats(i);
    write_many_places();
    scan();  // one time for every file: every row ties on updated_at
    expect_same_answers("first scan");

    // Edits at a later time, a few deletions from disk (rows and full-text rows stay), a rescan.
    now_ms_ += 60'000;
    for (std::size_t i = 0; i < files; i += 7)
        write_file(i, random);
    for (std::size_t i = 3; i < files; i += 29)
        fs::remove(file_path(i));
    for (std::size_t i = 5; i < 60; i += 9)
        write_twin(i, i + 1);
    scan();
    expect_same_answers("after edits and a rescan");

    // Rows removed with their full-text rows, as a delivered deletion does; a reindex of others.
    now_ms_ += 60'000;
    for (std::size_t i = 5; i < files; i += 31) {
        const std::string id =
            value("SELECT id FROM local_files WHERE local_path = '" + file_path(i).string() + "'");
        auto lock = db().lock();
        ASSERT_TRUE(delete_fts_row(**lock, id).ok());
        ASSERT_TRUE((*lock)->execute("DELETE FROM local_files WHERE id = ?1", id).ok());
    }
    for (std::size_t i = 2; i < files; i += 11) {
        write_file(i, random);
        const std::string id =
            value("SELECT id FROM local_files WHERE local_path = '" + file_path(i).string() + "'");
        if (id.front() != '<') {
            ASSERT_TRUE(reindex_file(db(), LocalFileReindexInput{id}).ok());
        }
        now_ms_ += 1;
    }
    expect_same_answers("after deletions and reindexing");

    // The same index with its side index removed and built again at the next start.
    exec("DROP TABLE local_file_search_keys; DROP TABLE local_file_search_grams;");
    expect_same_answers("without the side index");
    {
        auto lock = db().lock();
        ASSERT_TRUE(store::run_schema(**lock).ok());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_search_keys"),
              count("SELECT COUNT(*) FROM local_file_fts"));
    expect_same_answers("after the side index was rebuilt");
}

// U+0000 cannot stand in any indexed text where a query reaches it: a query holding it matches
// nothing in any way, where the database would read the phrase and the patterns only up to it.
TEST_F(SearchReferenceTest, QueryHoldingNulMatchesNothingInAnyWay) {
    write(docs_ / "abc.txt", "abc only here\nab too");
    write(docs_ / "abcdef-name.txt", "nothing");
    scan();
    const std::string queries[] = {
        std::string("abc\0def", 7),  // the phrase way would fail and the content way find abc.txt
        std::string("ab\0", 3),      // the content way
        std::string("\0", 1), std::string("abcdef-name\0x", 13),  // the name way
    };
    for (const std::string& q : queries) {
        ::testing::internal::CaptureStderr();
        auto result = search_local_files(db(), LocalFileSearchInput{q, std::nullopt});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(result->items.empty()) << shown(result->items);
    }
    // Without the NUL the same queries find their files.
    auto found = search_local_files(db(), LocalFileSearchInput{"abc", std::nullopt});
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found->items.size(), 2u);
}

// A query of a megabyte gets what a query that cannot match gets: no phrase and no content hit,
// and the name way's own failure for a pattern past the database's limit.
TEST_F(SearchReferenceTest, MegabyteQueryIsRefusedWhatTheIndexHolds) {
    write(docs_ / "a.txt", "aaaa");
    scan();
    const std::string refused = "search query too long: 1048577 bytes, at most 49998";
    for (const std::string& q : {std::string(1 << 20, 'a') + "a", std::string(1 << 20, '_') + "_",
                                 "a" + std::string(1 << 20, '%')}) {
        ::testing::internal::CaptureStderr();
        auto result = search_local_files(db(), LocalFileSearchInput{q, std::nullopt});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), refused);
    }
    exec("DELETE FROM local_files");
    auto result =
        search_local_files(db(), LocalFileSearchInput{std::string((1 << 20) + 1, 'b'), std::nullopt});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), refused);
}

// The side index follows every write and deletion of a full-text row, and holds exactly the
// characters and pairs of each row's content as LIKE reads it.
TEST(SearchGrams, TermsOfContentAndPatterns) {
    EXPECT_EQ(store::content_gram_terms("aB"), "u61 b61g62 u62");
    EXPECT_EQ(store::content_gram_terms("aa"), "u61 b61g61");
    EXPECT_EQ(store::content_gram_terms(std::string("x\0y", 3)), "u78");  // LIKE stops at the NUL
    EXPECT_EQ(store::content_gram_terms("가나"), "uac00 bac00gb098 ub098");
    EXPECT_EQ(store::like_characters("\xC3\x28"), (std::vector<std::uint32_t>{0xFFFD, 0x28}));
    EXPECT_EQ(store::like_characters("\x80Z"), (std::vector<std::uint32_t>{0x80, 'z'}));
    const search::PatternGrams grams = search::pattern_grams("%a_Bc%가%");
    EXPECT_EQ(grams.terms, (std::vector<std::string>{"u61", "b62g63", "uac00"}));
    EXPECT_EQ(grams.longest_run_chars, 2u);
    EXPECT_TRUE(search::pattern_grams("%%").terms.empty());
    EXPECT_EQ(search::pattern_grams("%프로젝트%").longest_run_chars, 4u);
}

// A text with thousands of distinct pairs (the set of seen terms grows many times over) gives each
// character and pair once, in the order of its first place.
TEST(SearchGrams, TermsOfALongTextWithManyDistinctPairs) {
    teroa::testing::SeededRandom random(8);
    std::string text;
    for (int i = 0; i < 20000; ++i)
        unicode::append_utf8(text, static_cast<char32_t>(0xAC00 + random.below(400)));
    const std::vector<std::uint32_t> chars = store::like_characters(text);
    std::vector<std::string> expected;
    std::set<std::uint64_t> seen;
    char term[32];
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (seen.insert(chars[i]).second) {
            std::snprintf(term, sizeof term, "u%x", chars[i]);
            expected.emplace_back(term);
        }
        if (i + 1 < chars.size() && seen.insert((std::uint64_t{chars[i]} << 32) | chars[i + 1]).second) {
            std::snprintf(term, sizeof term, "b%xg%x", chars[i], chars[i + 1]);
            expected.emplace_back(term);
        }
    }
    ASSERT_GT(expected.size(), 10000u);
    std::string joined;
    for (const std::string& t : expected)
        joined += (joined.empty() ? "" : " ") + t;
    EXPECT_EQ(store::content_gram_terms(text), joined);
}

}  // namespace
}  // namespace teroa::files
