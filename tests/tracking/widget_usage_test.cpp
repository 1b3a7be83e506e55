/*
 * The tests cover usage events from being recorded, through being counted for a day, to being
 * stored as roll-ups, plus the device id kept in the same database. Events inserted directly give
 * exact control over the stored time text, while those sent through the recording command show how
 * that text is formed. The day of an event is then decided from this text, so odd dates and plain
 * junk are part of the cases. Counting works on a lock the caller already holds, whereas recording
 * and rolling up take the database and lock it themselves.
 */
#include "tracking/widget_usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ids.h"
#include "store/device_identity.h"
#include "tracking_fixture.h"

namespace teroa::tracking {
namespace {

class WidgetUsageTest : public testing::TrackingTest {
protected:
    // Bypasses the recording command on purpose: texts such as "garbage" or an impossible date
    // reach the table unchanged, and no summary date is worked into them.
    void add_event(const std::string& bubble, const std::string& type, const std::string& occurred_at) {
        exec(
            "INSERT INTO local_widget_usage_events (id, bubble_type, event_type, occurred_at, created_at) "
            "VALUES ('" +
            new_uuid_v4() + "', '" + bubble + "', '" + type + "', '" + occurred_at + "', 1)");
    }

    std::string rollup(std::string_view input_json) {
        return reply(rollup_widget_usage(db(), input<WidgetUsageRollupInput>(input_json)));
    }
};

// The summary date replaces the date part of occurredAt and the time part stays:
// 2025-03-01T15:04:05.123Z with 2025-03-02 is stored as 2025-03-02T15:04:05.123Z. An unknown key
// such as "extra" is ignored, and an explicit null is stored as SQL NULL. The reply's recordedAt
// and the row's created_at are the same clock reading in two forms.
TEST_F(WidgetUsageTest, RecordStoresOneRowUnderTheNormalisedTime) {
    const auto recorded = record_widget_usage_event(
        db(), input<WidgetUsageEventInput>(R"({"bubbleType":"todo","eventType":"click","itemId":"t-1",)"
                                           R"("itemType":null,"occurredAt":"2025-03-01T15:04:05.123Z",)"
                                           R"("summaryDate":"2025-03-02","extra":1})"));
    ASSERT_TRUE(recorded.ok()) << recorded.error();
    EXPECT_EQ(reply(recorded), R"({"recordedAt":"2023-11-14T22:13:20.123+00:00"})");
    const auto stored = rows(
        "SELECT length(id), bubble_type, event_type, item_id, item_type, occurred_at, "
        "created_at FROM local_widget_usage_events");
    EXPECT_EQ(stored,
              std::vector<std::string>{"36|todo|click|t-1|NULL|2025-03-02T15:04:05.123Z|1700000000123"});
}

// Required means present, not filled in: empty texts pass, and without a summary date an
// unparsable time such as "x" is stored as given. Leaving a key out is refused while decoding,
// before the command is reached.
TEST_F(WidgetUsageTest, RecordAcceptsEmptyTextsAndRefusesMissingKeys) {
    ASSERT_TRUE(record_widget_usage_event(db(), input<WidgetUsageEventInput>(
                                                    R"({"bubbleType":"","eventType":"","occurredAt":"x"})"))
                    .ok());
    EXPECT_EQ(rows("SELECT bubble_type, event_type, item_id, occurred_at FROM local_widget_usage_events"),
              std::vector<std::string>{"||NULL|x"});
    EXPECT_EQ(
        reply(decode_input<WidgetUsageEventInput>(R"({"bubbleType":"todo","occurredAt":"x"})",
                                                  "record_widget_usage_event")),
        "error: invalid args `input` for command `record_widget_usage_event`: missing field `eventType`");
}

// A poisoned lock must come back as an ordinary error reply, in the same words the other commands
// use.
TEST_F(WidgetUsageTest, RecordFailsOnAPoisonedLockWithoutWriting) {
    db().poison_for_test();
    EXPECT_EQ(
        reply(record_widget_usage_event(
            db(), input<WidgetUsageEventInput>(R"({"bubbleType":"t","eventType":"e","occurredAt":"x"})"))),
        "error: db lock failed");
}

// Each event adds one to source_event_count and one to visible_seconds, whatever its type; only
// the open and interaction counts depend on the type.
TEST_F(WidgetUsageTest, CountsClassifyOpeningsInteractionsSummariesAndHeartbeats) {
    struct Case {
        const char* event_type;
        int open;
        int interaction;
    };
    // Letter case does not matter. "opened" and "Open:Manual" count as openings, but the automatic
    // login does not. "summary:daily" counts as neither, while a bare "summary" is an interaction,
    // so the colon matters. Of the timer events, heartbeat and recover are neither and start is an
    // interaction. An empty type falls through to interaction.
    const std::vector<Case> cases = {
        {"open", 1, 0},
        {"OPEN", 1, 0},
        {"Open:Manual", 1, 0},
        {"opened", 1, 0},
        {"open:auto-login", 0, 0},
        {"OPEN:AUTO-LOGIN", 0, 0},
        {"summary:daily", 0, 0},
        {"Summary:Daily", 0, 0},
        {"timer:heartbeat", 0, 0},
        {"TIMER:HEARTBEAT", 0, 0},
        {"timer:recover", 0, 0},
        {"click", 0, 1},
        {"CLICK", 0, 1},
        {"summary", 0, 1},
        {"timer:start", 0, 1},
        {"", 0, 1},
    };
    for (const Case& c : cases) {
        // One event per round means that the expected counts can be read directly as the
        // classification of that type.
        exec("DELETE FROM local_widget_usage_events");
        add_event("todo", c.event_type, "2025-03-01T10:00:00+09:00");
        // Counting expects the database to be locked by its caller. The lock lives for one round,
        // so the delete and insert of the next round come after it is gone.
        auto lock = db().lock();
        ASSERT_TRUE(lock.ok());
        const auto counts = count_widget_usage_for_day(**lock, "2025-03-01", "todo");
        ASSERT_TRUE(counts.ok()) << counts.error();
        EXPECT_EQ(counts->source_event_count, 1) << c.event_type;
        EXPECT_EQ(counts->visible_seconds, 1) << c.event_type;
        EXPECT_EQ(counts->open_count, c.open) << c.event_type;
        EXPECT_EQ(counts->interaction_count, c.interaction) << c.event_type;
    }
}

// A real day selects by byte order from that day's text up to the next day's, so anything starting
// with 2025-03-01 falls in, even text that is no time at all. A day that does not exist, like
// 2025-02-30, is matched against the first ten characters instead.
TEST_F(WidgetUsageTest, CountsUseTheByteRangeForRealDaysAndTheFirstTenCharactersOtherwise) {
    add_event("todo", "click", "2025-03-01");
    add_event("todo", "click", "2025-03-01T23:59:59+09:00");
    add_event("todo", "click", "2025-03-01 is not a time");
    add_event("todo", "click", "2025-03-02T00:00:00+09:00");
    add_event("memo", "click", "2025-03-01T12:00:00+09:00");
    add_event("todo", "click", "2025-02-30T10:00:00");
    add_event("todo", "click", "garbage");
    // All events are inserted before the lock is taken, and the loop below only reads under it.
    auto lock = db().lock();
    ASSERT_TRUE(lock.ok());
    struct Case {
        const char* day;
        std::int64_t count;
    };
    // The three hits for 2025-03-01 are the bare date, the 23:59:59 event and the text that is not
    // a time; midnight of the next day is outside and memo is another bubble type. "2025-3-1"
    // gives an empty range because '3' sorts after '0', which puts the lower bound above the upper
    // one.
    const std::vector<Case> cases = {
        {"2025-03-01", 3},
        {"2025-03-02", 1},
        {"2025-02-30", 1},
        {"garbage", 1},
        {"", 0},
        // Parses loosely, but no stored text lies between "2025-3-1" and "2025-03-02".
        {"2025-3-1", 0},
    };
    for (const Case& c : cases) {
        const auto counts = count_widget_usage_for_day(**lock, c.day, "todo");
        ASSERT_TRUE(counts.ok()) << counts.error();
        EXPECT_EQ(counts->source_event_count, c.count) << c.day;
    }
}

// Having nothing to roll up is a success with an empty list, not an error.
TEST_F(WidgetUsageTest, RollupWithoutEventsAnswersEmptyAndWritesNothing) {
    EXPECT_EQ(reply(rollup_widget_usage(db(), std::nullopt)), "[]");
    EXPECT_TRUE(rows("SELECT * FROM local_widget_usage_rollups").empty());
}

TEST_F(WidgetUsageTest, RollupOfOneDayWritesOneRollupPerBubbleType) {
    add_event("todo", "open", "2025-03-01T09:00:00+09:00");
    add_event("todo", "click", "2025-03-01T09:01:00+09:00");
    add_event("todo", "open:auto-login", "2025-03-01T09:02:00+09:00");
    add_event("memo", "summary:daily", "2025-03-01T10:00:00+09:00");
    add_event("todo", "click", "2025-03-02T09:00:00+09:00");
    const std::string records = rollup(R"({"summaryDate":"2025-03-01"})");
    // Grouping order is the database's; the two records can come either way round.
    const std::string todo =
        R"({"bubbleType":"todo","interactionCount":1,"openCount":1,"rollupKey":"2025-03-01:todo",)"
        R"("sourceEventCount":3,"summaryDate":"2025-03-01","visibleSeconds":3})";
    const std::string memo =
        R"({"bubbleType":"memo","interactionCount":0,"openCount":0,"rollupKey":"2025-03-01:memo",)"
        R"("sourceEventCount":1,"summaryDate":"2025-03-01","visibleSeconds":1})";
    EXPECT_TRUE(records == "[" + memo + "," + todo + "]" || records == "[" + todo + "," + memo + "]")
        << records;
    EXPECT_EQ(
        rows("SELECT rollup_key, bubble_type, summary_date, source_event_count, sync_status, updated_at "
             "FROM local_widget_usage_rollups ORDER BY rollup_key"),
        (std::vector<std::string>{"2025-03-01:memo|memo|2025-03-01|1|LOCAL_ONLY|1700000000123",
                                  "2025-03-01:todo|todo|2025-03-01|3|LOCAL_ONLY|1700000000123"}));
}

// The day filter follows the same two rules as counting, and an empty date is a filter of its own:
// it selects the event whose time is empty. Null or a missing date means no filter.
TEST_F(WidgetUsageTest, RollupSelectsByRangeOrByTheFirstTenCharacters) {
    add_event("todo", "click", "2025-03-01T09:00:00+09:00");
    add_event("todo", "click", "2025-02-30T10:00:00");
    add_event("todo", "click", "2025-02-30");
    add_event("todo", "click", "garbage");
    add_event("todo", "click", "");
    struct Case {
        const char* input;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {R"({"summaryDate":"2025-03-01"})", {"2025-03-01:todo"}},
        {R"({"summaryDate":"2025-02-30"})", {"2025-02-30:todo"}},
        {R"({"summaryDate":"garbage"})", {"garbage:todo"}},
        {R"({"summaryDate":""})", {":todo"}},
        {R"({"summaryDate":"2025-3-1"})", {}},
        {R"({"summaryDate":null})", {"2025-02-30:todo", "2025-03-01:todo", ":todo", "garbage:todo"}},
        {"{}", {"2025-02-30:todo", "2025-03-01:todo", ":todo", "garbage:todo"}},
    };
    for (const Case& c : cases) {
        exec("DELETE FROM local_widget_usage_rollups");
        ASSERT_TRUE(rollup_widget_usage(db(), input<WidgetUsageRollupInput>(c.input)).ok());
        EXPECT_EQ(rows("SELECT rollup_key FROM local_widget_usage_rollups ORDER BY rollup_key"), c.keys)
            << c.input;
    }
    // Reads what the last, unfiltered case left behind. The events "2025-02-30T10:00:00" and
    // "2025-02-30" share their first ten characters and so end up in one roll-up with a count of
    // 2.
    EXPECT_EQ(
        rows(
            "SELECT source_event_count FROM local_widget_usage_rollups WHERE rollup_key = '2025-02-30:todo'"),
        std::vector<std::string>{"2"});
}

// The stored event count decides whether a roll-up has to be sent again. Rolling up with the same
// count refreshes updated_at but leaves the status; a changed count puts it back to LOCAL_ONLY, so
// that staging picks up the new total.
TEST_F(WidgetUsageTest, RollupKeepsStatusesUnlessTheCountChanged) {
    add_event("todo", "click", "2025-03-01T09:00:00+09:00");
    add_event("memo", "click", "2025-03-01T09:00:00+09:00");
    add_event("chat", "click", "2025-03-01T09:00:00+09:00");
    ASSERT_TRUE(rollup_widget_usage(db(), std::nullopt).ok());
    // The statuses are set by hand, so all three non-initial states can be tested without running
    // the sync commands.
    exec(
        "UPDATE local_widget_usage_rollups SET sync_status = 'SYNCED' WHERE bubble_type = 'todo';"
        "UPDATE local_widget_usage_rollups SET sync_status = 'FAILED' WHERE bubble_type = 'memo';"
        "UPDATE local_widget_usage_rollups SET sync_status = 'SYNC_PENDING' WHERE bubble_type = 'chat';");
    now_ms_ += 5000;
    ASSERT_TRUE(rollup_widget_usage(db(), std::nullopt).ok());
    EXPECT_EQ(rows("SELECT bubble_type, source_event_count, sync_status, updated_at FROM "
                   "local_widget_usage_rollups ORDER BY bubble_type"),
              (std::vector<std::string>{"chat|1|SYNC_PENDING|1700000005123", "memo|1|FAILED|1700000005123",
                                        "todo|1|SYNCED|1700000005123"}));
    add_event("todo", "click", "2025-03-01T10:00:00+09:00");
    ASSERT_TRUE(rollup_widget_usage(db(), std::nullopt).ok());
    EXPECT_EQ(rows("SELECT bubble_type, source_event_count, sync_status FROM local_widget_usage_rollups "
                   "ORDER BY bubble_type"),
              (std::vector<std::string>{"chat|1|SYNC_PENDING", "memo|1|FAILED", "todo|2|LOCAL_ONLY"}));
}

TEST_F(WidgetUsageTest, RecordedEventsCountToTheirLocalDay) {
    // In this POSIX notation the sign is reversed: KST-9 is nine hours ahead of UTC. 15:04:05Z on
    // 1 March is therefore 00:04:05 on 2 March local time, so the event without a summary date has
    // to land on the same day as the one that names it.
    testing::ScopedTimeZone tz("KST-9");
    for (
        const char* input_json : {
            R"({"bubbleType":"todo","eventType":"click","occurredAt":"2025-03-01T15:04:05.123Z","summaryDate":"2025-03-02"})",
            R"({"bubbleType":"todo","eventType":"click","occurredAt":"2025-03-01T15:04:05.123Z"})",
        }) {
        ASSERT_TRUE(record_widget_usage_event(db(), input<WidgetUsageEventInput>(input_json)).ok());
    }
    EXPECT_EQ(rollup(R"({"summaryDate":"2025-03-02"})"),
              R"([{"bubbleType":"todo","interactionCount":2,"openCount":0,"rollupKey":"2025-03-02:todo",)"
              R"("sourceEventCount":2,"summaryDate":"2025-03-02","visibleSeconds":2}])");
}

// The second call must return the stored id, not a new one. The prefix has 13 characters, and 13 +
// 36 for a UUID text gives the total of 49.
TEST_F(WidgetUsageTest, DeviceIdentityIsMadeOnceAndKept) {
    const auto first = store::get_or_create_widget_usage_device_id(db());
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->device_id.rfind("tauri-widget-", 0), 0u);
    EXPECT_EQ(first->device_id.size(), 49u);
    const auto second = store::get_or_create_widget_usage_device_id(db());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->device_id, first->device_id);
}

}  // namespace
}  // namespace teroa::tracking
