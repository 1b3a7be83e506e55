/*
 * Checks the whole reply for one stored file: text extraction, the cut at the character limit,
 * splitting, scoring, selection, and the record that is encoded as JSON. The fixture replaces the
 * clock, the extractor and the checksum function, so no file is read and the time in the reply is
 * fixed. Tests set the file row or the prepared results first and then call run or run_text.
 * Separate tests cover the clamping of the requested limits and the decoding of the request.
 */
#include "text/local_file_key_sentences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "core/unicode.h"

namespace teroa::text {
namespace {

using Limit = std::optional<std::uint64_t>;

// An absent limit selects the default, which is different from passing 0: that is raised to the
// minimum.
LocalFileKeySentenceInput request(Limit max_chars = std::nullopt, Limit max_sentence_chars = std::nullopt,
                                  Limit max_sentences = std::nullopt, std::string id = "file-1") {
    return LocalFileKeySentenceInput{std::move(id), max_chars, max_sentence_chars, max_sentences};
}

// The two checksums differ so that a test can tell whether the reply took the stored value or the
// computed one.
const std::string stored_checksum(64, 'c');
const std::string computed_checksum(64, 'd');

// An extractor and a checksum that answer with fixed results and record what they were asked.
struct FileStandIns {
    Result<std::string> text = std::string();
    Result<std::string> checksum = computed_checksum;
    std::vector<std::string> extracted_paths;
    std::vector<std::string> checksum_paths;

    FileTextExtractor extractor() {
        // The function holds a pointer to this object, which must outlive it. The result is read
        // at call time and returned as a copy, so a test may change it between runs and use it
        // repeatedly.
        return [this](const std::string& path) {
            extracted_paths.push_back(path);
            return text;
        };
    }
    FileChecksumFunction checksummer() {
        return [this](const std::string& path) {
            checksum_paths.push_back(path);
            return checksum;
        };
    }
};

class LocalFileKeySentencesTest : public ::testing::Test {
protected:
    Result<LocalFileKeySentenceResult> run(const LocalFileKeySentenceInput& input) {
        // New functions are made for each run, but both record into the same lists, so the paths
        // add up over several runs in one test.
        return key_sentences_for_file_row(input, row, files.extractor(), files.checksummer());
    }
    Result<LocalFileKeySentenceResult> run_text(std::string text,
                                                LocalFileKeySentenceInput input = request()) {
        files.text = std::move(text);
        return run(input);
    }

    // The replaced clock lives as long as the fixture. GoogleTest builds a new fixture for each
    // test, so changes to row and files do not reach the next one.
    ScopedClock clock{[] { return instant_from_unix_millis(1'765'000'000'123); }};
    KeySentenceFileRow row{"plan.txt", "/home/user/docs/plan.txt", stored_checksum};
    FileStandIns files;
};

TEST_F(LocalFileKeySentencesTest, TwoSentenceDocumentReplyInFull) {
    const Result<LocalFileKeySentenceResult> reply = run_text("Alphaword betaword. Gammaword deltaword 7.");
    ASSERT_TRUE(reply.ok()) << reply.error();
    // The scores are the MMR values rounded to three places: 1.178132 becomes 1.178 and 1.322132
    // becomes 1.322. The second sentence is chosen first, yet the list and the combined text
    // follow the order of the document.
    EXPECT_EQ(
        record::encode(*reply),
        R"({"analyzedCharCount":42,"checksum":")" + stored_checksum +
            R"(","combinedText":"Alphaword betaword.\nGammaword deltaword 7.",)"
            R"("extractedAt":"2025-12-06T05:46:40.123+00:00","extractionMethod":"BM25_MMR_KEY_SENTENCE_V1",)"
            R"("fileName":"plan.txt","keySentences":[)"
            R"({"endOffset":19,"index":0,"score":1.178,"startOffset":0,"text":"Alphaword betaword."},)"
            R"({"endOffset":42,"index":1,"score":1.322,"startOffset":20,"text":"Gammaword deltaword 7."}],)"
            R"("localFileId":"file-1","mimeType":"text/plain","path":"/home/user/docs/plan.txt",)"
            R"("sourceCharCount":42,"status":"READY","truncated":false})");
    EXPECT_EQ(files.extracted_paths, std::vector<std::string>{"/home/user/docs/plan.txt"});
    // With a checksum in the row the checksum function must not be called at all.
    EXPECT_TRUE(files.checksum_paths.empty());
}

TEST_F(LocalFileKeySentencesTest, StatusRepliesKeepTheFileFacts) {
    struct Case {
        std::string name;
        Result<std::string> text;
        std::string status;
    };
    // These four error words are ordinary outcomes and become the status of a successful reply. An
    // extraction that succeeds with an empty string is reported as EMPTY as well.
    const Case cases[] = {
        {"missing", fail("MISSING"), "MISSING"},       {"unsupported", fail("UNSUPPORTED"), "UNSUPPORTED"},
        {"too large", fail("TOO_LARGE"), "TOO_LARGE"}, {"empty status", fail("EMPTY"), "EMPTY"},
        {"empty success", std::string(), "EMPTY"},
    };
    row.local_path = "/docs/notes.markdown";
    for (const Case& c : cases) {
        files.text = c.text;
        const Result<LocalFileKeySentenceResult> reply = run(request(5, 5, 5, "file-9"));
        ASSERT_TRUE(reply.ok()) << c.name;
        EXPECT_EQ(reply->status, c.status) << c.name;
        EXPECT_EQ(reply->local_file_id, "file-9") << c.name;
        // The name comes from the row and is not derived from the path, which was changed above.
        EXPECT_EQ(reply->file_name, "plan.txt") << c.name;
        EXPECT_EQ(reply->path, "/docs/notes.markdown") << c.name;
        EXPECT_EQ(reply->mime_type, std::nullopt) << c.name;
        EXPECT_EQ(reply->checksum, stored_checksum) << c.name;
        EXPECT_EQ(reply->extracted_at, "2025-12-06T05:46:40.123+00:00") << c.name;
        EXPECT_EQ(reply->extraction_method, "BM25_MMR_KEY_SENTENCE_V1") << c.name;
        EXPECT_TRUE(reply->key_sentences.empty()) << c.name;
        EXPECT_EQ(reply->combined_text, "") << c.name;
        EXPECT_EQ(reply->analyzed_char_count, 0u) << c.name;
        EXPECT_EQ(reply->source_char_count, 0u) << c.name;
        EXPECT_FALSE(reply->truncated) << c.name;
    }
}

// An error that is not one of the status words makes the whole call fail, and its message is
// passed on as it is.
TEST_F(LocalFileKeySentencesTest, ExtractionErrorsFailUnchanged) {
    files.text = fail("Permission denied (os error 13)");
    row.checksum.reset();
    const Result<LocalFileKeySentenceResult> reply = run(request());
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "Permission denied (os error 13)");
}

TEST_F(LocalFileKeySentencesTest, MissingStoredChecksumIsComputedForTheReplyOnly) {
    row.checksum.reset();
    Result<LocalFileKeySentenceResult> reply = run_text("Alphaword betaword. Gammaword deltaword 7.");
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->checksum, computed_checksum);
    EXPECT_EQ(files.checksum_paths, std::vector<std::string>{"/home/user/docs/plan.txt"});
    // Nothing is kept: the next call computes it again.
    reply = run_text("Alphaword betaword. Gammaword deltaword 7.");
    // The list still holds the path from the first run, so two entries mean one calculation per
    // call.
    EXPECT_EQ(files.checksum_paths.size(), 2u);

    // Also with a status word, and a checksum that cannot be computed is just null.
    files.checksum = fail("No such file or directory (os error 2)");
    files.text = fail("MISSING");
    reply = run(request());
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status, "MISSING");
    EXPECT_EQ(reply->checksum, std::nullopt);
    // The key stays in the JSON with a null value instead of being left out.
    EXPECT_THAT(record::encode(*reply), testing::HasSubstr(R"("checksum":null)"));
}

TEST(KeySentenceLimits, DefaultsAndClamps) {
    struct Case {
        LocalFileKeySentenceInput input;
        std::size_t max_chars, max_sentence_chars, max_sentences;
    };
    // Each limit is clamped on its own: 2,000 to 120,000 characters, 120 to 1,500 per sentence and
    // 3 to 40 sentences, with defaults of 80,000, 700 and 18. The rows that pass the bounds
    // themselves check that both ends are allowed.
    const Case cases[] = {
        {request(), 80'000, 700, 18},
        {request(100, 1, 0), 2'000, 120, 3},
        {request(1'000'000, 5'000, 100), 120'000, 1'500, 40},
        {request(2'000, 120, 3), 2'000, 120, 3},
        {request(120'000, 1'500, 40), 120'000, 1'500, 40},
        {request(50'000, 300, 1), 50'000, 300, 3},
        {request(std::nullopt, 2, 2), 80'000, 120, 3},
        {request(0, std::nullopt, std::nullopt), 2'000, 700, 18},
    };
    for (const Case& c : cases) {
        const KeySentenceLimits limits = effective_key_sentence_limits(c.input);
        EXPECT_EQ(limits.max_chars, c.max_chars);
        EXPECT_EQ(limits.max_sentence_chars, c.max_sentence_chars);
        EXPECT_EQ(limits.max_sentences, c.max_sentences);
    }
}

// Distinct sentences of exactly 50 characters each ("sentence 00042 ..." + padding + ".").
std::string numbered_sentences(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        std::string sentence = "sentence " + std::to_string(10000 + i) + " alpha beta gamma delta epsilon";
        // The words make 45 characters, so four z are appended and the full stop brings the
        // sentence to 50. Starting the numbers at 10000 keeps them five digits wide. With the
        // blanks between them, n sentences take 51 * n - 1 characters.
        sentence.resize(49, 'z');
        text += sentence + ".";
        if (i + 1 < count) text += " ";
    }
    return text;
}

TEST_F(LocalFileKeySentencesTest, SentenceCountLimit) {
    // Sixty candidates are more than the highest limit of 40, so the limit alone decides the size
    // in the loop below.
    const std::string text = numbered_sentences(60);
    struct Case {
        std::optional<std::uint64_t> requested;
        std::size_t items;
    };
    for (const Case& c :
         {Case{0, 3}, Case{1, 3}, Case{2, 3}, Case{7, 7}, Case{std::nullopt, 18}, Case{100, 40}}) {
        const Result<LocalFileKeySentenceResult> reply =
            run_text(text, request(std::nullopt, std::nullopt, c.requested));
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(reply->key_sentences.size(), c.items);
        // Selection works by value, but the reply must be back in document order, with strictly
        // rising indexes.
        for (std::size_t i = 1; i < reply->key_sentences.size(); ++i)
            EXPECT_LT(reply->key_sentences[i - 1].index, reply->key_sentences[i].index);
    }
    // Fewer candidates than the limit: all of them.
    const Result<LocalFileKeySentenceResult> few =
        run_text(numbered_sentences(5), request(std::nullopt, std::nullopt, 40));
    EXPECT_EQ(few->key_sentences.size(), 5u);
}

TEST_F(LocalFileKeySentencesTest, CharacterCutAtMaxChars) {
    // 40 sentences of 50 characters and 39 blanks between them: 2,039 characters.
    const std::string text = numbered_sentences(40);
    ASSERT_EQ(unicode::char_count(text), 2'039u);

    // The requested 100 is raised to 2,000, exactly the length of this text, and a text that just
    // fits is not marked as truncated.
    Result<LocalFileKeySentenceResult> reply =
        run_text(text.substr(0, 2'000), request(100, std::nullopt, 40));
    EXPECT_EQ(reply->source_char_count, 2'000u);
    EXPECT_EQ(reply->analyzed_char_count, 2'000u);
    EXPECT_FALSE(reply->truncated);

    // The sentence limit of 40 is needed here: the default of 18 would hide how many candidates
    // the cut left.
    reply = run_text(text, request(2'000, std::nullopt, 40));
    EXPECT_EQ(reply->source_char_count, 2'039u);
    EXPECT_EQ(reply->analyzed_char_count, 2'000u);
    EXPECT_TRUE(reply->truncated);
    // The cut lands inside sentence 40 (characters 1,989..2,038): its first 11 characters are a
    // tail under the length minimum, so 39 candidates remain.
    ASSERT_EQ(reply->key_sentences.size(), 39u);
    // Sentence 39 starts at 38 * 51 = 1,938 and is 50 characters long, so it ends at 1,988.
    EXPECT_EQ(reply->key_sentences.back().end_offset, 1'988u);

    // One character more in the cut makes the tail sentence 12 characters long: it counts, and
    // its offsets end at the cut.
    reply = run_text(text, request(2'001, std::nullopt, 40));
    ASSERT_EQ(reply->key_sentences.size(), 40u);
    EXPECT_EQ(reply->key_sentences.back().start_offset, 1'989u);
    EXPECT_EQ(reply->key_sentences.back().end_offset, 2'001u);
    // The number 10039 is cut to 100. Together with the word before it that still makes two terms,
    // enough to keep the tail.
    EXPECT_EQ(reply->key_sentences.back().text, "sentence 100");

    // Characters, not bytes: a Hangul text of 2,500 characters is cut at 2,000 characters.
    std::string hangul;
    // Each round adds 9 characters, so the loop ends at 2,502. The text has no terminator and
    // forms one sentence far over the 700 limit, which is why only the counts are checked.
    while (unicode::char_count(hangul) < 2'500)
        hangul += "가나다라 마바사 ";
    reply = run_text(hangul, request(2'000, std::nullopt, std::nullopt));
    EXPECT_EQ(reply->source_char_count, unicode::char_count(hangul));
    EXPECT_EQ(reply->analyzed_char_count, 2'000u);
    EXPECT_TRUE(reply->truncated);
}

TEST_F(LocalFileKeySentencesTest, SentenceTextCutButOffsetsWhole) {
    std::string long_sentence;
    for (int i = 0; long_sentence.size() < 300; ++i)
        long_sentence += "word" + std::to_string(i) + " ";
    // Cutting to 299 and adding a full stop gives exactly 300 characters, well under the 700 at
    // which a sentence would be dropped.
    long_sentence.resize(299);
    long_sentence += ".";
    const std::string text = long_sentence + " Second sentence is short.";
    const Result<LocalFileKeySentenceResult> reply = run_text(text, request(std::nullopt, 120, std::nullopt));
    ASSERT_EQ(reply->key_sentences.size(), 2u);
    // The limit shortens the returned text only; the sentence is kept and its offsets still cover
    // all 300 characters. The cut ignores word boundaries: character 120 falls inside word18 and
    // leaves word.
    EXPECT_EQ(reply->key_sentences[0].text, long_sentence.substr(0, 120));
    EXPECT_EQ(reply->key_sentences[0].end_offset, 300u);
    EXPECT_EQ(reply->combined_text, long_sentence.substr(0, 120) + "\nSecond sentence is short.");
}

TEST_F(LocalFileKeySentencesTest, SingleCandidateScoresOne) {
    const Result<LocalFileKeySentenceResult> reply = run_text("Tiny. 요구사항 계약조건 납품일 2024 정리.");
    ASSERT_EQ(reply->key_sentences.size(), 1u);
    // A lone candidate gets exactly 1.0 although its keywords, digits and lead position would give
    // another value by the usual formula.
    EXPECT_EQ(reply->key_sentences[0].score, 1.0);
    // Tiny. is too short to be a candidate, but it still takes up 5 bytes and a blank in the
    // offsets.
    EXPECT_EQ(reply->key_sentences[0].start_offset, 6u);
    EXPECT_EQ(reply->status, "READY");
}

TEST_F(LocalFileKeySentencesTest, NoUsableSentenceIsEmptyWithCounts) {
    const Result<LocalFileKeySentenceResult> reply =
        run_text("Short one. Word word word word word. The and or.");
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status, "EMPTY");
    EXPECT_TRUE(reply->key_sentences.empty());
    EXPECT_EQ(reply->combined_text, "");
    // The counts set this reply apart from the EMPTY one for a file without text, where both are
    // 0. The three sentences have 10, 25 and 11 characters, plus two blanks.
    EXPECT_EQ(reply->source_char_count, 48u);
    EXPECT_EQ(reply->analyzed_char_count, 48u);
    EXPECT_FALSE(reply->truncated);
}

TEST_F(LocalFileKeySentencesTest, IdenticalSentencesAreNotRepeatedFirst) {
    const std::string text =
        "Project alpha ships the build. Project alpha ships the build. Budget review follows later. "
        "Team meets on fridays always.";
    const Result<LocalFileKeySentenceResult> reply = run_text(text, request(std::nullopt, std::nullopt, 3));
    ASSERT_EQ(reply->key_sentences.size(), 3u);
    // The copy would cost its whole similarity; the two other sentences come before it.
    EXPECT_EQ(reply->key_sentences[0].index, 0u);
    // Sentences 0 and 1 have equal scores, so the lower position is chosen before the other. Four
    // candidates compete for three places and the copy, now paying the full 0.28, is left out. Its
    // terms are also worth less: found in two of four candidates, each has an idf of ln 2, against
    // about 1.204 for a term found in one.
    EXPECT_EQ(reply->key_sentences[1].index, 2u);
    EXPECT_EQ(reply->key_sentences[2].index, 3u);
}

TEST(LocalFileKeySentenceInputRecord, DecodesObjectAndArrayForms) {
    const auto decode = [](std::string_view text) {
        return record::decode<LocalFileKeySentenceInput>(json::parse(text).value());
    };
    // In the object form unknown keys are ignored and absent limits stay unset; only localFileId
    // is required.
    Result<LocalFileKeySentenceInput> input = decode(R"({"localFileId":"a","maxChars":5000,"other":1})");
    ASSERT_TRUE(input.ok());
    EXPECT_EQ(input->local_file_id, "a");
    EXPECT_EQ(input->max_chars, 5000u);
    EXPECT_EQ(input->max_sentences, std::nullopt);

    // The array form goes by position: id, characters, characters per sentence, sentences. A null
    // leaves its limit unset.
    input = decode(R"(["b", null, 200, 7])");
    ASSERT_TRUE(input.ok());
    EXPECT_EQ(input->local_file_id, "b");
    EXPECT_EQ(input->max_chars, std::nullopt);
    EXPECT_EQ(input->max_sentence_chars, 200u);
    EXPECT_EQ(input->max_sentences, 7u);

    // An array must have all four elements, even though the missing one could be left out of an
    // object.
    EXPECT_FALSE(decode(R"(["b", null, 200])").ok());
    EXPECT_FALSE(decode(R"({"maxChars":5000})").ok());
    // Limits must be whole numbers from 0 up. A negative or fractional value is an error and is
    // not clamped or rounded.
    EXPECT_FALSE(decode(R"({"localFileId":"a","maxChars":-1})").ok());
    EXPECT_FALSE(decode(R"({"localFileId":"a","maxSentences":2.5})").ok());
}

}  // namespace
}  // namespace teroa::text
