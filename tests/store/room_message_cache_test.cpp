/*
 * Exercises the room message cache through JSON: inputs are decoded, passed to the sync or read
 * call on the fixture's database, and the reply is compared as encoded text. Sync writes message
 * rows first and the room's state row last, so a batch that fails leaves the state untouched. Read
 * combines both tables and still answers when either has nothing for the room. Where the reply
 * alone would hide what was stored, the tests query the tables directly.
 */
#include "store/room_message_cache.h"

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace teroa::store {
namespace {

using testing::StoreTest;

class RoomCacheTest : public StoreTest {
protected:
    std::string sync(std::string_view input_json) {
        return reply(sync_room_messages(db(), input<LocalRoomMessageSyncInput>(input_json)));
    }
    std::string read(std::string_view input_json) {
        return reply(read_room_messages(db(), input<LocalRoomMessageReadInput>(input_json)));
    }
    // Joins the room's state row into one string, such as "50 SYNCED 1700000000123", so a step can
    // compare three columns at once. A room with no row gives "none", which keeps a missing state
    // distinct from a stored zero.
    std::string state_row(const std::string& room) {
        auto rows = column(
            "SELECT latest_sequence || ' ' || state || ' ' || synced_at FROM local_room_cache_state "
            "WHERE room_id = '" +
            room + "'");
        return rows.empty() ? "none" : rows[0];
    }
    // Builds a JSON array for an inclusive range; messages(60, 61) gives two messages with ids m60
    // and m61. bodyJson is itself a string holding JSON, hence the escaped quotes inside the raw
    // literal.
    static std::string messages(int from, int to) {
        std::string out = "[";
        for (int i = from; i <= to; ++i)
            out += std::string(i > from ? "," : "") + R"({"roomSequence":)" + std::to_string(i) +
                   R"(,"serverMessageId":"m)" + std::to_string(i) + R"(","bodyJson":"{\"n\":)" +
                   std::to_string(i) + R"(}"})";
        return out + "]";
    }
};

// The same instant as 1700000000123 milliseconds, the value the state rows hold. Replies use this
// text form, tables the number, so the two must change together.
constexpr const char* at = "2023-11-14T22:13:20.123+00:00";

TEST_F(RoomCacheTest, SyncRepliesAgainstTheStoredState) {
    // Each step: the sync input, its reply, and the state row afterwards.
    struct Step {
        std::string input;
        std::string reply;
        std::string state;
    };
    // The steps share one database and depend on their order. The second replies 10, the highest
    // cached row, while the state row stays at 50, because a stored sequence never moves back
    // here. In the third, rows after 8 are 9, 10, 60 and 61, so cachedCount is 4. The last passes
    // fields by position: afterSequence, messages, roomId.
    const Step steps[] = {
        {R"({"roomId":"r","afterSequence":50})",
         std::string(R"({"cachedCount":0,"latestSequence":50,"roomId":"r","syncedAt":")") + at + R"("})",
         "50 SYNCED 1700000000123"},
        {R"({"roomId":"r","messages":)" + messages(1, 10) + "}",
         std::string(R"({"cachedCount":10,"latestSequence":10,"roomId":"r","syncedAt":")") + at + R"("})",
         "50 SYNCED 1700000000123"},
        {R"({"roomId":"r","afterSequence":8,"messages":)" + messages(60, 61) + "}",
         std::string(R"({"cachedCount":4,"latestSequence":61,"roomId":"r","syncedAt":")") + at + R"("})",
         "61 SYNCED 1700000000123"},
        {R"({"roomId":"r","afterSequence":-5})",
         std::string(R"({"cachedCount":12,"latestSequence":61,"roomId":"r","syncedAt":")") + at + R"("})",
         "61 SYNCED 1700000000123"},
        {R"([null,[],"  r  "])",
         std::string(R"({"cachedCount":12,"latestSequence":61,"roomId":"r","syncedAt":")") + at + R"("})",
         "61 SYNCED 1700000000123"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(sync(step.input), step.reply) << step.input;
        EXPECT_EQ(state_row("r"), step.state) << step.input;
    }
}

TEST_F(RoomCacheTest, RowsAreKeyedByTrimmedRoomAndSequence) {
    // Both messages land on the key r-7:42, so the later one replaces the earlier. The body keeps
    // its surrounding spaces, unlike the room id.
    sync(R"({"roomId":"  r-7 ","messages":[{"roomSequence":42,"serverMessageId":" a ","bodyJson":"42"},
                                         {"roomSequence":42,"serverMessageId":"b","bodyJson":" {} "}]})");
    EXPECT_EQ(column("SELECT id || '|' || room_id || '|' || server_message_id || '|' || body FROM "
                     "local_room_message_cache"),
              std::vector<std::string>{"r-7:42|r-7|b| {} "});
}

TEST_F(RoomCacheTest, AFaultyMessageEndsTheBatchAndLeavesTheStateAlone) {
    struct Case {
        const char* bad;
        const char* error;
    };
    // Checks run in the order sequence, server id, body. The first case breaks all three and
    // reports the sequence; the second breaks the last two and reports the id.
    const Case cases[] = {
        {R"({"roomSequence":0,"serverMessageId":"","bodyJson":"{"})",
         "error: roomSequence must be greater than 0"},
        {R"({"roomSequence":5,"serverMessageId":" ","bodyJson":"{"})",
         "error: serverMessageId is required to cache room messages"},
        {R"({"roomSequence":5,"serverMessageId":"s","bodyJson":""})",
         "error: bodyJson must be valid JSON: EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        // The faulty message sits between two good ones, so the batch shows both what was written
        // before the fault and what was not reached after it.
        const std::string batch =
            std::string(R"({"roomId":"r","messages":[{"roomSequence":1,"serverMessageId":"s",)") +
            R"("bodyJson":"1"},)" + c.bad + R"(,{"roomSequence":9,"serverMessageId":"s","bodyJson":"9"}]})";
        EXPECT_EQ(sync(batch), c.error) << c.bad;
    }
    // Sequence 1 survives because earlier writes are not rolled back, and the three batches
    // rewrite the same key, leaving one row. Sequence 9 is never stored.
    EXPECT_EQ(column("SELECT room_sequence FROM local_room_message_cache"), std::vector<std::string>{"1"});
    EXPECT_EQ(state_row("r"), "none");
    EXPECT_EQ(sync(R"({"roomId":" "})"), "error: roomId is required to sync room messages");
}

TEST_F(RoomCacheTest, ReadReturnsTheNewestOldestFirstWithState) {
    EXPECT_EQ(read(R"({"roomId":"r"})"),
              R"({"items":[],"latestSequence":0,"roomId":"r","state":"EMPTY","syncedAt":null})");
    sync(R"({"roomId":"r","messages":)" + messages(1, 30) + "}");
    // Of 30 rows the limit picks the five highest sequences, 26 to 30, and returns them in
    // ascending order.
    auto result = read_room_messages(db(), input<LocalRoomMessageReadInput>(R"({"roomId":" r ","limit":5})"));
    ASSERT_TRUE(result.ok()) << result.error();
    std::vector<std::int64_t> sequences;
    for (const auto& item : result->items)
        sequences.push_back(item.room_sequence);
    EXPECT_EQ(sequences, (std::vector<std::int64_t>{26, 27, 28, 29, 30}));
    EXPECT_EQ(record::encode(result->items.front()), std::string(R"({"bodyJson":"{\"n\":26}","cachedAt":")") +
                                                         at +
                                                         R"(","roomSequence":26,"serverMessageId":"m26"})");
    EXPECT_EQ(result->state, "SYNCED");
    EXPECT_EQ(result->synced_at, at);

    struct Case {
        const char* input;
        std::size_t count;
    };
    // A limit of 0 is raised to 1, and a missing or null limit means 20. With 1000 the 30 stored
    // rows are what bounds the result.
    const Case cases[] = {{R"({"roomId":"r","limit":0})", 1},
                          {R"({"roomId":"r","limit":1000})", 30},
                          {R"({"roomId":"r"})", 20},
                          {R"([null,"r"])", 20}};
    for (const auto& c : cases) {
        auto got = read_room_messages(db(), input<LocalRoomMessageReadInput>(c.input));
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got->items.size(), c.count) << c.input;
    }
    EXPECT_EQ(read(R"({"roomId":"\t"})"), "error: roomId is required to read room messages");
}

TEST_F(RoomCacheTest, ReadWithoutStateOrWithoutMessages) {
    // Rows without a state row (written by an older release) and one without a body.
    exec(
        "INSERT INTO local_room_message_cache VALUES ('x:3', 'x', NULL, 3, '3', 1), ('x:7', 'x', 'm', 7, "
        "NULL, 1), "
        "('x:5', 'x', 'm5', 5, '5', 1)");
    // Row 7 has no body, so it is left out of the items and of latestSequence, which falls back to
    // 5, the highest row returned. A null server id does not exclude row 3. State stays EMPTY even
    // though items are present.
    EXPECT_EQ(read(R"({"roomId":"x"})"),
              R"({"items":[{"bodyJson":"3","cachedAt":"1970-01-01T00:00:00.001+00:00","roomSequence":3,)"
              R"("serverMessageId":null},{"bodyJson":"5","cachedAt":"1970-01-01T00:00:00.001+00:00",)"
              R"("roomSequence":5,"serverMessageId":"m5"}],"latestSequence":5,"roomId":"x","state":"EMPTY",)"
              R"("syncedAt":null})");
    // The opposite case: with no messages to count from, the 12 comes from the state row.
    sync(R"({"roomId":"y","afterSequence":12})");
    EXPECT_EQ(read(R"({"roomId":"y"})"),
              std::string(R"({"items":[],"latestSequence":12,"roomId":"y","state":"SYNCED","syncedAt":")") +
                  at + R"("})");
}

TEST_F(RoomCacheTest, PoisonedLockAndDecodingTexts) {
    EXPECT_EQ(decode_input<LocalRoomMessageSyncInput>(R"([null])").error(),
              "invalid args `input` for command `command`: invalid length 1, expected struct "
              "LocalRoomMessageSyncInput with 3 elements");
    // The inner array is a message given by position, and its first field must be a string. A null
    // messages list is refused below, although leaving the field out is accepted.
    EXPECT_EQ(decode_input<LocalRoomMessageSyncInput>(R"({"roomId":"r","messages":[[1]]})").error(),
              "invalid args `input` for command `command`: invalid type: integer `1`, expected a string");
    EXPECT_EQ(decode_input<LocalRoomMessageSyncInput>(R"({"roomId":"r","messages":null})").error(),
              "invalid args `input` for command `command`: invalid type: null, expected a sequence");
    EXPECT_EQ(decode_input<LocalRoomMessageReadInput>(R"([5])").error(),
              "invalid args `input` for command `command`: invalid length 1, expected struct "
              "LocalRoomMessageReadInput with 2 elements");
    // The room ids below are empty, so getting the lock error shows that the lock is taken before
    // the room id is checked.
    db().poison_for_test();
    EXPECT_EQ(sync(R"({"roomId":""})"), "error: db lock failed");
    EXPECT_EQ(read(R"({"roomId":""})"), "error: db lock failed");
}

}  // namespace
}  // namespace teroa::store
