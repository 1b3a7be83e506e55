/*
 * Tests the ledger that records which local files were sent for analysis and how that went. A test
 * puts rows into local_files, stages candidates, which writes PENDING requests, marks results as
 * SYNCED or FAILED, and then compares the replies and the ledger rows. Staging changes the ledger,
 * so the order of calls within a test matters: a second call sees what the first one left. The
 * clock stands still unless a test moves now_ms_, which makes exact timestamps comparable.
 */
#include "text/analysis_ledger.h"

#include <gtest/gtest.h>

#include "core/sha256.h"
#include "files/files_fixture.h"

namespace teroa::text {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class AnalysisLedgerTest : public files::testing::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        // 'off' and 'paused' each differ from the usable folder 'f' in one setting besides their
        // names and paths: a 0 in the fifth column, or PAUSED as the status. A file of theirs that
        // is not staged therefore points to that setting.
        exec(
            "INSERT INTO managed_folders VALUES ('f', 'f', '/p', 'ACTIVE', 1, 1, 1), "
            "('off', 'off', '/q', 'ACTIVE', 0, 1, 1), ('paused', 'paused', '/r', 'PAUSED', 1, 1, 1)");
    }
    // A synced file of folder f that exists on disk unless `on_disk` is false; `checksum` is SQL.
    void file(const std::string& id, const std::string& name, std::int64_t updated_at,
              const std::string& checksum = "'c1'", const std::string& folder = "f", bool on_disk = true,
              const std::string& sync_status = "SYNCED", const std::string& resource = "'res-") {
        const fs::path path = docs_ / name;
        if (on_disk) write(path, "text");
        // The default `resource` is an SQL string left open: for id "new" it is completed to
        // 'res-new'. "NULL" goes in bare, and so does `checksum`, which must bring its own quotes.
        exec(
            "INSERT INTO local_files (id, local_folder_id, file_name, local_path, resource_id, checksum, "
            "sync_status, updated_at) VALUES ('" +
            id + "', '" + folder + "', '" + name + "', '" + path.string() + "', " +
            (resource == "NULL" ? resource : resource + id + "'") + ", " + checksum + ", '" + sync_status +
            "', " + std::to_string(updated_at) + ")");
    }

    Result<LocalFileAnalysisBackfillStageResult> stage(const std::string& input_json = "null") {
        std::optional<LocalFileAnalysisBackfillStageInput> input;
        // The text "null" leaves the optional empty, as when a caller gives no input. this-> is
        // needed because the local variable hides the fixture's input template.
        if (input_json != "null") input = this->input<LocalFileAnalysisBackfillStageInput>(input_json);
        return stage_local_file_analysis_backfill(db(), input);
    }
    // file id and attempt count of each candidate.
    Strings staged(const std::string& input_json = "null") {
        auto result = stage(input_json);
        // A failure is reported here, so the empty list returned after it cannot pass for "nothing
        // staged".
        EXPECT_TRUE(result.ok()) << result.error();
        Strings out;
        if (result.ok())
            for (const LocalFileAnalysisCandidate& candidate : result->candidates)
                out.push_back(candidate.local_file_id + "#" + std::to_string(candidate.attempt_count));
        return out;
    }
    std::string mark(const std::string& results_json) {
        return reply(mark_local_file_analyses_sent(
            db(), input<LocalFileAnalysesMarkInput>(R"({"results":)" + results_json + "}")));
    }
    std::string status(const std::string& input_json = "null") {
        std::optional<LocalFileAnalysisStatusInput> input;
        if (input_json != "null") input = this->input<LocalFileAnalysisStatusInput>(input_json);
        return reply(get_local_file_analysis_status(db(), input));
    }
    // status|attempt_count|error_message of each ledger row, by file id.
    Strings ledger() {
        // The row starts with the file id and the checksum, as in mid|c1|PENDING|1|NULL. COALESCE
        // is needed because joining a NULL with || would make the whole row NULL.
        return column(
            "SELECT local_file_id || '|' || COALESCE(checksum, 'NULL') || '|' || status || '|' || "
            "attempt_count || "
            "'|' || COALESCE(error_message, 'NULL') FROM local_file_analysis_requests ORDER BY "
            "local_file_id, "
            "created_at");
    }
};

TEST_F(AnalysisLedgerTest, RequestIdHashesFileResourceAndChecksum) {
    EXPECT_EQ(analysis_request_id("file", "res", std::string("abc")), sha256_hex("file:res:abc"));
    // A missing checksum hashes like an empty one, so both lead to the same request.
    EXPECT_EQ(analysis_request_id("file", "res", std::nullopt),
              analysis_request_id("file", "res", std::string()));
    EXPECT_EQ(analysis_request_id("", "", std::nullopt), sha256_hex("::"));
    // Pins the hash function itself to a known value, as the comparisons above use it on both
    // sides.
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(analysis_request_id("a", "b", std::string("c")).size(), 64u);
}

TEST_F(AnalysisLedgerTest, StagesSyncedFilesOfSyncingFoldersOnce) {
    file("old", "old.txt", 100);
    file("new", "new.docx", 300, "NULL");
    file("mid", "mid.pdf", 200);
    file("off", "off.txt", 400, "'c1'", "off");
    file("paused", "paused.txt", 400, "'c1'", "paused");
    file("local", "local.txt", 400, "'c1'", "f", true, "LOCAL_ONLY");
    file("nores", "nores.txt", 400, "'c1'", "f", true, "SYNCED", "NULL");
    // The newest of all the rows, but without a file on disk; it must not use up a place of the
    // limit below.
    file("gone", "gone.txt", 500, "'c1'", "f", false);

    // Three files qualify, with times 300, 200 and 100. Newest first and a limit of 2 give "new"
    // and "mid", and leave "old" for the next call.
    auto result = stage(R"({"limit":2})");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(record::encode(*result),
              R"({"candidates":[{"attemptCount":1,"checksum":null,"fileName":"new.docx","localFileId":"new",)"
              R"("mimeType":"application/vnd.openxmlformats-officedocument.wordprocessingml.document",)"
              R"("resourceId":"res-new"},{"attemptCount":1,"checksum":"c1","fileName":"mid.pdf",)"
              R"("localFileId":"mid","mimeType":"application/pdf","resourceId":"res-mid"}],)"
              R"("stagedAt":"2023-11-14T22:13:20.123+00:00"})");
    // Sorted by file id, so "mid" comes before "new" here although it was staged after it.
    EXPECT_EQ(ledger(), (Strings{"mid|c1|PENDING|1|NULL", "new|NULL|PENDING|1|NULL"}));
    EXPECT_EQ(value("SELECT id FROM local_file_analysis_requests WHERE local_file_id = 'new'"),
              analysis_request_id("new", "res-new", std::nullopt));
    EXPECT_EQ(staged(), Strings{"old#1"});  // pending requests are never staged again
    EXPECT_EQ(staged(), Strings{});
    // Files that were passed over leave no row behind, so they can still be staged once they
    // qualify.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM local_file_analysis_requests WHERE local_file_id IN ('off', 'paused', "
              "'local', 'nores', 'gone')"),
        0);
}

TEST_F(AnalysisLedgerTest, LimitsAndTheReadCap) {
    struct Case {
        const char* input;
        std::size_t staged;
    };
    // Thirty text files, more than the largest limit, so the limit alone decides how many come
    // back.
    for (int i = 0; i < 30; ++i)
        file("t" + std::to_string(10 + i), "t" + std::to_string(10 + i) + ".txt", i);
    // No input means 3, anything below 1 counts as 1, and 100 is cut to 20. The last case gives
    // the fields by position, with the limit first.
    const Case cases[] = {{"null", 3},
                          {R"({"limit":0})", 1},
                          {R"({"limit":-5})", 1},
                          {R"({"limit":100})", 20},
                          {R"([2, null])", 2}};
    for (const Case& c : cases) {
        // Requests left by the previous case would be pending and shrink the choice for this one.
        exec("DELETE FROM local_file_analysis_requests");
        EXPECT_EQ(staged(c.input).size(), c.staged) << c.input;
    }
    // Of the 12 rows read for 3 candidates, ten are pictures: two come back, no further reading.
    exec("DELETE FROM local_file_analysis_requests; DELETE FROM local_files");
    // The pictures have times 100 to 109, newer than the three texts, so they fill the first ten
    // of the twelve rows and leave room for a and b only.
    for (int i = 0; i < 10; ++i)
        file("p" + std::to_string(i), "p" + std::to_string(i) + ".jpg", 100 + i);
    file("a", "a.txt", 50);
    file("b", "b.txt", 40);
    file("c", "c.txt", 30);
    EXPECT_EQ(staged(), (Strings{"a#1", "b#1"}));
    // c is reached because a and b, now pending, no longer take places among the twelve rows: ten
    // pictures, then c as the eleventh.
    EXPECT_EQ(staged(), (Strings{"c#1"}));  // the pictures are read again first
    EXPECT_EQ(decode_input<LocalFileAnalysisBackfillStageInput>(R"({"limit":"3"})").error(),
              "invalid args `input` for command `command`: invalid type: string \"3\", expected i64");
}

TEST_F(AnalysisLedgerTest, FailedRequestsAreRetriedUpToMaxAttempts) {
    // Without a checksum, as in the results marked below; the request id covers the checksum, so
    // both must agree to meet in one row.
    file("a", "a.txt", 1, "NULL");
    ASSERT_EQ(staged(), Strings{"a#1"});
    const auto fail_it = [&] {
        return mark(R"([{"localFileId":"a","resourceId":"res-a","status":"FAILED","errorMessage":"boom"}])");
    };
    EXPECT_EQ(fail_it(),
              R"({"completedAt":"2023-11-14T22:13:20.123+00:00","failedCount":1,"syncedCount":0})");
    // A failed request is staged again in its own row, with the attempt count raised from 1 to 2.
    EXPECT_EQ(staged(), Strings{"a#2"});
    EXPECT_EQ(ledger(), Strings{"a|NULL|PENDING|2|NULL"});  // the error is cleared by staging
    fail_it();
    EXPECT_EQ(staged(), Strings{"a#3"});
    fail_it();
    EXPECT_EQ(staged(), Strings{});  // three attempts with the default of 3
    // The count is compared before it is raised: 3 is below 4, so a fourth attempt starts, while
    // the default of 3 refused it.
    EXPECT_EQ(staged(R"({"maxAttempts":4})"), Strings{"a#4"});
    fail_it();
    EXPECT_EQ(staged(R"({"maxAttempts":50})"), Strings{"a#5"});  // counts as 10
    EXPECT_EQ(ledger(), Strings{"a|NULL|PENDING|5|NULL"});
    fail_it();
    // Jumps to the upper bound without more rounds. The row was marked FAILED just before, so only
    // the count can hold it back: 10 is not below 10.
    exec("UPDATE local_file_analysis_requests SET attempt_count = 10");
    EXPECT_EQ(staged(R"({"maxAttempts":50})"), Strings{});
    exec("UPDATE local_file_analysis_requests SET attempt_count = 1");
    // One attempt has been made and 1 is not below 1, so even the lowest maximum allows no retry.
    EXPECT_EQ(staged(R"({"maxAttempts":0})"), Strings{});  // counts as 1
}

TEST_F(AnalysisLedgerTest, NewChecksumStartsANewRequest) {
    file("a", "a.txt", 1);
    ASSERT_EQ(staged(), Strings{"a#1"});
    // The array form takes the fields in alphabetical order: checksum, errorMessage, localFileId,
    // resourceId, status. The mixed case of "Synced" is accepted.
    EXPECT_EQ(mark(R"([["c1", null, "a", "res-a", "Synced"]])"),
              R"({"completedAt":"2023-11-14T22:13:20.123+00:00","failedCount":0,"syncedCount":1})");
    EXPECT_EQ(staged(), Strings{});
    // A changed checksum gives another request id, so the file is staged again with a fresh count,
    // and the finished row for c1 stays as it was.
    exec("UPDATE local_files SET checksum = 'c2'");
    EXPECT_EQ(staged(), Strings{"a#1"});
    EXPECT_EQ(ledger(), (Strings{"a|c1|SYNCED|1|NULL", "a|c2|PENDING|1|NULL"}));
}

TEST_F(AnalysisLedgerTest, MarkingStatusesAndUnstagedResults) {
    EXPECT_EQ(mark("[]"),
              R"({"completedAt":"2023-11-14T22:13:20.123+00:00","failedCount":0,"syncedCount":0})");
    // None of these files was staged, so marking creates their rows with one attempt. Only
    // "synced", in any case, counts as success; "done", an empty status and "skipped" are all
    // stored as FAILED.
    EXPECT_EQ(mark(R"([{"localFileId":"x","resourceId":"r","status":"SYNCED"},)"
                   R"({"localFileId":"y","resourceId":"r","status":"done","errorMessage":"e1"},)"
                   R"({"localFileId":"z","resourceId":"r","status":""},)"
                   R"({"localFileId":"w","resourceId":"r","status":"skipped","checksum":"c"}])"),
              R"({"completedAt":"2023-11-14T22:13:20.123+00:00","failedCount":3,"syncedCount":1})");
    EXPECT_EQ(ledger(), (Strings{"w|c|FAILED|1|NULL", "x|NULL|SYNCED|1|NULL", "y|NULL|FAILED|1|e1",
                                 "z|NULL|FAILED|1|NULL"}));
    // Moves the clock from ...123 to ...128, so that the update time can be told from the creation
    // time, which must not change.
    now_ms_ += 5;
    mark(R"([{"localFileId":"y","resourceId":"r","status":"synced"}])");
    // Index 2 is y, as the rows are sorted w, x, y, z.
    EXPECT_EQ(ledger()[2], "y|NULL|SYNCED|1|NULL");  // one row; status and error replaced
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_analysis_requests WHERE local_file_id = 'y' AND "
                    "updated_at = 1700000000128 AND created_at = 1700000000123"),
              1);
    EXPECT_EQ(decode_input<LocalFileAnalysesMarkInput>(R"({"results":[{"localFileId":"x","status":"ok"}]})")
                  .error(),
              "invalid args `input` for command `command`: missing field `resourceId`");
}

TEST_F(AnalysisLedgerTest, StatusCounts) {
    EXPECT_EQ(status(),
              R"({"failedCount":0,"latestErrorMessage":null,"pendingCount":0,)"
              R"("readAt":"2023-11-14T22:13:20.123+00:00","retryableFailedCount":0,"syncedCount":0})");
    // Written directly, since marking could not give rows such varied attempt counts and times.
    // The failures have 1, 3, 5 and 99 attempts.
    exec(
        "INSERT INTO local_file_analysis_requests (id, local_file_id, resource_id, checksum, status, "
        "attempt_count, error_message, created_at, updated_at) VALUES "
        "('1', 'a', 'r', NULL, 'PENDING', 1, NULL, 1, 1), ('2', 'b', 'r', NULL, 'FAILED', 1, 'older', 1, 2), "
        "('3', 'c', 'r', NULL, 'FAILED', 3, 'newest', 1, 5), ('4', 'd', 'r', NULL, 'FAILED', 5, '', 1, 9), "
        "('5', 'e', 'r', NULL, 'SYNCED', 1, 'kept', 1, 10), ('6', 'f', 'r', NULL, 'FAILED', 99, NULL, 1, "
        "11)");
    // Only the failure with 1 attempt is below the default of 3. The latest message is "newest"
    // from time 5: the later rows have an empty message, a SYNCED status or no message, and are
    // passed over.
    EXPECT_EQ(status(),
              R"({"failedCount":4,"latestErrorMessage":"newest","pendingCount":1,)"
              R"("readAt":"2023-11-14T22:13:20.123+00:00","retryableFailedCount":1,"syncedCount":1})");
    // All four failures count, even the one with 99 attempts, so the maximum is not cut to 10 here
    // as it is for staging.
    EXPECT_NE(status(R"({"maxAttempts":100})").find(R"("retryableFailedCount":4)"), std::string::npos);
    EXPECT_NE(status(R"({"maxAttempts":-3})").find(R"("retryableFailedCount":0)"), std::string::npos);
    // A maximum of 4 by position: the failures with 1 and 3 attempts are below it.
    EXPECT_NE(status(R"([4])").find(R"("retryableFailedCount":2)"), std::string::npos);
    // Comes last because the database stays unusable from here on. Even marking an empty list
    // fails, which shows that the lock is taken before the results are looked at.
    db().poison_for_test();
    EXPECT_EQ(status(), "error: db lock failed");
    EXPECT_EQ(reply(stage()), "error: db lock failed");
    EXPECT_EQ(mark("[]"), "error: db lock failed");
}

}  // namespace
}  // namespace teroa::text
