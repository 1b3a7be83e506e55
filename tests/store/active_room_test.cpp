/*
 * Checks the storing, reading and clearing of the active project room, comparing replies as exact
 * JSON or error text. The store helper decodes JSON input as a command would and passes it on with
 * the fixture's database. Some tests also query the table directly, to see what was really kept.
 */
#include "store/active_room.h"

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace teroa::store {
namespace {

using testing::StoreTest;

class ActiveRoomTest : public StoreTest {
protected:
    std::string store(std::string_view input_json) {
        return reply(store_active_project_room(db(), input<ActiveProjectRoomStoreInput>(input_json)));
    }
    std::string read() { return reply(read_active_project_room(db())); }
};

TEST_F(ActiveRoomTest, StoresTrimmedValuesAndReadsThemBack) {
    struct Case {
        const char* input;
        const char* reply;
    };
    // Surrounding white space is trimmed, U+3000 included, and a label that is blank afterwards
    // becomes null. Unknown keys are ignored, and input may also be an array in field order. The
    // savedAt value is the fixture's clock at 1700000000123 ms.
    const Case cases[] = {
        {R"({"roomId":"  room a  ","roomLabel":"  Team A "})",
         R"({"roomId":"room a","roomLabel":"Team A","savedAt":"2023-11-14T22:13:20.123+00:00"})"},
        {R"({"roomId":"r1","roomLabel":"   "})",
         R"({"roomId":"r1","roomLabel":null,"savedAt":"2023-11-14T22:13:20.123+00:00"})"},
        {R"({"roomId":"r1","roomLabel":null})",
         R"({"roomId":"r1","roomLabel":null,"savedAt":"2023-11-14T22:13:20.123+00:00"})"},
        {R"({"roomId":"r1","extra":1})",
         R"({"roomId":"r1","roomLabel":null,"savedAt":"2023-11-14T22:13:20.123+00:00"})"},
        {R"(["\u3000r2\n","L"])",
         R"({"roomId":"r2","roomLabel":"L","savedAt":"2023-11-14T22:13:20.123+00:00"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store(c.input), c.reply) << c.input;
        EXPECT_EQ(read(), c.reply) << c.input;
    }
    // Five stores leave a single row, so each one replaced the last.
    EXPECT_EQ(column("SELECT count(*) FROM local_active_project_room"), std::vector<std::string>{"1"});
}

TEST_F(ActiveRoomTest, LabelIsDroppedByAStoreWithoutOne) {
    store(R"({"roomId":"r","roomLabel":"Label"})");
    // Leaving the label out does not keep the old one; the whole row is replaced.
    store(R"({"roomId":"r"})");
    EXPECT_EQ(column("SELECT room_label FROM local_active_project_room"), std::vector<std::string>{"NULL"});
}

TEST_F(ActiveRoomTest, BlankIdIsRefusedAndTheRowStays) {
    store(R"({"roomId":"kept"})");
    EXPECT_EQ(store(R"({"roomId":" \t "})"), "error: roomId is required");
    EXPECT_EQ(column("SELECT room_id FROM local_active_project_room"), std::vector<std::string>{"kept"});
}

TEST_F(ActiveRoomTest, PoisonedLockWinsOverTheInputCheck) {
    // The blank id would give "roomId is required" on a healthy database, so the lock error shows
    // that the lock is taken before the input is checked.
    db().poison_for_test();
    EXPECT_EQ(store(R"({"roomId":" "})"), "error: db lock failed");
    EXPECT_EQ(read(), "error: db lock failed");
    EXPECT_EQ(reply(clear_active_project_room(db())), "error: db lock failed");
}

TEST_F(ActiveRoomTest, ReadAndClearWithoutARowReplyNull) {
    EXPECT_EQ(read(), "null");
    EXPECT_EQ(reply(clear_active_project_room(db())), "null");
    store(R"({"roomId":"a b"})");
    // Clearing replies null whether or not there was a row, so only the read below proves that the
    // row has gone.
    EXPECT_EQ(reply(clear_active_project_room(db())), "null");
    EXPECT_EQ(read(), "null");
}

TEST_F(ActiveRoomTest, ClockBefore1970AndDecodingErrors) {
    // A time of -1 ms is held at the epoch. The fraction is left out when it is zero, unlike the
    // .123 in the other replies.
    now_ms_ = -1;
    EXPECT_EQ(store(R"({"roomId":"r"})"),
              R"({"roomId":"r","roomLabel":null,"savedAt":"1970-01-01T00:00:00+00:00"})");
    // The array form needs both elements, while the object form may omit roomLabel.
    EXPECT_EQ(decode_input<ActiveProjectRoomStoreInput>(R"(["r"])").error(),
              "invalid args `input` for command `command`: invalid length 1, expected struct "
              "ActiveProjectRoomStoreInput with 2 elements");
    EXPECT_EQ(decode_input<ActiveProjectRoomStoreInput>(R"({"roomId":"r","roomLabel":3})").error(),
              "invalid args `input` for command `command`: invalid type: integer `3`, expected a string");
}

}  // namespace
}  // namespace teroa::store
