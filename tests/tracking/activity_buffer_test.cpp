/*
 * Follows entries in the local activity buffer from recording, through staging for sync, to being
 * marked with an outcome. A staged entry becomes pending and is held back until its lease runs
 * out, while a mark decides whether it is due again at once. The tests drive the commands through
 * the database and the clock value now_ms_, both taken from the fixture, so time moves only when a
 * test changes it. Staging alters the rows it returns, which makes the order and number of staging
 * calls part of each test.
 */
#include "tracking/activity_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracking_fixture.h"

namespace teroa::tracking {
namespace {

// The helpers go through the real commands instead of writing rows, so a test starts from states
// the commands produce unless it calls exec itself.
class ActivityBufferTest : public testing::TrackingTest {
protected:
    // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value.
    // After a failure the caller receives an empty id.
    std::string add(std::string_view input_json) {
        const auto recorded = record_activity_context(db(), input<ActivityContextRecordInput>(input_json));
        EXPECT_TRUE(recorded.ok()) << recorded.error();
        return recorded.ok() ? recorded->local_activity_id : std::string();
    }
    // The name is pasted into the JSON without escaping, so it must not contain quotes or
    // backslashes. The times are placeholders, as the buffer does not parse them.
    std::string add_app(const std::string& app) {
        return add(R"({"appName":")" + app + R"(","capturedAt":"c","endedAt":"e","startedAt":"s"})");
    }
    // Returns app names, not row ids, since tests choose those names. Each call really stages:
    // what it returns becomes pending, so a second call at the same time does not see it again.
    std::vector<std::string> stage_ids(const std::optional<ActivityContextSyncStageInput>& stage_input = {}) {
        std::vector<std::string> ids;
        const auto staged = stage_activity_contexts_for_sync(db(), stage_input);
        EXPECT_TRUE(staged.ok()) << staged.error();
        if (staged.ok())
            for (const auto& item : staged->activities)
                ids.push_back(item.app_name);
        return ids;
    }
    // Gives the reply as text, either the JSON answer or a string starting with "error: ", so
    // tests can compare both outcomes the same way.
    std::string mark(std::string_view input_json) {
        return reply(mark_activity_context_synced(db(), input<ActivityContextSyncInput>(input_json)));
    }
};

TEST_F(ActivityBufferTest, RecordStoresTheEntryAsGiven) {
    // The input is odd on purpose: an empty name, an unparsable time, a negative duration and
    // surrounding spaces are all stored unchanged. The unknown key "extra" is ignored.
    const auto recorded = record_activity_context(
        db(), input<ActivityContextRecordInput>(
                  R"({"appName":"","capturedAt":"not a time","durationSeconds":-3,"endedAt":" e ",)"
                  R"("roomId":null,"startedAt":"2025-03-01T10:00:00Z","windowTitle":"  T  ","extra":true})"));
    ASSERT_TRUE(recorded.ok()) << recorded.error();
    // The id is generated, so the expected reply is built from the returned one. The clock value
    // 1700000000123 ms is the recordedAt time shown here.
    EXPECT_EQ(reply(recorded),
              R"({"localActivityId":")" + recorded->local_activity_id +
                  R"(","recordedAt":"2023-11-14T22:13:20.123+00:00","syncStatus":"LOCAL_ONLY"})");
    EXPECT_EQ(recorded->local_activity_id.size(), 36u);
    EXPECT_EQ(
        rows("SELECT server_activity_log_id, room_id, app_name, window_title, duration_seconds, started_at, "
             "ended_at, captured_at, sync_status, created_at, updated_at FROM local_activity_buffer"),
        std::vector<std::string>{"NULL|NULL||  T  |-3|2025-03-01T10:00:00Z| e |not a "
                                 "time|LOCAL_ONLY|1700000000123|1700000000123"});
}

TEST_F(ActivityBufferTest, RecordInputDecodesStrictly) {
    struct Case {
        const char* input;
        const char* error;
    };
    // Numbers are not converted: 1.5 and "3" are both refused, and 9223372036854775808 is one more
    // than the largest signed 64-bit value. The array with six items shows that trailing optional
    // fields may not be left out.
    const std::vector<Case> cases = {
        {R"({"appName":"a","capturedAt":"c","durationSeconds":1.5,"endedAt":"e","startedAt":"s"})",
         "invalid type: floating point `1.5`, expected i64"},
        {R"({"appName":"a","capturedAt":"c","durationSeconds":"3","endedAt":"e","startedAt":"s"})",
         "invalid type: string \"3\", expected i64"},
        {R"({"appName":"a","capturedAt":"c","durationSeconds":9223372036854775808,"endedAt":"e","startedAt":"s"})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"appName":1,"capturedAt":"c","endedAt":"e","startedAt":"s"})",
         "invalid type: integer `1`, expected a string"},
        // Missing keys are reported in key order.
        {R"({"appName":"a"})", "missing field `capturedAt`"},
        {R"({"startedAt":"s","endedAt":"e"})", "missing field `appName`"},
        {R"(["a","c",null,"e",null,"s"])",
         "invalid length 6, expected struct ActivityContextRecordInput with 7 elements"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            reply(decode_input<ActivityContextRecordInput>(c.input, "record_activity_context")),
            std::string("error: invalid args `input` for command `record_activity_context`: ") + c.error)
            << c.input;
    }
    // Array items follow the key order: appName, capturedAt, durationSeconds, endedAt, roomId,
    // startedAt, windowTitle. Reordering the fields would silently change what each position
    // means.
    const auto array_form = decode_input<ActivityContextRecordInput>(R"(["a","c",7,"e","r","s","w"])");
    ASSERT_TRUE(array_form.ok()) << array_form.error();
    EXPECT_EQ(array_form->duration_seconds, 7);
    EXPECT_EQ(array_form->room_id, "r");
    EXPECT_EQ(array_form->window_title, "w");
}

TEST_F(ActivityBufferTest, StagingAnEmptyBufferAnswersNoActivities) {
    EXPECT_EQ(reply(stage_activity_contexts_for_sync(db(), std::nullopt)),
              R"({"activities":[],"stagedAt":"2023-11-14T22:13:20.123+00:00"})");
}

TEST_F(ActivityBufferTest, StagingHandsOutItemsWithTheirKeysAndMarksThemPending) {
    const std::string id = add(R"({"appName":"editor","capturedAt":"c","durationSeconds":12,"endedAt":"e",)"
                               R"("roomId":"room-1","startedAt":"s","windowTitle":"w"})");
    add(R"({"appName":"bare","capturedAt":"c2","endedAt":"e2","startedAt":"s2"})");
    // Moves the clock so the staging time, ending in .133, can be told from the recording time.
    now_ms_ += 10;
    const auto staged = stage_activity_contexts_for_sync(db(), std::nullopt);
    ASSERT_TRUE(staged.ok()) << staged.error();
    ASSERT_EQ(staged->activities.size(), 2u);
    EXPECT_EQ(
        record::encode(staged->activities[0]),
        R"({"appName":"editor","capturedAt":"c","durationSeconds":12,"endedAt":"e","localActivityId":")" +
            id + R"(","roomId":"room-1","startedAt":"s","windowTitle":"w"})");
    // The expected prefix is 69 characters long and stops before the generated id, which this test
    // did not keep. It shows a missing duration written as null, not left out.
    EXPECT_EQ(record::encode(staged->activities[1]).substr(0, 69),
              R"({"appName":"bare","capturedAt":"c2","durationSeconds":null,"endedAt":)");
    EXPECT_EQ(staged->staged_at, "2023-11-14T22:13:20.133+00:00");
    // DISTINCT gives a single row only if both entries received the same status and the same time.
    EXPECT_EQ(rows("SELECT DISTINCT sync_status, updated_at FROM local_activity_buffer"),
              std::vector<std::string>{"SYNC_PENDING|1700000000133"});
}

TEST_F(ActivityBufferTest, AStagedEntryIsDueAgainExactlyWhenItsLeaseHasRunOut) {
    add_app("a");
    ASSERT_EQ(stage_ids(), std::vector<std::string>{"a"});
    const std::int64_t staged_at = now_ms_;
    struct Case {
        std::int64_t after_ms;
        std::vector<std::string> due;
    };
    // Each time is set from the original staging, not added to the previous one. These empty
    // stagings must not renew the lease, or the entry would not be due at the end of it below.
    for (const Case& c : std::vector<Case>{{0, {}}, {60000, {}}, {119999, {}}}) {
        now_ms_ = staged_at + c.after_ms;
        EXPECT_EQ(stage_ids(), c.due) << c.after_ms;
    }
    now_ms_ = staged_at + activity_stage_lease_ms;
    EXPECT_EQ(stage_ids(), std::vector<std::string>{"a"});
    // Handed out again, it holds a fresh lease.
    now_ms_ += 119999;
    EXPECT_TRUE(stage_ids().empty());
    now_ms_ += 1;
    EXPECT_EQ(stage_ids(), std::vector<std::string>{"a"});
}

TEST_F(ActivityBufferTest, LimitsAreClampedAndTheOldestComeFirst) {
    // Insertion order and time order are opposite: e0 gets the latest time and e119 the earliest,
    // so e119 coming first proves the sort uses time.
    for (int i = 0; i < 120; ++i) {
        now_ms_ = 1700000000000 + (119 - i);  // recorded newest first
        add_app("e" + std::to_string(i));
    }
    now_ms_ = 1800000000000;
    struct Case {
        std::optional<ActivityContextSyncStageInput> input;
        std::size_t count;
    };
    // Without a limit 20 entries are returned; otherwise the limit is forced into 1 to 100. The
    // smallest 64-bit value checks the extreme negative end.
    const std::vector<Case> cases = {
        {std::nullopt, 20},
        {ActivityContextSyncStageInput{std::nullopt}, 20},
        {ActivityContextSyncStageInput{0}, 1},
        {ActivityContextSyncStageInput{-5}, 1},
        {ActivityContextSyncStageInput{1000}, 100},
        {ActivityContextSyncStageInput{7}, 7},
        {ActivityContextSyncStageInput{std::numeric_limits<std::int64_t>::min()}, 1},
    };
    for (const Case& c : cases) {
        // Undoes the previous case's staging, so each limit is applied to all 120 entries.
        exec("UPDATE local_activity_buffer SET sync_status = 'LOCAL_ONLY', updated_at = created_at");
        const std::vector<std::string> ids = stage_ids(c.input);
        ASSERT_EQ(ids.size(), c.count);
        EXPECT_EQ(ids.front(), "e119");
        // Names fall as age falls: with 20 entries the last is e100, with 100 it is e20, and with
        // 1 it is e119 again.
        EXPECT_EQ(ids.back(), "e" + std::to_string(120 - c.count));
    }
}

TEST_F(ActivityBufferTest, TwentyFiveDueEntriesComeInTwoStagings) {
    for (int i = 0; i < 25; ++i) {
        // Gives each entry its own time, so the oldest-first order is fully determined.
        ++now_ms_;
        add_app("e" + std::to_string(i));
    }
    std::vector<std::string> first = stage_ids();
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first.front(), "e0");
    EXPECT_EQ(first.back(), "e19");
    EXPECT_EQ(stage_ids(), (std::vector<std::string>{"e20", "e21", "e22", "e23", "e24"}));
    // The clock has not moved since the first staging, so all 25 entries still hold their leases.
    EXPECT_TRUE(stage_ids().empty());
}

TEST_F(ActivityBufferTest, MarksMapTheStatusAndDecideWhatIsDueNext) {
    const std::string id = add_app("a");
    ASSERT_EQ(stage_ids().size(), 1u);
    struct Case {
        const char* status;
        const char* stored;
        bool due_at_once;
    };
    // Only the exact spellings SYNCED, FAILED and SYNC_PENDING are kept. Anything else, including
    // other case, a leading space or an empty string, becomes LOCAL_ONLY and is not reported as an
    // error.
    const std::vector<Case> cases = {
        {"SYNCED", "SYNCED", false},
        {"FAILED", "FAILED", true},
        {"SYNC_PENDING", "SYNC_PENDING", false},
        {"synced", "LOCAL_ONLY", true},
        {"LOCAL_ONLY", "LOCAL_ONLY", true},
        {"", "LOCAL_ONLY", true},
        {" SYNCED", "LOCAL_ONLY", true},
        {"DONE", "LOCAL_ONLY", true},
    };
    // The cases share one row, so each mark acts on whatever the previous mark and staging left. A
    // row already SYNCED thus becomes due again once it is marked FAILED.
    for (const Case& c : cases) {
        now_ms_ += 1000;
        EXPECT_EQ(mark(R"({"localActivityId":")" + id + R"(","status":")" + c.status + R"("})"),
                  R"({"localActivityId":")" + id + R"(","markedAt":")" + unix_millis_to_rfc3339(now_ms_) +
                      R"(","syncStatus":")" + c.stored + R"("})");
        EXPECT_EQ(rows("SELECT sync_status, updated_at FROM local_activity_buffer"),
                  std::vector<std::string>{std::string(c.stored) + "|" + std::to_string(now_ms_)});
        EXPECT_EQ(stage_ids().size(), c.due_at_once ? 1u : 0u) << c.status;
    }
}

TEST_F(ActivityBufferTest, ServerIdsAreKeptUnlessANewOneIsGiven) {
    const std::string id = add_app("a");
    const auto server_id = [&] { return rows("SELECT server_activity_log_id FROM local_activity_buffer"); };
    // rfind with position 0 looks for "error" at the start only, so npos means the mark succeeded.
    ASSERT_EQ(mark(R"({"localActivityId":")" + id + R"(","serverActivityLogId":"srv-1","status":"SYNCED"})")
                  .rfind("error", 0),
              std::string::npos);
    EXPECT_EQ(server_id(), std::vector<std::string>{"srv-1"});
    ASSERT_EQ(mark(R"({"localActivityId":")" + id + R"(","serverActivityLogId":null,"status":"SYNCED"})")
                  .rfind("error", 0),
              std::string::npos);
    EXPECT_EQ(server_id(), std::vector<std::string>{"srv-1"});
    // The array form: [localActivityId, serverActivityLogId, status].
    ASSERT_EQ(mark(R"([")" + id + R"(","","FAILED"])").rfind("error", 0), std::string::npos);
    // Null keeps the stored id, but an empty string counts as a given value and replaces it.
    EXPECT_EQ(server_id(), std::vector<std::string>{""});
}

TEST_F(ActivityBufferTest, MarkingAnUnknownIdFailsWithTheIdAsGiven) {
    const std::string id = add_app("a");
    EXPECT_EQ(mark(R"({"localActivityId":"missing","status":"SYNCED"})"),
              "error: local activity buffer row not found: missing");
    // The id is matched without trimming, and the error repeats it with its spaces. The check
    // after this one confirms that neither failed mark changed the row.
    EXPECT_EQ(mark(R"({"localActivityId":" )" + id + R"( ","status":"SYNCED"})"),
              "error: local activity buffer row not found:  " + id + " ");
    EXPECT_EQ(rows("SELECT sync_status FROM local_activity_buffer"), std::vector<std::string>{"LOCAL_ONLY"});
    EXPECT_EQ(
        reply(decode_input<ActivityContextSyncInput>(R"({"localActivityId":"x"})",
                                                     "mark_activity_context_synced")),
        "error: invalid args `input` for command `mark_activity_context_synced`: missing field `status`");
}

TEST_F(ActivityBufferTest, ARowThatCannotBeReadStopsTheStagingBeforeAnyChange) {
    add_app("a");
    // The fractional duration is stored as a real number, which the integer read refuses. With
    // created_at 1 this row is older than the other and comes first. Its status is left to the
    // column default, so the final check expects LOCAL_ONLY for both rows.
    exec(
        "INSERT INTO local_activity_buffer (id, app_name, duration_seconds, started_at, ended_at, "
        "captured_at, "
        "created_at, updated_at) VALUES ('bad', 'b', 12.5, 's', 'e', 'c', 1, 1)");
    EXPECT_EQ(reply(stage_activity_contexts_for_sync(db(), std::nullopt)),
              "error: Invalid column type Real at index: 4, name: duration_seconds");
    EXPECT_EQ(rows("SELECT DISTINCT sync_status FROM local_activity_buffer"),
              std::vector<std::string>{"LOCAL_ONLY"});
}

TEST_F(ActivityBufferTest, APoisonedLockStopsEveryBufferCommand) {
    // The inputs that follow are well formed, so the lock is the only reason to fail. The unknown
    // id "x" also gets the lock error, not the "row not found" one, so the lock comes before the
    // lookup.
    db().poison_for_test();
    EXPECT_EQ(reply(record_activity_context(
                  db(), input<ActivityContextRecordInput>(R"(["a","c",null,"e",null,"s",null])"))),
              "error: db lock failed");
    EXPECT_EQ(reply(stage_activity_contexts_for_sync(db(), std::nullopt)), "error: db lock failed");
    EXPECT_EQ(mark(R"({"localActivityId":"x","status":"SYNCED"})"), "error: db lock failed");
}

}  // namespace
}  // namespace teroa::tracking
