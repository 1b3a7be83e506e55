// The scan of candidate rows against the full-text phrase query it stands in for: the same rows,
// ranks (bit for bit), places and phrase length, on texts of repeated letters and patterns in
// several scripts, with case that only Unicode folds, NUL, broken UTF-8 and characters past the
// first plane; and the linear-time LIKE against the database's own.
#include "search/phrase_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "search/linear_search.h"
#include "store/sqlite.h"
#include "support/seeded_random.h"

namespace teroa::search {
namespace {

using Random = teroa::testing::SeededRandom;

std::string generated_text(Random& random, std::size_t pieces) {
    static const char* const vocabulary[] = {
        "a",  "A",  "aa",       "ab", "AB",       "ä",   "Ä",  "ΣΑΣ", "σας", "ς",    "회의", "록",
        " ",  ".",  "\n",       "*",  "\"",       "%",   "_",  "K",   "k",   "\xE2\x84\xAA" /* Kelvin */,
        "ß",  "ẞ",  "\xF0\x9F\x98\x80", "\xC3", "\x80", "\xFF"};
    std::string out;
    for (std::size_t i = 0; i < pieces; ++i)
        out += vocabulary[random.below(std::size(vocabulary))];
    if (random.below(5) == 0) out.insert(out.size() / 2, std::string(1, '\0'));
    return out;
}

std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string shown(const RankedMatches& ranked) {
    std::string out = "tokens " + std::to_string(ranked.phrase_tokens) + "\n";
    for (const RankedMatch& row : ranked.rows) {
        out += std::to_string(row.rowid) + " rank " + std::to_string(bits_of(row.rank)) + " column " +
               std::to_string(row.column_tokens) + " at";
        for (const int at : ranked.column_matches(row))
            out += " " + std::to_string(at);
        out += "\n";
    }
    return out;
}

TEST(PhraseScan, AnswersAsThePhraseQuery) {
    auto opened = sqlite::Connection::open(":memory:");
    ASSERT_TRUE(opened.ok()) << opened.error();
    sqlite::Connection db = std::move(opened).value();
    ASSERT_TRUE(db.execute_batch("CREATE VIRTUAL TABLE t USING fts5(id UNINDEXED, file_name, content, "
                                 "path UNINDEXED, tokenize = 'trigram')")
                    .ok());
    Random random(11);
    for (int i = 0; i < 300; ++i) {
        std::optional<std::string> content = generated_text(random, random.below(300));
        if (i % 53 == 0) content.reset();
        // Unindexed columns hold the phrases too: they must not count.
        ASSERT_TRUE(db.execute("INSERT INTO t (id, file_name, content, path) VALUES (?1, ?2, ?3, ?1)",
                               generated_text(random, 8), generated_text(random, 1 + random.below(6)), content)
                        .ok());
    }
    std::vector<std::string> phrases = {"aaa", "aaaa", "AAAAAA", "ababab", "ÄÄÄ", "ääää", "σσσ", "ΣΑΣ σας",
                                        "kkk", "KKK", "\xE2\x84\xAA\xE2\x84\xAA\xE2\x84\xAA", "ßßß", "ẞẞẞ",
                                        "회의회의", "a a a a", "*\"*", "%_%", "\xC3\x80\xC3", "\x80\x80\x80",
                                        "\xFF\xFF\xFF", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80" "a", "aa", "a"};
    for (int i = 0; i < 60; ++i)
        phrases.push_back(generated_text(random, 3 + random.below(6)));
    for (const std::string& phrase : phrases) {
        if (phrase.find('\0') != std::string::npos) continue;  // never a query
        SCOPED_TRACE("phrase \"" + phrase + "\"");
        std::string match = "\"";
        for (const char c : phrase)
            match += c == '"' ? std::string("\"\"") : std::string(1, c);
        match += "\"";
        auto expected = rank_phrase_matches(db, "t", match, 2);
        ASSERT_TRUE(expected.ok()) << expected.error();
        auto scanned = scan_phrase_matches(db, "t", phrase, {1, 2}, 2);
        ASSERT_TRUE(scanned.ok()) << scanned.error();
        if (expected->rows.empty()) {
            EXPECT_TRUE(scanned->rows.empty()) << shown(*scanned);
        } else {
            EXPECT_EQ(shown(*scanned), shown(*expected));
        }
    }
}

TEST(PhraseScan, WhichPhrasesAreScannedAndTheirCandidates) {
    EXPECT_FALSE(phrase_wants_scan("budget review"));
    EXPECT_FALSE(phrase_wants_scan("aaaa"));  // "aaa" twice: twice the list
    EXPECT_TRUE(phrase_wants_scan("aaaaa"));
    EXPECT_TRUE(phrase_wants_scan("aAaAa"));  // case alone makes no other trigram
    // 67 trigrams, none standing three times.
    EXPECT_TRUE(phrase_wants_scan("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&"));
    EXPECT_FALSE(phrase_wants_scan("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@"));
    EXPECT_EQ(phrase_candidates_query("aaaaaa", 8), "\"aaa\"");
    EXPECT_EQ(phrase_candidates_query("a\"bc", 8, "content"), "content : \"a\"\"b\" AND content : \"\"\"bc\"");
    EXPECT_EQ(phrase_candidates_query("ab", 8), "");
    EXPECT_EQ(phrase_candidates_query("abcdef", 2), "\"abc\" AND \"def\"");
}

TEST(LinearSearch, LikeContainsAnswersAsTheDatabasesLike) {
    auto opened = sqlite::Connection::open(":memory:");
    ASSERT_TRUE(opened.ok()) << opened.error();
    sqlite::Connection db = std::move(opened).value();
    auto like = db.prepare("SELECT ?1 LIKE ?2");
    ASSERT_TRUE(like.ok()) << like.error();
    Random random(5);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"aaaa b", "aaa"},     {"aaaa b", "aaaaa"},   {"AbC", "abc"},       {"ÄBC", "äbc"},
        {"xyz", ""},           {"a%b", "a%b"},        {"ab", "b%a"},        {"abab", "ab%ab"},
        {"aba", "ab%ab"},      {std::string("ab\0cd", 5), "cd"},            {"\xC3\x28", "\xEF\xBF\xBD("},
        {"프로젝트", "프%트"}, {"%%", "%%%"},         {"a", "%a%%"},
    };
    // "_" against a character of any length, and beside runs longer than a word of the search.
    for (const auto& [text, q] : std::vector<std::pair<std::string, std::string>>{
             {"a회b", "a_b"}, {"ab", "a_b"}, {"a\xF0\x9F\x98\x80" "b", "a_b"}, {"xaxbx", "a_b"}, {"_", "_"},
             {std::string(200, 'a') + " b", std::string(70, 'a') + "_" + std::string(60, 'a')},
             {std::string(129, 'a'), std::string(64, 'a') + "_" + std::string(64, 'a')},
             {std::string(128, 'a'), std::string(64, 'a') + "_" + std::string(64, 'a')},
             {"abcXdefYghi", "c_d%f_g%_i"}, {"abcXdefYgh", "c_d%f_g%h_"}})
        cases.emplace_back(text, q);
    for (int i = 0; i < 300; ++i) {
        std::string q = generated_text(random, 1 + random.below(4));
        std::erase(q, '\0');
        cases.emplace_back(generated_text(random, random.below(40)), q);
    }
    // Parts with "_" longer than the bit-parallel search takes: a stretch of a text of long runs
    // with some characters made "_", as it stands (found), with one character changed (found
    // nowhere, or elsewhere), and beside other parts; every fourth text is ASCII alone, which is
    // searched a byte a character.
    const std::vector<std::string> letters = {"a", "a", "a", "a", "A", "b", "회", "\xF0\x9F\x98\x80"};
    for (int i = 0; i < 40; ++i) {
        std::vector<std::string> chars;
        for (std::size_t n = 0; n < 3000; ++n)
            chars.push_back(random.below(50) == 0 ? letters[random.below(i % 4 == 3 ? 6 : letters.size())] : "a");
        std::string text;
        for (const std::string& c : chars)
            text += c;
        const std::size_t length = 1025 + random.below(1200);
        const std::size_t start = random.below(chars.size() - length);
        std::string q;
        for (std::size_t j = 0; j < length; ++j)
            q += random.below(3) == 0 ? "_" : chars[start + j];
        if (i % 2 == 1) q += random.below(2) == 0 ? "b" : "x";
        if (i % 5 == 2) q = "b%" + q + "%a_a";
        cases.emplace_back(text, q);
    }
    cases.emplace_back("a_b", std::string(1025, '_'));
    cases.emplace_back(std::string(1025, 'x'), std::string(1025, '_'));
    cases.emplace_back(std::string(1024, 'x'), std::string(1025, '_'));
    cases.emplace_back("a_b", std::string(1025, 'a') + "%_");
    // LIKE reads a text up to its first NUL: the part stands only past it.
    const std::string long_part = std::string(600, 'a') + "_" + std::string(600, 'a');
    cases.emplace_back(std::string(1100, 'a') + std::string(1, '\0') + std::string(3000, 'a'), long_part);
    cases.emplace_back(std::string(1300, 'A') + std::string(1, '\0') + std::string(3000, 'a'), long_part);
    // Parts with "_" of a few hundred characters but few progressions, which are searched through
    // their bitmaps: runs of one letter, and a letter at every other place.
    const std::string runs = std::string(1000, 'a') + " b\n" + std::string(1000, 'a') + " b\n";
    const std::string around_one = std::string(300, 'a') + "_" + std::string(300, 'a');
    const std::string every_other = [] {
        std::string q;
        for (int i = 0; i < 200; ++i)
            q += "a_";
        return q + "a";
    }();
    for (const auto& [text, q] : std::vector<std::pair<std::string, std::string>>{
             {runs, around_one}, {runs + std::string(300, 'A') + "x" + std::string(300, 'a'), around_one},
             {"회" + std::string(300, 'a') + "회" + std::string(300, 'a'), around_one},
             {std::string(300, 'a') + "회" + std::string(299, 'a'), around_one},
             {std::string(300, 'a') + std::string(1, '\0') + std::string(700, 'a'), around_one},
             {std::string(700, 'a') + std::string(1, '\0') + "b", around_one},
             {std::string(401, 'a'), every_other}, {std::string(400, 'a'), every_other},
             {[] { std::string t; for (int i = 0; i < 300; ++i) t += "a회"; return t; }(), every_other},
             {[] { std::string t; for (int i = 0; i < 300; ++i) t += "aab"; return t; }(), every_other},
             {runs, "b%" + around_one + "%a"}, {runs + runs, around_one + "%" + every_other}})
        cases.emplace_back(text, q);
    // Every ASCII character but NUL, read eight at a time when folded: a long part of the text,
    // as it is and with its letters' cases swapped ("%" left out, which would cut it short).
    std::string every_ascii;
    for (int round = 0; round < 12; ++round)
        for (int c = 1; c < 0x80; ++c)
            if (c != '%') every_ascii.push_back(static_cast<char>(c));
    std::string swapped = every_ascii.substr(5, 1100);
    for (std::size_t j = 0; j < swapped.size(); ++j) {
        char& c = swapped[j];
        if (j % 7 == 0) c = '_';
        else if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    cases.emplace_back(every_ascii, every_ascii.substr(5, 1100));
    cases.emplace_back(every_ascii, swapped);
    cases.emplace_back(every_ascii.substr(0, 1200) + "\x7F\xC3\xA4", swapped);
    for (const auto& [text, q] : cases) {
        SCOPED_TRACE("text \"" + text + "\" q \"" + q + "\"");
        ASSERT_TRUE(like->reset().ok());
        ASSERT_TRUE(like->bind(1, text).ok());
        ASSERT_TRUE(like->bind(2, "%" + q + "%").ok());
        auto stepped = like->step();
        ASSERT_TRUE(stepped.ok() && *stepped);
        const bool expected = like->integer(0).value() == 1;
        EXPECT_EQ(like_contains(text, q), expected);
    }
}

TEST(LinearSearch, ContainsBytes) {
    EXPECT_TRUE(contains_bytes("abc", ""));
    EXPECT_FALSE(contains_bytes("ab", "abc"));
    const std::string run(100'000, 'a');
    EXPECT_TRUE(contains_bytes(run, std::string(5000, 'a')));
    EXPECT_FALSE(contains_bytes(run, std::string(5000, 'a') + "b"));
    EXPECT_TRUE(contains_bytes(run + "b", std::string(5000, 'a') + "b"));
    EXPECT_TRUE(contains_bytes("xxabcabcabdyy", "abcabd"));
    EXPECT_FALSE(contains_bytes("xxabcabcabeyy", "abcabdabcabdabcabd"));
}

}  // namespace
}  // namespace teroa::search
