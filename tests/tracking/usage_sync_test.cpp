/*
 * These tests drive usage events through their whole path: rows in the event table are rolled up
 * per day and bubble type, the roll-ups are staged into the sync outbox, and staged keys are then
 * marked as synced or failed. A roll-up's sync_status and the outbox row's status are separate
 * values, so the tests read both tables after a step. Order matters: staging works on stored
 * roll-ups, so events must be rolled up before it can see them. Time comes from now_ms_, which
 * starts at 1700000000123 and moves when a test adds to it, so timestamps can be compared exactly.
 */
#include "tracking/usage_sync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ids.h"
#include "tracking_fixture.h"

namespace teroa::tracking {
namespace {

class UsageSyncTest : public testing::TrackingTest {
protected:
    // Inserts straight into the event table instead of going through the recording command, so
    // occurred_at is stored exactly as written. The fixed created_at of 1 plays no part in what
    // these tests check.
    void add_event(const std::string& bubble, const std::string& type, const std::string& occurred_at) {
        exec(
            "INSERT INTO local_widget_usage_events (id, bubble_type, event_type, occurred_at, created_at) "
            "VALUES ('" +
            new_uuid_v4() + "', '" + bubble + "', '" + type + "', '" + occurred_at + "', 1)");
    }
    // Passing no input rolls up every day that has events. The ASSERT ends only this helper when
    // it fails; the calling test carries on and will usually report follow-up mismatches.
    void roll_up() { ASSERT_TRUE(rollup_widget_usage(db(), std::nullopt).ok()); }

    // The result comes back as text, the JSON reply on success or "error: " plus the message on
    // failure, so one string comparison covers both outcomes.
    std::string stage(std::string_view input_json) {
        return reply(sync_widget_usage_summary(db(), input<WidgetUsageSummarySyncInput>(input_json)));
    }
    std::string mark_synced(std::string_view input_json) {
        return reply(
            mark_widget_usage_summary_synced(db(), input<WidgetUsageSummaryMarkSyncedInput>(input_json)));
    }
    std::string mark_failed(std::string_view input_json) {
        return reply(
            mark_widget_usage_summary_failed(db(), input<WidgetUsageSummaryMarkFailedInput>(input_json)));
    }
    // Rows come back as column values joined by "|", with SQL nulls spelled NULL. The random id is
    // left out and the order is fixed by key, so whole rows can be compared with constants.
    std::vector<std::string> outbox() {
        return rows(
            "SELECT idempotency_key, operation, status, retry_count, error_message, created_at, "
            "updated_at FROM local_sync_outbox ORDER BY idempotency_key");
    }
    std::vector<std::string> statuses() {
        return rows("SELECT rollup_key, sync_status FROM local_widget_usage_rollups ORDER BY rollup_key");
    }

    // Expected record for one "open" and one "click" on the same day. Keys stand in alphabetical
    // order, and the same text must appear both inside the staging reply and in the outbox's
    // payload_json.
    static constexpr const char* todo_payload =
        R"({"bubbleType":"todo","interactionCount":1,"openCount":1,"rollupKey":"2025-03-01:todo",)"
        R"("sourceEventCount":2,"summaryDate":"2025-03-01","visibleSeconds":2})";
};

// An empty selection is a success, not an error: the reply still carries syncedAt, which is
// 1700000000123 ms written as a UTC time.
TEST_F(UsageSyncTest, StagingWithNothingWaitingWritesNothing) {
    EXPECT_EQ(reply(sync_widget_usage_summary(db(), std::nullopt)),
              R"({"failedCount":0,"rollups":[],"sentCount":0,"syncedAt":"2023-11-14T22:13:20.123+00:00"})");
    EXPECT_TRUE(outbox().empty());
}

TEST_F(UsageSyncTest, StagingWritesTheOutboxRowAndMovesTheRollupToPending) {
    add_event("todo", "open", "2025-03-01T09:00:00+09:00");
    add_event("todo", "click", "2025-03-01T09:01:00+09:00");
    roll_up();
    EXPECT_EQ(stage("{}"), std::string(R"({"failedCount":0,"rollups":[)") + todo_payload +
                               R"(],"sentCount":1,"syncedAt":"2023-11-14T22:13:20.123+00:00"})");
    // The id is random, so its length is checked instead: 36 characters is the text form of a
    // UUID.
    EXPECT_EQ(rows("SELECT length(id), payload_json FROM local_sync_outbox"),
              std::vector<std::string>{std::string("36|") + todo_payload});
    EXPECT_EQ(outbox(),
              std::vector<std::string>{
                  "2025-03-01:todo|widget_usage_summary|PENDING|0|NULL|1700000000123|1700000000123"});
    EXPECT_EQ(statuses(), std::vector<std::string>{"2025-03-01:todo|SYNC_PENDING"});
}

// The payload mixes two sources. sourceEventCount is read from the stored roll-up, while the other
// counts are taken afresh from the events. With one event rolled up and a click added later, the
// payload says sourceEventCount 1 but visibleSeconds 2 and interactionCount 1.
TEST_F(UsageSyncTest, StagingTwiceKeepsOneOutboxRowWithTheFirstCreationAndTheLatestPayload) {
    add_event("todo", "open", "2025-03-01T09:00:00+09:00");
    roll_up();
    ASSERT_TRUE(sync_widget_usage_summary(db(), std::nullopt).ok());
    // Remembering the id shows that the second staging updates the existing row in place rather
    // than deleting it and inserting another under the same key.
    const auto first_id = rows("SELECT id FROM local_sync_outbox");
    // Events after the roll-up show in the fresh counts but not in the stored total.
    add_event("todo", "click", "2025-03-01T09:01:00+09:00");
    // Moving the clock by one second tells the two timestamps apart: created_at must stay at
    // ...0123 while updated_at becomes ...1123.
    now_ms_ += 1000;
    const auto again = sync_widget_usage_summary(db(), std::nullopt);
    ASSERT_TRUE(again.ok());
    ASSERT_EQ(again->rollups.size(), 1u);
    EXPECT_EQ(rows("SELECT id FROM local_sync_outbox"), first_id);
    EXPECT_EQ(
        rows("SELECT payload_json, created_at, updated_at FROM local_sync_outbox"),
        std::vector<std::string>{
            R"({"bubbleType":"todo","interactionCount":1,"openCount":1,"rollupKey":"2025-03-01:todo",)"
            R"("sourceEventCount":1,"summaryDate":"2025-03-01","visibleSeconds":2}|1700000000123|1700000001123)"});
}

// Staging refreshes payload and updated_at of an existing outbox row but leaves status,
// retry_count and error_message alone. The roll-ups do move on to SYNC_PENDING, so afterwards the
// two tables deliberately disagree in what is expected here.
TEST_F(UsageSyncTest, StagingAgainKeepsTheOutboxStatusOfAnEarlierMark) {
    add_event("todo", "click", "2025-03-01T09:00:00+09:00");
    add_event("memo", "click", "2025-03-01T09:00:00+09:00");
    roll_up();
    ASSERT_TRUE(sync_widget_usage_summary(db(), std::nullopt).ok());
    // rfind with position 0 can match only at the very start, so npos means the reply does not
    // begin with "error: ".
    ASSERT_EQ(mark_synced(R"({"rollupKeys":["2025-03-01:todo"]})").rfind("error: ", 0), std::string::npos);
    ASSERT_EQ(mark_failed(R"({"rollupKeys":["2025-03-01:memo"],"errorMessage":"boom"})").rfind("error: ", 0),
              std::string::npos);
    add_event("todo", "click", "2025-03-01T10:00:00+09:00");
    roll_up();
    now_ms_ += 1000;
    const auto staged = sync_widget_usage_summary(db(), std::nullopt);
    ASSERT_TRUE(staged.ok());
    EXPECT_EQ(staged->sent_count, 2);
    EXPECT_EQ(rows("SELECT idempotency_key, status, retry_count, error_message, updated_at, "
                   "json_extract(payload_json, '$.sourceEventCount') FROM local_sync_outbox "
                   "ORDER BY idempotency_key"),
              (std::vector<std::string>{"2025-03-01:memo|FAILED|1|boom|1700000001123|1",
                                        "2025-03-01:todo|SENT|0|NULL|1700000001123|2"}));
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{"2025-03-01:memo|SYNC_PENDING", "2025-03-01:todo|SYNC_PENDING"}));
}

// Keys are compared without trimming or case folding. An empty list selects nothing, whereas null
// or a missing list selects every waiting roll-up. Naming a key does not override its state: the
// SYNCED chat roll-up stays out even when asked for.
TEST_F(UsageSyncTest, TheFilterMatchesKeysExactly) {
    add_event("todo", "click", "2025-03-01T09:00:00+09:00");
    add_event("memo", "click", "2025-03-01T09:00:00+09:00");
    add_event("chat", "click", "2025-03-01T09:00:00+09:00");
    roll_up();
    exec("UPDATE local_widget_usage_rollups SET sync_status = 'SYNCED' WHERE bubble_type = 'chat'");
    struct Case {
        const char* input;
        std::vector<std::string> staged;
    };
    const std::vector<Case> cases = {
        {R"({"rollupKeys":[]})", {}},
        {R"({"rollupKeys":["2025-03-01:chat"]})", {}},
        {R"({"rollupKeys":["2025-03-01:TODO"," 2025-03-01:todo"]})", {}},
        {R"({"rollupKeys":["2025-03-01:todo"]})", {"2025-03-01:todo"}},
        {R"({"rollupKeys":null})", {"2025-03-01:memo", "2025-03-01:todo"}},
        {"{}", {"2025-03-01:memo", "2025-03-01:todo"}},
    };
    for (const Case& c : cases) {
        // Outbox rows outlive a staging run, so they are cleared for the keys found below to
        // belong to this case alone. Chat is left out of the status reset because it has to remain
        // SYNCED throughout.
        exec("DELETE FROM local_sync_outbox");
        exec("UPDATE local_widget_usage_rollups SET sync_status = 'LOCAL_ONLY' WHERE bubble_type != 'chat'");
        ASSERT_TRUE(sync_widget_usage_summary(db(), input<WidgetUsageSummarySyncInput>(c.input)).ok());
        EXPECT_EQ(rows("SELECT idempotency_key FROM local_sync_outbox ORDER BY idempotency_key"), c.staged)
            << c.input;
    }
}

TEST_F(UsageSyncTest, MarksCountMatchingRollupsAndSetTheOutboxRows) {
    add_event("todo", "click", "2025-03-01T09:00:00+09:00");
    add_event("memo", "click", "2025-03-01T09:00:00+09:00");
    roll_up();
    ASSERT_TRUE(sync_widget_usage_summary(
                    db(), input<WidgetUsageSummarySyncInput>(R"({"rollupKeys":["2025-03-01:todo"]})"))
                    .ok());
    now_ms_ += 2000;
    // A roll-up that was never staged is marked too; no outbox row appears for it.
    EXPECT_EQ(mark_synced(R"({"rollupKeys":["2025-03-01:todo","2025-03-01:memo","nothing"]})"),
              R"({"completedAt":"2023-11-14T22:13:22.123+00:00","syncedCount":2})");
    EXPECT_EQ(statuses(), (std::vector<std::string>{"2025-03-01:memo|SYNCED", "2025-03-01:todo|SYNCED"}));
    EXPECT_EQ(outbox(), std::vector<std::string>{
                            "2025-03-01:todo|widget_usage_summary|SENT|0|NULL|1700000000123|1700000002123"});
    EXPECT_EQ(mark_synced(R"({"rollupKeys":["nothing"]})"),
              R"({"completedAt":"2023-11-14T22:13:22.123+00:00","syncedCount":0})");
}

// The cases build on one another, since retry_count is not reset between them, so they must stay
// in this order.
TEST_F(UsageSyncTest, FailureMarksStoreTheMessageAndCountRetries) {
    add_event("todo", "click", "2025-03-01T09:00:00+09:00");
    roll_up();
    ASSERT_TRUE(sync_widget_usage_summary(db(), std::nullopt).ok());
    struct Case {
        const char* input;
        const char* reply;
        const char* outbox_row;
    };
    // A missing or null message falls back to the default text, while an empty one is stored as it
    // is. A key given twice is applied twice: failedCount is 2 and the retries go from 3 to 5. The
    // unknown key in the last case leaves the row as the case before it left it.
    const std::vector<Case> cases = {
        {R"({"rollupKeys":["2025-03-01:todo"]})", R"("failedCount":1})", "FAILED|1|server sync failed"},
        {R"({"rollupKeys":["2025-03-01:todo"],"errorMessage":null})", R"("failedCount":1})",
         "FAILED|2|server sync failed"},
        {R"({"rollupKeys":["2025-03-01:todo"],"errorMessage":""})", R"("failedCount":1})", "FAILED|3|"},
        {R"({"rollupKeys":["2025-03-01:todo","2025-03-01:todo"],"errorMessage":"HTTP 500"})",
         R"("failedCount":2})", "FAILED|5|HTTP 500"},
        {R"({"rollupKeys":["other"],"errorMessage":"x"})", R"("failedCount":0})", "FAILED|5|HTTP 500"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mark_failed(c.input),
                  std::string(R"({"completedAt":"2023-11-14T22:13:20.123+00:00",)") + c.reply)
            << c.input;
        EXPECT_EQ(rows("SELECT status, retry_count, error_message FROM local_sync_outbox"),
                  std::vector<std::string>{c.outbox_row})
            << c.input;
    }
    EXPECT_EQ(statuses(), std::vector<std::string>{"2025-03-01:todo|FAILED"});
}

// The outbox is shared with other operations, and the key alone does not identify a usage row. A
// row of another operation with the same idempotency_key must come through both marks unchanged,
// down to its updated_at.
TEST_F(UsageSyncTest, MarksOnlyTouchUsageRowsOfTheOutbox) {
    exec(
        "INSERT INTO local_sync_outbox (id, idempotency_key, operation, payload_json, status, retry_count, "
        "created_at, updated_at) VALUES ('f', 'shared-key', 'local_file_event', '{}', 'PENDING', 0, 1, 1)");
    EXPECT_EQ(mark_synced(R"({"rollupKeys":["shared-key"]})"),
              R"({"completedAt":"2023-11-14T22:13:20.123+00:00","syncedCount":0})");
    EXPECT_EQ(mark_failed(R"({"rollupKeys":["shared-key"]})"),
              R"({"completedAt":"2023-11-14T22:13:20.123+00:00","failedCount":0})");
    EXPECT_EQ(outbox(), std::vector<std::string>{"shared-key|local_file_event|PENDING|0|NULL|1|1"});
}

// Decoding fails before any command runs, so a missing key is reported with the command's name and
// the field. Poisoning comes last because each command after it is expected to stop at the lock.
TEST_F(UsageSyncTest, MarksNeedTheirKeysAndAPoisonedLockStopsEveryCommand) {
    EXPECT_EQ(
        reply(decode_input<WidgetUsageSummaryMarkSyncedInput>("{}", "mark_widget_usage_summary_synced")),
        "error: invalid args `input` for command `mark_widget_usage_summary_synced`: missing field "
        "`rollupKeys`");
    // The array form holds the values in key order: errorMessage, rollupKeys.
    const auto array_form = decode_input<WidgetUsageSummaryMarkFailedInput>(R"(["oops",["k"]])");
    ASSERT_TRUE(array_form.ok()) << array_form.error();
    EXPECT_EQ(array_form->error_message, "oops");
    EXPECT_EQ(array_form->rollup_keys, std::vector<std::string>{"k"});
    db().poison_for_test();
    EXPECT_EQ(stage("{}"), "error: db lock failed");
    EXPECT_EQ(mark_synced(R"({"rollupKeys":["k"]})"), "error: db lock failed");
    EXPECT_EQ(mark_failed(R"({"rollupKeys":["k"]})"), "error: db lock failed");
}

// Dropping the outbox table makes the statement fail inside staging. The roll-up must still be
// LOCAL_ONLY afterwards, so that a later staging would pick it up again instead of finding it
// pending without an outbox row.
TEST_F(UsageSyncTest, AFailingStatementEndsStagingWithTheStoreText) {
    add_event("todo", "click", "2025-03-01T09:00:00+09:00");
    roll_up();
    exec("DROP TABLE local_sync_outbox");
    EXPECT_EQ(stage("{}"), "error: no such table: local_sync_outbox");
    EXPECT_EQ(statuses(), std::vector<std::string>{"2025-03-01:todo|LOCAL_ONLY"});
}

}  // namespace
}  // namespace teroa::tracking
