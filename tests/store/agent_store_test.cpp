/*
 * Checks how local agent messages and suggestions are stored, and how messages are read back. Each
 * test feeds JSON text through the input decoding, calls the store or read function on the
 * fixture's database, and compares the complete reply text; where the reply does not show enough,
 * the table is queried directly. A counter replaces the id source so that generated ids can be
 * written into the expected text. The fixture's clock, now_ms_, supplies the store time, and tests
 * that depend on row order or update times set it before storing.
 */
#include <gtest/gtest.h>

#include "core/ids.h"
#include "store/agent_messages.h"
#include "store/agent_suggestions.h"
#include "store_fixture.h"

namespace teroa::store {
namespace {

using testing::StoreTest;

// Ids 1, 2, 3, ... so that replies can be compared whole.
class CountingIds {
public:
    // The callback captures this and increments next_ on every call, so the object has to stay at
    // one address while scope_ keeps the callback.
    CountingIds()
        : scope_([this] {
              char buffer[40];
              // The fixed part has 24 characters and the number is padded to 12, so an id takes 36
              // characters plus the terminator and fits the buffer of 40. The increment comes
              // first, which makes the first id end in 1.
              std::snprintf(buffer, sizeof buffer, "00000000-0000-4000-8000-%012d", ++next_);
              return std::string(buffer);
          }) {}

private:
    // Declared ahead of scope_ so that it is initialised before the callback is handed over and
    // destroyed after scope_ is gone.
    int next_ = 0;
    ScopedIdSource scope_;
};

class AgentMessagesTest : public StoreTest {
protected:
    // Success comes back as the record's JSON and failure as "error: " plus the message, so one
    // string comparison covers both outcomes.
    std::string store(std::string_view input_json) {
        return reply(store_local_agent_messages(db(), input<LocalAgentMessageStoreInput>(input_json)));
    }
    std::string read(std::string_view input_json) {
        return reply(read_local_agent_messages(db(), input<LocalAgentMessageReadInput>(input_json)));
    }
    // A failed read yields an empty list, which then shows up as a mismatch against the expected
    // texts or count.
    std::vector<std::string> texts(std::string_view input_json) {
        auto result = read_local_agent_messages(db(), input<LocalAgentMessageReadInput>(input_json));
        std::vector<std::string> out;
        if (result.ok())
            for (const auto& item : result->items)
                out.push_back(item.text);
        return out;
    }
    // GoogleTest builds a new fixture object for each test, so the numbering starts again at 1
    // every time.
    CountingIds ids_;
};

TEST_F(AgentMessagesTest, EmptyListsStoreNothingButStillNeedTheLock) {
    // Three spellings of "no messages": the field left out, the record written as an empty array,
    // and an explicit empty list. All of them are valid input.
    for (const char* in : {"{}", "[]", R"({"messages":[]})"})
        EXPECT_EQ(store(in), R"({"latestCreatedAt":null,"storedCount":0})") << in;
    // Leaving the field out gives an empty list, but an explicit null is a decoding error. It is
    // reported before the store function is called, hence no "error: " prefix.
    EXPECT_EQ(decode_input<LocalAgentMessageStoreInput>(R"({"messages":null})").error(),
              "invalid args `input` for command `command`: invalid type: null, expected a sequence");
    // The same empty input that succeeded above now fails, which shows that the lock is taken even
    // when there is nothing to write. Store and read both refuse from here on, so this part stands
    // last.
    db().poison_for_test();
    EXPECT_EQ(store("{}"), "error: db lock failed");
    EXPECT_EQ(read("{}"), "error: db lock failed");
}

TEST_F(AgentMessagesTest, StoresNormalisedRowsAndReadsThemBack) {
    // Role, text and createdAt are trimmed and the role is put in upper case, while bodyJson keeps
    // its outer spaces. The third message uses the array form, whose positions are bodyJson,
    // createdAt, role, source, text; its body is a JSON string, quotes included.
    EXPECT_EQ(store(R"({"messages":[
        {"role":"  agent ","text":"  hi there ","createdAt":" 2024-01-01T00:00:00Z ","bodyJson":" {\"a\": 1} ","source":"widget"},
        {"role":"User","text":"q","createdAt":"t2","bodyJson":null},
        ["\"str\"","t3","user",null,"third"]]})"),
              R"({"latestCreatedAt":"t3","storedCount":3})");
    EXPECT_EQ(
        read("{}"),
        R"({"items":[{"bodyJson":" {\"a\": 1} ","createdAt":"2024-01-01T00:00:00Z",)"
        R"("id":"local-agent-message-00000000-0000-4000-8000-000000000001","role":"AGENT","source":"widget",)"
        R"("text":"hi there"},{"bodyJson":null,"createdAt":"t2",)"
        R"("id":"local-agent-message-00000000-0000-4000-8000-000000000002","role":"USER","source":null,"text":"q"},)"
        R"({"bodyJson":"\"str\"","createdAt":"t3",)"
        R"("id":"local-agent-message-00000000-0000-4000-8000-000000000003","role":"USER","source":null,)"
        R"("text":"third"}]})");
    // DISTINCT returns a single value because all three rows of the call carry the same store
    // time, taken from the fixture's clock. The createdAt values of the messages play no part in
    // it.
    EXPECT_EQ(column("SELECT DISTINCT stored_at FROM local_agent_messages"),
              std::vector<std::string>{"1700000000123"});
}

TEST_F(AgentMessagesTest, ChecksInOrderAndTheFirstBadMessageEndsTheList) {
    struct Case {
        const char* message;
        const char* error;
    };
    // The first, third and fourth cases break more than one field, so the reply reveals the order
    // of the checks: role, text, createdAt, then bodyJson. For example, a blank text together with
    // an empty createdAt is reported as a missing text.
    const Case cases[] = {
        {R"({"role":"assistant","text":"","createdAt":""})",
         "error: local agent message role must be USER or AGENT"},
        {R"({"role":"","text":"t","createdAt":"c"})",
         "error: local agent message role must be USER or AGENT"},
        {R"({"role":"USER","text":" ","createdAt":""})", "error: local agent message text is required"},
        {R"({"role":"USER","text":"t","createdAt":"\t","bodyJson":"{"})",
         "error: local agent message createdAt is required"},
        {R"({"role":"USER","text":"t","createdAt":"c","bodyJson":""})",
         "error: bodyJson must be valid JSON: EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        // The bad message sits between two good ones. This separates "what came before stays" from
        // "what follows is not reached".
        const std::string list =
            std::string(R"({"messages":[{"role":"USER","text":"before","createdAt":"c"},)") + c.message +
            R"(,{"role":"USER","text":"after","createdAt":"c"}]})";
        EXPECT_EQ(store(list), c.error) << c.message;
    }
    // The limit lies far above the number of rows, so a stored "after" would be seen here. Five
    // cases leave exactly five "before" rows: an error does not roll back the messages stored
    // ahead of it in the same call.
    auto stored = texts(R"({"limit":100})");
    EXPECT_EQ(stored, std::vector<std::string>(std::size(cases), "before"));
    // Two values in a row and too deep nesting are faults; 127 levels pass.
    EXPECT_EQ(store(R"({"messages":[{"role":"USER","text":"t","createdAt":"c","bodyJson":"1 2"}]})")
                  .rfind("error: bodyJson must be valid JSON: ", 0),
              0u);
    // The nesting is inside a string value, so the surrounding input stays shallow and the 127
    // levels count only when bodyJson itself is parsed.
    json::Object deep{{"role", "USER"},
                      {"text", "deep"},
                      {"createdAt", "c"},
                      {"bodyJson", std::string(127, '[') + std::string(127, ']')}};
    json::Object in{{"messages", json::Array{json::Value(deep)}}};
    EXPECT_EQ(store(json::write(json::Value(in))), R"({"latestCreatedAt":"c","storedCount":1})");
}

TEST_F(AgentMessagesTest, LatestCreatedAtIsTheLastOfTheListNotTheLatestTime) {
    // The later date stands first in the list. A reply chosen by comparing dates would give
    // 2030-01-01 instead of the last item's 2020-01-01.
    EXPECT_EQ(store(R"({"messages":[{"role":"USER","text":"a","createdAt":"2030-01-01"},
                                    {"role":"AGENT","text":"b","createdAt":"2020-01-01"}]})"),
              R"({"latestCreatedAt":"2020-01-01","storedCount":2})");
}

TEST_F(AgentMessagesTest, ReadOrderFollowsStoreCallsAndTheirLists) {
    for (int call = 1; call <= 3; ++call) {
        // Each call gets its own store time: 1000, 2000 and 3000. The two messages within one call
        // share theirs, so their order must come from their place in the list.
        now_ms_ = 1000 * call;
        const std::string n = std::to_string(call);
        // The raw string ends right after the letter, so the call number is appended to it and the
        // texts become u1, a1 and so on. The createdAt values "z" and "a" run against the list
        // order, so sorting by them would swap each pair.
        store(R"({"messages":[{"role":"USER","text":"u)" + n +
              R"(","createdAt":"z"},{"role":"AGENT","text":"a)" + n + R"(","createdAt":"a"}]})");
    }
    // The limit picks the newest rows, but they are returned oldest first: of u1, a1, u2, a2, u3,
    // a3 the last three remain, in that order.
    EXPECT_EQ(texts(R"({"limit":3})"), (std::vector<std::string>{"a2", "u3", "a3"}));
    EXPECT_EQ(texts(R"({})"), (std::vector<std::string>{"u1", "a1", "u2", "a2", "u3", "a3"}));
    // Ordered by the store time, not by createdAt: an old createdAt stored later comes last.
    now_ms_ = 5000;
    store(R"({"messages":[{"role":"USER","text":"late","createdAt":"1999"}]})");
    EXPECT_EQ(texts(R"({"limit":1})"), std::vector<std::string>{"late"});
}

TEST_F(AgentMessagesTest, LimitIsClampedAndMustBeAnInteger) {
    std::string many = R"({"messages":[)";
    // 120 rows are more than the largest limit, so a count of 100 below comes from the clamp and
    // not from running out of rows.
    for (int i = 0; i < 120; ++i)
        many += std::string(i ? "," : "") + R"({"role":"USER","text":"m","createdAt":"c"})";
    store(many + "]}");
    struct Case {
        const char* input;
        std::size_t count;
    };
    // Numbers are forced into the range 1 to 100: 0 and -5 become 1, and 1000 becomes 100. A null
    // or absent limit means 20, and [7] is the array form of the record.
    const Case cases[] = {{R"({"limit":0})", 1},     {R"({"limit":-5})", 1}, {R"({"limit":1000})", 100},
                          {R"({"limit":null})", 20}, {R"({})", 20},          {R"([7])", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(texts(c.input).size(), c.count) << c.input;
    EXPECT_EQ(decode_input<LocalAgentMessageReadInput>(R"({"limit":2.5})").error(),
              "invalid args `input` for command `command`: invalid type: floating point `2.5`, expected i64");
    // A whole number written with a decimal point is still a floating point value and is refused,
    // not converted.
    EXPECT_EQ(decode_input<LocalAgentMessageReadInput>(R"({"limit":5.0})").error(),
              "invalid args `input` for command `command`: invalid type: floating point `5.0`, expected i64");
    // Unlike the store input, an empty array is an error here, although the object form may leave
    // the limit out.
    EXPECT_EQ(decode_input<LocalAgentMessageReadInput>(R"([])").error(),
              "invalid args `input` for command `command`: invalid length 0, expected struct "
              "LocalAgentMessageReadInput with 1 element");
    EXPECT_EQ(decode_input<LocalAgentMessageStoreInput>(R"({"messages":[{}]})").error(),
              "invalid args `input` for command `command`: missing field `createdAt`");
}

TEST_F(AgentMessagesTest, AnUnreadableRowFailsTheWholeRead) {
    store(R"({"messages":[{"role":"USER","text":"ok","createdAt":"c"}]})");
    // The body is written as a blob, which the store function would not produce. The default limit
    // of 20 covers both rows, so the read reaches the bad one and returns an error instead of the
    // good row alone. The index in the message counts from zero.
    exec("INSERT INTO local_agent_messages VALUES ('bad', 'USER', 't', x'00', NULL, 'c', 1)");
    EXPECT_EQ(read("{}"), "error: Invalid column type Blob at index: 3, name: body_json");
}

class AgentSuggestionsTest : public StoreTest {
protected:
    std::string store(std::string_view input_json) {
        return reply(store_local_agent_suggestions(db(), input<LocalAgentSuggestionStoreInput>(input_json)));
    }
    CountingIds ids_;
};

TEST_F(AgentSuggestionsTest, EmptyListsAndThePoisonedLock) {
    // As with messages, a missing field, an empty array and an empty list all count as nothing to
    // store; the reply carries an empty list of ids.
    for (const char* in : {"{}", "[]", R"({"suggestions":[]})"})
        EXPECT_EQ(store(in), R"({"ids":[],"storedCount":0})") << in;
    db().poison_for_test();
    EXPECT_EQ(store("{}"), "error: db lock failed");
}

TEST_F(AgentSuggestionsTest, IdsComeFromTheCallerOrAreMade) {
    // A caller's id is trimmed and used; a blank or null one is replaced by a generated id. The
    // counter moves only when an id is made, so the second suggestion gets number 1. The array
    // form is ordered evidenceJson, localSuggestionId, payloadJson, suggestionType.
    EXPECT_EQ(store(R"({"suggestions":[
        {"suggestionType":" Task ","payloadJson":"{}","localSuggestionId":"  s-1 "},
        {"suggestionType":"task","payloadJson":"\"p\"","localSuggestionId":"   "},
        ["[1]",null,"7","event"]]})"),
              R"({"ids":["s-1","local-agent-suggestion-00000000-0000-4000-8000-000000000001",)"
              R"("local-agent-suggestion-00000000-0000-4000-8000-000000000002"],"storedCount":3})");
    // The type is trimmed but keeps its case, so "Task" and "task" stay different. The coalesce is
    // needed because joining NULL with || would turn the whole line into NULL.
    EXPECT_EQ(
        column(
            "SELECT id || '|' || suggestion_type || '|' || status || '|' || coalesce(evidence_json, 'NULL') "
            "FROM local_agent_suggestions ORDER BY id"),
        (std::vector<std::string>{
            "local-agent-suggestion-00000000-0000-4000-8000-000000000001|task|DRAFT|NULL",
            "local-agent-suggestion-00000000-0000-4000-8000-000000000002|event|DRAFT|[1]",
            "s-1|Task|DRAFT|NULL"}));
}

TEST_F(AgentSuggestionsTest, ARepeatedIdKeepsStatusAndCreationAndTakesTheRest) {
    // The existing row has a status other than DRAFT and both times at 5, so every value that is
    // kept or replaced can be told apart.
    exec("INSERT INTO local_agent_suggestions VALUES ('s', 'old', '{}', '{\"e\":1}', 'APPROVED', 5, 5)");
    now_ms_ = 9000;
    // The same id occurs twice in one call and both entries are applied in turn. The second has no
    // evidence, and that clears the [2] written by the first. storedCount counts the entries, not
    // the rows.
    EXPECT_EQ(store(R"({"suggestions":[
        {"suggestionType":"one","payloadJson":"1","evidenceJson":"[2]","localSuggestionId":"s"},
        {"suggestionType":"two","payloadJson":"2","localSuggestionId":"s"}]})"),
              R"({"ids":["s","s"],"storedCount":2})");
    // Reads as type two, payload 2, no evidence, status APPROVED, created at 5 and updated at
    // 9000.
    EXPECT_EQ(column("SELECT suggestion_type || payload_json || coalesce(evidence_json, 'NULL') || status || "
                     "created_at || '/' || updated_at FROM local_agent_suggestions"),
              std::vector<std::string>{"two2NULLAPPROVED5/9000"});
}

TEST_F(AgentSuggestionsTest, ChecksInOrderAndTheFirstBadSuggestionEndsTheList) {
    struct Case {
        const char* suggestion;
        const char* error;  // the reply, or its beginning for JSON faults
    };
    // The type is checked first, then the payload, then the evidence. The second case breaks both
    // JSON fields and only the payload is named.
    const Case cases[] = {
        {R"({"suggestionType":" ","payloadJson":""})", "error: local agent suggestionType is required"},
        {R"({"suggestionType":"t","payloadJson":"","evidenceJson":"{"})",
         "error: payloadJson must be valid JSON: EOF while parsing a value at line 1 column 0"},
        {R"({"suggestionType":"t","payloadJson":"1","evidenceJson":"{"})",
         "error: evidenceJson must be valid JSON: "},
    };
    for (const auto& c : cases) {
        const std::string list = std::string(R"({"suggestions":[{"suggestionType":"t","payloadJson":"0"},)") +
                                 c.suggestion + R"(,{"suggestionType":"t","payloadJson":"9"}]})";
        // Finding the text at position 0 is a prefix test, because the last case leaves out the
        // parser's own wording.
        EXPECT_EQ(store(list).rfind(c.error, 0), 0u) << c.suggestion;
    }
    // Only the leading suggestion of each list was stored: neither the refused one nor the "9"
    // after it left a row. The leading ones carry no id, so each gets a new one and the three
    // calls give three rows.
    EXPECT_EQ(column("SELECT DISTINCT payload_json FROM local_agent_suggestions"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(column("SELECT count(*) FROM local_agent_suggestions"), std::vector<std::string>{"3"});
    EXPECT_EQ(decode_input<LocalAgentSuggestionStoreInput>(R"({"suggestions":[{}]})").error(),
              "invalid args `input` for command `command`: missing field `payloadJson`");
}

}  // namespace
}  // namespace teroa::store
