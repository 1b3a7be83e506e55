/*
 * Starts the shell in every test, sends commands by name with JSON arguments and compares the
 * bodies that come back as text, so key order and number format count too. The usage and activity
 * tests are chains in which one call stores what the next one rolls up, stages or marks, so their
 * calls cannot be reordered. The last two tests cover refusals, where the body is the plain error
 * text.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "shell_fixture.h"
#include "tracking/activity.h"

// The usage and activity commands as the pages reach them: through the channel, the table and the
// wrappers, on the program's own database.
namespace teroa::app {
namespace {

using testing::ShellTest;

// The parse result is dereferenced without a check, so the text must be well-formed JSON.
json::Value args(const std::string& text) { return *json::parse(text); }

class TrackingCommandsTest : public ShellTest {
protected:
    void TearDown() override {
        // Consent belongs to the process and outlives the app of one test, so it is withdrawn here
        // to keep one test from changing what the next one sees.
        tracking::set_activity_context_consent({false});
        ShellTest::TearDown();
    }
    // Leaving out args_json sends an object with no `input` key, which is a different case from an
    // explicit null.
    platform::CallOutcome call(const std::string& name, const std::string& args_json = "{}") {
        return app().call(name, args(args_json));
    }
};

TEST_F(TrackingCommandsTest, AUsageEventTravelsFromRecordToMarkedRollup) {
    ASSERT_TRUE(start().ok());
    // The event happens on 1 March but names 2 March as its summaryDate, and the rollup key below
    // shows that the named date decides.
    const auto recorded =
        call("record_widget_usage_event", R"({"input":{"bubbleType":"todo","eventType":"open","occurredAt":)"
                                          R"("2025-03-01T15:04:05.123Z","summaryDate":"2025-03-02"}})");
    ASSERT_TRUE(recorded.ok) << recorded.body;
    // The time comes from the clock, so only its shape is checked: a single key, with the offset
    // written as +00:00 and not as Z.
    EXPECT_TRUE(std::regex_match(recorded.body, std::regex(R"(\{"recordedAt":"[^"]+\+00:00"\})")))
        << recorded.body;

    // The event gave no duration, yet one open counts as one visible second.
    const std::string rollup =
        R"({"bubbleType":"todo","interactionCount":0,"openCount":1,"rollupKey":"2025-03-02:todo",)"
        R"("sourceEventCount":1,"summaryDate":"2025-03-02","visibleSeconds":1})";
    const auto rolled = call("rollup_widget_usage", R"({"input":{"summaryDate":"2025-03-02"}})");
    ASSERT_TRUE(rolled.ok) << rolled.body;
    EXPECT_EQ(rolled.body, "[" + rollup + "]");
    // Rolling up a second time, now without any input, gives the same counts, so an event is not
    // counted twice.
    EXPECT_EQ(call("rollup_widget_usage").body, "[" + rollup + "]");

    const auto staged = call("sync_widget_usage_summary", R"({"input":null})");
    ASSERT_TRUE(staged.ok) << staged.body;
    // Only the start of the body is compared; the trailing comma shows that more keys follow
    // sentCount.
    const std::string staged_prefix = R"({"failedCount":0,"rollups":[)" + rollup + R"(],"sentCount":1,)";
    EXPECT_EQ(staged.body.rfind(staged_prefix, 0), 0u) << staged.body;

    const auto failed =
        call("mark_widget_usage_summary_failed", R"({"input":{"rollupKeys":["2025-03-02:todo"]}})");
    ASSERT_TRUE(failed.ok) << failed.body;
    EXPECT_NE(failed.body.find(R"("failedCount":1})"), std::string::npos) << failed.body;
    // Here the input is positional: the outer array stands for the input struct and the inner one
    // is its rollupKeys. The rollup was just marked failed, and that does not stop it from being
    // marked synced.
    const auto synced = call("mark_widget_usage_summary_synced", R"({"input":[["2025-03-02:todo"]]})");
    ASSERT_TRUE(synced.ok) << synced.body;
    EXPECT_NE(synced.body.find(R"("syncedCount":1})"), std::string::npos) << synced.body;
    // Synced now, so nothing waits.
    EXPECT_EQ(
        call("sync_widget_usage_summary").body.rfind(R"({"failedCount":0,"rollups":[],"sentCount":0,)", 0),
        0u);
}

TEST_F(TrackingCommandsTest, AnActivityEntryTravelsFromRecordToMark) {
    ASSERT_TRUE(start().ok());
    // The three times are single letters and are still accepted, so recording does not require
    // real timestamps.
    const auto recorded =
        call("record_activity_context",
             R"({"input":{"appName":"editor","capturedAt":"c","endedAt":"e","startedAt":"s"}})");
    ASSERT_TRUE(recorded.ok) << recorded.body;
    // The id differs from run to run, so it is captured for the later calls. The match points into
    // recorded.body, which must stay alive and unchanged while id is used.
    std::smatch id;
    ASSERT_TRUE(
        std::regex_search(recorded.body, id, std::regex(R"re("localActivityId":"([0-9a-f-]{36})")re")));
    const auto staged = call("stage_activity_contexts_for_sync");
    ASSERT_TRUE(staged.ok) << staged.body;
    EXPECT_NE(staged.body.find(R"("localActivityId":")" + id[1].str() + R"(")"), std::string::npos)
        << staged.body;
    // The positional form needs a null to hold the place of the middle field, which the named form
    // below simply leaves out.
    const auto marked =
        call("mark_activity_context_synced", R"({"input":[")" + id[1].str() + R"(",null,"SYNCED"]})");
    ASSERT_TRUE(marked.ok) << marked.body;
    EXPECT_NE(marked.body.find(R"("syncStatus":"SYNCED")"), std::string::npos) << marked.body;
    const auto missing =
        call("mark_activity_context_synced", R"({"input":{"localActivityId":"x","status":"SYNCED"}})");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.body, "local activity buffer row not found: x");
}

TEST_F(TrackingCommandsTest, ConsentIsProcessWideAndGatesTheCapture) {
    ASSERT_TRUE(start().ok());
    const auto off = call("set_activity_context_consent", R"({"input":{"enabled":false}})");
    ASSERT_TRUE(off.ok) << off.body;
    // The expected prefix is exactly 30 characters long and stops at the opening quote of the
    // time, so the length must change along with the keys.
    EXPECT_EQ(off.body.substr(0, 30), R"({"enabled":false,"updatedAt":")");
    const auto refused = call("read_activity_context");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.body, "activity capture requires ACTIVITY_CONTEXT consent");
}

TEST_F(TrackingCommandsTest, ArgumentFailuresNameTheKeyAndTheCommand) {
    ASSERT_TRUE(start().ok());
    struct Case {
        const char* command;
        const char* args;
        const char* error;
    };
    // The cases go from the outside in: no input key, a missing field, an array too short for the
    // struct, a number of the wrong type, and an empty object.
    const Case cases[] = {
        {"record_widget_usage_event", "{}",
         "invalid args `input` for command `record_widget_usage_event`: command record_widget_usage_event "
         "missing "
         "required key input"},
        {"record_widget_usage_event", R"({"input":{"bubbleType":"t","occurredAt":"x"}})",
         "invalid args `input` for command `record_widget_usage_event`: missing field `eventType`"},
        {"set_activity_context_consent", R"({"input":[]})",
         "invalid args `input` for command `set_activity_context_consent`: invalid length 0, expected struct "
         "ActivityContextConsentInput with 1 element"},
        {"stage_activity_contexts_for_sync", R"({"input":{"limit":1.5}})",
         "invalid args `input` for command `stage_activity_contexts_for_sync`: invalid type: floating point "
         "`1.5`, "
         "expected i64"},
        {"mark_widget_usage_summary_synced", R"({"input":{}})",
         "invalid args `input` for command `mark_widget_usage_summary_synced`: missing field `rollupKeys`"},
    };
    for (const Case& c : cases) {
        const auto outcome = call(c.command, c.args);
        EXPECT_FALSE(outcome.ok) << c.command << " " << c.args;
        EXPECT_EQ(outcome.body, c.error) << c.command << " " << c.args;
    }
}

}  // namespace
}  // namespace teroa::app
