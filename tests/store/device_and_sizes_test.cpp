/*
 * Checks three parts of the store against a real database: the widget's device id, the saved
 * bubble sizes, and the reader of activity rows. The tests write awkward rows with plain SQL, call
 * the store function, and compare its whole reply or error text, so a change of wording fails here
 * too. Times come from the fixture's now_ms_, which makes stored timestamps exact. The bubble size
 * tests cover both directions, since sizes are stored as given and clamped only when they are
 * loaded.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "core/ids.h"
#include "store/device_identity.h"
#include "store/row_readers.h"
#include "store/widget_bubble_sizes.h"
#include "store_fixture.h"
#include "windows/bubble_sizes.h"

namespace teroa::store {
namespace {

using testing::StoreTest;

using DeviceIdTest = StoreTest;

TEST_F(DeviceIdTest, CreatedOnceAndReturnedEveryTime) {
    auto first = get_or_create_widget_usage_device_id(db());
    ASSERT_TRUE(first.ok()) << first.error();
    // regex_match must cover the whole string, so nothing may follow the id. The fixed 4 and the
    // [89ab] are the version and variant digits of a random (version 4) UUID.
    EXPECT_TRUE(std::regex_match(
        first->device_id,
        std::regex("tauri-widget-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << first->device_id;
    // The prefix has 13 characters and the UUID 36, which makes 49.
    EXPECT_EQ(first->device_id.size(), 49u);
    // The second call must find the stored row: a newly generated id would differ from the first.
    EXPECT_EQ(reply(get_or_create_widget_usage_device_id(db())), record::encode(*first));
    EXPECT_EQ(column("SELECT created_at FROM local_device_identity"),
              std::vector<std::string>{"1700000000123"});
}

TEST_F(DeviceIdTest, ConcurrentFirstCallsAgree) {
    constexpr int callers = 8;
    std::vector<std::string> ids(callers);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector sized beforehand, so the ids need no
    // lock. The index is captured by value because the loop goes on changing it.
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            auto got = get_or_create_widget_usage_device_id(db());
            ids[i] = got.ok() ? got->device_id : "error: " + got.error();
        });
    for (auto& t : threads)
        t.join();
    // Eight equal error texts would also make a set of one, so the next check requires a real id,
    // and the row count shows that no losing caller added a second row.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u) << ids[0];
    EXPECT_EQ(ids[0].rfind("tauri-widget-", 0), 0u) << ids[0];
    EXPECT_EQ(column("SELECT count(*) FROM local_device_identity"), std::vector<std::string>{"1"});
}

TEST_F(DeviceIdTest, StoredIdIsReturnedUnexaminedAndFailuresAddNoRow) {
    exec("INSERT INTO local_device_identity VALUES (1, 'someone else''s id', 1)");
    EXPECT_EQ(reply(get_or_create_widget_usage_device_id(db())), R"({"deviceId":"someone else's id"})");
    // A blob stays a blob in a text column, so this reaches the reader's type check rather than
    // being converted.
    exec("UPDATE local_device_identity SET device_id = x'00'");
    EXPECT_EQ(reply(get_or_create_widget_usage_device_id(db())),
              "error: Invalid column type Blob at index: 0, name: device_id");
    // With the row gone the call would have to create an id, but the poisoned lock stops it first.
    exec("DELETE FROM local_device_identity");
    db().poison_for_test();
    EXPECT_EQ(reply(get_or_create_widget_usage_device_id(db())), "error: db lock failed");
}

TEST_F(DeviceIdTest, UsesTheIdSource) {
    // The source supplies only the UUID part; the function puts the prefix before it.
    ScopedIdSource ids([] { return std::string("00000000-0000-4000-8000-000000000001"); });
    EXPECT_EQ(reply(get_or_create_widget_usage_device_id(db())),
              R"({"deviceId":"tauri-widget-00000000-0000-4000-8000-000000000001"})");
}

class BubbleSizeStoreTest : public StoreTest {
protected:
    std::string store(std::string_view type, std::int64_t w, std::int64_t h) {
        // The store function takes a bare connection, so the helper holds the lock for the whole
        // call. It unwraps the lock unchecked and therefore needs a database that has not been
        // poisoned.
        auto lock = db().lock();
        return reply(store_widget_bubble_size(**lock, type, w, h));
    }
    // The load as the start-up does it: clamp, then remember in a table of our own.
    std::string load(windows::WidgetBubbleSizes& sizes) {
        std::ostringstream errors;
        auto lock = db().lock();
        load_widget_bubble_sizes(
            **lock,
            [&](const std::string& type, double w, double h) {
                // The loader hands over sizes as they were stored. Clamping happens here, so the
                // table of sizes only ever receives clamped values.
                windows::remember_bubble_size(type, windows::clamp_bubble_size(type, w, h), sizes);
            },
            errors);
        return errors.str();
    }
};

TEST_F(BubbleSizeStoreTest, StoreChecksAndUpserts) {
    struct Case {
        const char* type;
        std::int64_t w, h;
        const char* reply;
    };
    // A blank type is refused even with a good size, and zero counts as not positive. A 1x1 size
    // is accepted because the limits of each type are applied on loading.
    const Case cases[] = {
        {"  ", 500, 500, "error: bubbleType is required to store a widget size"},
        {"timer", 0, 500, "error: widget size must be positive"},
        {"timer", 500, -5, "error: widget size must be positive"},
        {" timer ", 500, 500, "null"},
        {"memo", 1, 1, "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store(c.type, c.w, c.h), c.reply) << c.type << c.w << "x" << c.h;
    // Moving the clock on lets updated_at tell the overwritten row from the untouched one.
    now_ms_ = 1800000000000;
    EXPECT_EQ(store("timer", 401, 445), "null");
    // Two rows remain: " timer " was trimmed before it was stored, so the later "timer" replaced
    // its 500x500, while memo keeps its first time.
    EXPECT_EQ(column("SELECT bubble_type || ':' || width || 'x' || height || '@' || updated_at FROM "
                     "local_widget_bubble_sizes ORDER BY bubble_type"),
              (std::vector<std::string>{"memo:1x1@1700000000123", "timer:401x445@1800000000000"}));
}

TEST_F(BubbleSizeStoreTest, LoadClampsEveryRowUnderItsStoredText) {
    // Plain SQL goes round the trimming done on storing, which is how " chat" keeps its leading
    // space.
    exec(
        "INSERT INTO local_widget_bubble_sizes VALUES ('timer', 100, 900, 1), ('memo', 600, 600, 1), "
        "('nonsense', 10, 10, 1), (' chat', 500, 500, 1)");
    windows::WidgetBubbleSizes sizes;
    EXPECT_EQ(load(sizes), "");
    // Each side is clamped separately: width 100 rises to 400 and height 900 falls to 710.
    EXPECT_EQ(sizes.find("timer"), (windows::BubbleSize{400, 710}));
    EXPECT_EQ(sizes.find("memo"), (windows::BubbleSize{563, 582}));
    // An unknown type is kept too, with 10x10 raised to the limits used for it.
    EXPECT_EQ(sizes.find("nonsense"), (windows::BubbleSize{368, 404}));
    EXPECT_EQ(sizes.find(" chat"), (windows::BubbleSize{500, 500}));
    EXPECT_FALSE(sizes.find("chat").has_value());
}

TEST_F(BubbleSizeStoreTest, OneBadRowAppliesNoneAndWritesOneLine) {
    // SQLite keeps 'wide' as text in the width column. The rows around it are valid, so finding
    // none of them afterwards shows that nothing is applied until every row has been read.
    exec(
        "INSERT INTO local_widget_bubble_sizes VALUES ('timer', 500, 500, 1), ('memo', 'wide', 400, 1), "
        "('chat', 400, 500, 1)");
    windows::WidgetBubbleSizes sizes;
    EXPECT_EQ(load(sizes),
              "failed to load widget bubble sizes: Invalid column type Text at index: 1, name: width\n");
    for (const char* type : {"timer", "memo", "chat"})
        EXPECT_FALSE(sizes.find(type).has_value()) << type;

    exec("DROP TABLE local_widget_bubble_sizes");
    EXPECT_EQ(load(sizes), "failed to load widget bubble sizes: no such table: local_widget_bubble_sizes\n");
}

using ActivityRowsTest = StoreTest;

TEST_F(ActivityRowsTest, ReadsRowsInOrderAndFailsWhole) {
    // The first row leaves each nullable column NULL and the second fills them all.
    exec(
        "INSERT INTO local_activity_buffer (id, room_id, app_name, window_title, duration_seconds, "
        "started_at, "
        "ended_at, captured_at, created_at, updated_at) VALUES "
        "('a1', NULL, 'Editor', NULL, NULL, 's1', 'e1', 'c1', 1, 1), "
        "('a2', 'room', 'Mail', 'Inbox', 30, 's2', 'e2', 'c2', 2, 2)");
    const std::string select =
        "SELECT id, room_id, app_name, window_title, duration_seconds, started_at, ended_at, captured_at "
        "FROM "
        "local_activity_buffer ORDER BY created_at";
    {
        // The enclosing block releases this lock before the cases below take it again.
        auto lock = db().lock();
        auto query = (*lock)->prepare(select);
        ASSERT_TRUE(query.ok());
        auto rows = collect_activity_buffer_rows(*query);
        ASSERT_TRUE(rows.ok()) << rows.error();
        // Keys come out in alphabetical order whatever the order of the SELECT, and missing values
        // are written as null rather than left out.
        EXPECT_EQ(record::encode(*rows),
                  R"([{"appName":"Editor","capturedAt":"c1","durationSeconds":null,"endedAt":"e1",)"
                  R"("localActivityId":"a1","roomId":null,"startedAt":"s1","windowTitle":null},)"
                  R"({"appName":"Mail","capturedAt":"c2","durationSeconds":30,"endedAt":"e2",)"
                  R"("localActivityId":"a2","roomId":"room","startedAt":"s2","windowTitle":"Inbox"}])");
    }
    // Each case reads the second row with one column replaced by a value the reader must refuse.
    struct Case {
        const char* columns;
        const char* error;
    };
    // The error names the result column, so the replaced expressions need their aliases. The
    // invalid UTF-8 title is put in both rows, so that case already fails on the first.
    const Case cases[] = {
        {"id, room_id, app_name, window_title, CASE id WHEN 'a2' THEN 12.5 ELSE NULL END AS duration_seconds",
         "Invalid column type Real at index: 4, name: duration_seconds"},
        {"id, room_id, CASE id WHEN 'a2' THEN NULL ELSE app_name END AS app_name, window_title, "
         "duration_seconds",
         "Invalid column type Null at index: 2, name: app_name"},
        {"id, room_id, app_name, CAST(x'FF' AS TEXT) AS window_title, duration_seconds",
         "Conversion error from type Text at index: 3, invalid utf-8 sequence of 1 bytes from index 0"},
    };
    for (const auto& c : cases) {
        auto lock = db().lock();
        auto query =
            (*lock)->prepare(std::string("SELECT ") + c.columns +
                             ", started_at, ended_at, captured_at FROM local_activity_buffer ORDER BY "
                             "created_at");
        ASSERT_TRUE(query.ok()) << query.error();
        auto rows = collect_activity_buffer_rows(*query);
        ASSERT_FALSE(rows.ok()) << c.columns;
        EXPECT_EQ(rows.error(), c.error);
    }
}

}  // namespace
}  // namespace teroa::store
