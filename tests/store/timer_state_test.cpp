/*
 * Checks how timer states are recorded and which one recovery offers afterwards. Inputs are
 * written as JSON and decoded before the call, and replies are compared as text, with SQL reading
 * the stored rows back. The fixture's `now_ms_` sets both the reported time and `updated_at`, so a
 * test moves it forward to make one record newer than another.
 */
#include "store/timer_state.h"

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace teroa::store {
namespace {

using testing::StoreTest;

class TimerStateTest : public StoreTest {
protected:
    // Takes only input that decodes, since `input` records a test failure otherwise; input meant
    // to be refused goes through `decode_input`.
    std::string record(std::string_view input_json) {
        return reply(record_timer_state(db(), input<TimerStateRecordInput>(input_json)));
    }
    std::string recover() { return reply(recover_timer_state(db())); }
};

// Case and spaces count: "running" and " RUNNING" become NONE without an error. NEEDS_RECOVERY is
// the one spelling that is stored under another name.
TEST_F(TimerStateTest, StatusIsNormalisedByExactMatch) {
    struct Case {
        const char* given;
        const char* stored;
    };
    const Case cases[] = {
        {"RUNNING", "RUNNING"},
        {"PAUSED", "PAUSED"},
        {"ENDED", "ENDED"},
        {"RECOVERY_NEEDED", "RECOVERY_NEEDED"},
        {"NEEDS_RECOVERY", "RECOVERY_NEEDED"},
        {"running", "NONE"},
        {" RUNNING", "NONE"},
        {"", "NONE"},
        {"NONE", "NONE"},
    };
    // Each case uses the server id "log", so it overwrites the same row and the query returns a
    // single status.
    for (const auto& c : cases) {
        json::Object in{{"serverTimeLogId", "log"}, {"status", c.given}};
        const std::string got = record(json::write(json::Value(in)));
        EXPECT_EQ(got, std::string(
                           R"({"localTimeLogId":"timer-log","recordedAt":"2023-11-14T22:13:20.123+00:00",)") +
                           R"("serverTimeLogId":"log","status":")" + c.stored + R"("})")
            << c.given;
        EXPECT_EQ(column("SELECT status FROM local_timer_state"), std::vector<std::string>{c.stored});
    }
}

TEST_F(TimerStateTest, StartedAtIsKeptWhenAbsentAndRoomIsReplaced) {
    record(R"({"serverTimeLogId":"7","status":"RUNNING","startedAt":"09:00","roomId":"room"})");
    // Leaving both fields out treats them differently: `started_at` keeps 09:00, while `room_id`
    // is overwritten with NULL.
    record(R"({"serverTimeLogId":"7","status":"RUNNING"})");
    EXPECT_EQ(column("SELECT started_at FROM local_timer_state"), std::vector<std::string>{"09:00"});
    EXPECT_EQ(column("SELECT room_id FROM local_timer_state"), std::vector<std::string>{"NULL"});
    // An explicit null counts as absent here, so 09:00 stays.
    record(R"({"serverTimeLogId":"7","status":"RUNNING","startedAt":null})");
    EXPECT_EQ(column("SELECT started_at FROM local_timer_state"), std::vector<std::string>{"09:00"});
    // The array form gives the values by position: room, server id, start, status. The empty start
    // is a value, not an absence, so it replaces 09:00 and the joined text is "|r2".
    record(R"(["r2","7","","PAUSED"])");
    EXPECT_EQ(column("SELECT started_at || '|' || room_id FROM local_timer_state"),
              std::vector<std::string>{"|r2"});
}

TEST_F(TimerStateTest, ServerIdIsUsedAsReceived) {
    // The id is not trimmed, so " 7 " and "7" make two rows. The one with the space sorts first.
    record(R"({"serverTimeLogId":" 7 ","status":"RUNNING"})");
    record(R"({"serverTimeLogId":"7","status":"RUNNING"})");
    EXPECT_EQ(column("SELECT id FROM local_timer_state ORDER BY id"),
              (std::vector<std::string>{"timer- 7 ", "timer-7"}));
}

TEST_F(TimerStateTest, RecoveryReportsTheNewestCandidate) {
    EXPECT_EQ(recover(),
              R"({"localTimeLogId":null,"recoveryRequired":false,"serverTimeLogId":null,"status":"NONE"})");
    now_ms_ = 1000;
    record(R"({"serverTimeLogId":"a","status":"RUNNING"})");
    const std::string running =
        R"({"localTimeLogId":"timer-a","recoveryRequired":true,"serverTimeLogId":"a","status":"RECOVERY_NEEDED"})";
    EXPECT_EQ(recover(), running);
    // Asking again gives the same answer, and the stored status is still RUNNING: recovery reports
    // RECOVERY_NEEDED without writing it.
    EXPECT_EQ(recover(), running);
    EXPECT_EQ(column("SELECT status FROM local_timer_state"), std::vector<std::string>{"RUNNING"});
    now_ms_ = 2000;
    record(R"({"serverTimeLogId":"b","status":"NEEDS_RECOVERY"})");
    EXPECT_EQ(
        recover(),
        R"({"localTimeLogId":"timer-b","recoveryRequired":true,"serverTimeLogId":"b","status":"RECOVERY_NEEDED"})");
    // Afterwards b is ENDED, a is PAUSED and c is stored as NONE. None of these is a candidate, so
    // the reply equals that of an empty table.
    now_ms_ = 3000;
    record(R"({"serverTimeLogId":"b","status":"ENDED"})");
    record(R"({"serverTimeLogId":"a","status":"PAUSED"})");
    record(R"({"serverTimeLogId":"c","status":"weird"})");
    EXPECT_EQ(recover(),
              R"({"localTimeLogId":null,"recoveryRequired":false,"serverTimeLogId":null,"status":"NONE"})");
}

TEST_F(TimerStateTest, RecordedAtMatchesTheStoredMillisAndFailuresWriteNothing) {
    // A whole second is written without a fraction, unlike the .123 of the fixture's default time.
    now_ms_ = 1700000000000;
    EXPECT_NE(record(R"({"serverTimeLogId":"x","status":"RUNNING"})").find("\"2023-11-14T22:13:20+00:00\""),
              std::string::npos);
    EXPECT_EQ(column("SELECT updated_at FROM local_timer_state"), std::vector<std::string>{"1700000000000"});
    // A number as status is refused while decoding, before any database call.
    EXPECT_FALSE(decode_input<TimerStateRecordInput>(R"({"serverTimeLogId":"y","status":5})").ok());
    db().poison_for_test();
    EXPECT_EQ(record(R"({"serverTimeLogId":"y","status":"RUNNING"})"), "error: db lock failed");
    EXPECT_EQ(recover(), "error: db lock failed");
}

TEST_F(TimerStateTest, ARowWithANullStatusFailsRecovery) {
    // The NULL is in `id`, while the status is a valid RUNNING. The row is therefore picked, and
    // the strict read of column 0 turns it into an error.
    exec("INSERT INTO local_timer_state (id, status, updated_at) VALUES (NULL, 'RUNNING', 1)");
    EXPECT_EQ(recover(), "error: Invalid column type Null at index: 0, name: id");
}

}  // namespace
}  // namespace teroa::store
