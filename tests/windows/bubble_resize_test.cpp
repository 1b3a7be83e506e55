/*
 * Runs resize_widget_window against a headless app, a SQLite database in the fixture's directory
 * and the shared widget store. A request is clamped, remembered in the table behind
 * widget_bubble_sizes(), applied to the bubble's window if one is open, and written to the
 * database when commit is set. The cases read those places afterwards, so they show how far a
 * request got before it stopped. The last test covers the decoding of the page input that such a
 * request comes from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "store/schema.h"
#include "support/db_test_helpers.h"
#include "windows/bubble_resize.h"
#include "windows/bubble_sizes.h"
#include "windows/widget_command_fixture.h"

// Inputs name only the fields a case sets; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace teroa::windows {
namespace {

using testing::WidgetCommandTest;

class BubbleResizeTest : public WidgetCommandTest {
protected:
    // The base setup comes first because the database and key paths are built from its dir_. The
    // schema has to run on the local connection before that connection is moved into db_. A failed
    // assertion here leaves db_ null, which TearDown's reset() accepts.
    void SetUp() override {
        WidgetCommandTest::SetUp();
        std::filesystem::create_directories(dir_ / "data");
        const std::filesystem::path path = dir_ / "data" / "local.sqlite3";
        auto connection = store::open_local_db_connection(path);
        ASSERT_TRUE(connection.ok()) << connection.error();
        ASSERT_TRUE(store::run_schema(*connection).ok());
        db_ = std::make_unique<store::LocalDbState>(std::move(connection).value(), path,
                                                    platform::DataProtection(dir_ / "config" / "key"));
    }
    void TearDown() override {
        // Releases the database before the base class tears down, the reverse of the order in
        // SetUp.
        db_.reset();
        WidgetCommandTest::TearDown();
    }
    // Joins the columns of a row with "|", as in "timer|500|500". An empty result means that no
    // commit has reached the table.
    std::vector<std::string> rows() {
        return teroa::testing::query_rows(*db_,
                                          "SELECT bubble_type, width, height FROM local_widget_bubble_sizes");
    }
    // Marks the state visible before opening the window from it. The check is an EXPECT because a
    // gtest ASSERT cannot be used in a function that returns a value.
    WidgetWindowState open_bubble(const std::string& key) {
        WidgetWindowState state = with_state(key, [](WidgetWindowState& s) { s.window_visible = true; });
        EXPECT_TRUE(open_widget_window_instance(app(), *monitors_, state).ok());
        return state;
    }
    std::unique_ptr<store::LocalDbState> db_;
};

TEST_F(BubbleResizeTest, HugeRequestIsClampedOnTheTableAndTheWindowAndARepeatSendsNothing) {
    open_bubble("todo");
    app().clear_operations();
    auto resized =
        resize_widget_window(app(), *db_, *store_, {.bubble_type = "todo", .height = 100, .width = 10000});
    ASSERT_TRUE(resized.ok()) << resized.error();
    EXPECT_EQ(resized->active_bubble, "todo");
    EXPECT_EQ(widget_bubble_sizes().find("todo"), (BubbleSize{589, 404}));
    // The old minimum is lifted before the new maximum is set, so a stale minimum cannot exceed it
    // on the way. Minimum, maximum and size end up equal, which pins the window to 589 x 404.
    EXPECT_EQ(operation_names("teroa-widget-todo"),
              (std::vector<std::string>{"set_min_size none", "set_max_size logical 589.000000x404.000000",
                                        "set_min_size logical 589.000000x404.000000",
                                        "set_size logical 589.000000x404.000000"}));
    // Without commit the new size stays in memory: no row and no layout file.
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(std::filesystem::exists(layout_file()));

    // The numbers differ from the first request, but 9000 x 99 clamps to the same 589 x 404. The
    // comparison is therefore made on the clamped size, not on the raw input.
    app().clear_operations();
    ASSERT_TRUE(
        resize_widget_window(app(), *db_, *store_, {.bubble_type = "todo", .height = 99, .width = 9000})
            .ok());
    EXPECT_TRUE(operation_names("teroa-widget-todo").empty());
}

TEST_F(BubbleResizeTest, CommitStoresTheClampedSizeAndAbsentTypeMeansTodo) {
    open_bubble("timer");
    ASSERT_TRUE(
        resize_widget_window(app(), *db_, *store_, {.bubble_type = "timer", .height = 500, .width = 500})
            .ok());
    EXPECT_TRUE(rows().empty());
    ASSERT_TRUE(resize_widget_window(app(), *db_, *store_,
                                     {.bubble_type = "timer", .commit = true, .height = 500, .width = 500})
                    .ok());
    EXPECT_EQ(rows(), (std::vector<std::string>{"timer|500|500"}));

    (*store_->lock())->active_bubble = "memo";
    auto todo = resize_widget_window(app(), *db_, *store_, {.commit = true, .height = 420.4, .width = 380.5});
    ASSERT_TRUE(todo.ok()) << todo.error();
    EXPECT_EQ(todo->active_bubble, "todo");
    EXPECT_EQ(store_copy().active_bubble, "todo");
    EXPECT_EQ(rows(), (std::vector<std::string>{"timer|500|500", "todo|381|420"}));
}

TEST_F(BubbleResizeTest, WithoutAWindowTheTableAndTheStoreStillChange) {
    auto resized = resize_widget_window(app(), *db_, *store_,
                                        {.bubble_type = "memo", .commit = true, .height = 1, .width = 1});
    ASSERT_TRUE(resized.ok()) << resized.error();
    // 1 x 1 is raised to the smallest memo size, and that clamped value is what gets committed.
    EXPECT_EQ(widget_bubble_sizes().find("memo"), (BubbleSize{352, 364}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"memo|352|364"}));
    EXPECT_EQ(state_of("memo").window_id, "memo");
}

TEST_F(BubbleResizeTest, RefusalsAndFailures) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        WidgetWindowResizeInput input;
        std::string error;
    };
    // The menu case also has a NaN height and still reports the bubble type, so the type is
    // checked before the numbers.
    for (const Case& c : std::vector<Case>{
             {{.bubble_type = "bar", .height = 400, .width = 400},
              "bar/menu widget windows are not resizable"},
             {{.bubble_type = "menu", .height = nan, .width = 400},
              "bar/menu widget windows are not resizable"},
             {{.bubble_type = "chat", .height = 400, .width = inf}, "widget size must be finite"},
             {{.bubble_type = "chat", .height = nan, .width = 400}, "widget size must be finite"},
         }) {
        auto resized = resize_widget_window(app(), *db_, *store_, c.input);
        ASSERT_FALSE(resized.ok());
        EXPECT_EQ(resized.error(), c.error);
    }

    // A window that refuses the size: the table keeps it, nothing is committed.
    open_bubble("agent");
    // The failure is limited to this one label. The size is remembered before the window is
    // touched and the row is written after it, so a refusal leaves 400 x 500 in the table and no
    // row.
    app().fail_operation("set_size", "refused", "teroa-widget-agent");
    auto refused = resize_widget_window(
        app(), *db_, *store_, {.bubble_type = "agent", .commit = true, .height = 500, .width = 400});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "refused");
    EXPECT_EQ(widget_bubble_sizes().find("agent"), (BubbleSize{400, 500}));
    EXPECT_TRUE(rows().empty());

    // No chat window is opened in this test, so the request passes the window step and fails at
    // the database lock.
    db_->poison_for_test();
    auto poisoned = resize_widget_window(
        app(), *db_, *store_, {.bubble_type = "chat", .commit = true, .height = 500, .width = 400});
    ASSERT_FALSE(poisoned.ok());
    EXPECT_EQ(poisoned.error(), "db lock failed");
}

TEST_F(BubbleResizeTest, InputNeedsBothNumbersAndFiveElementArrays) {
    using teroa::testing::decode_page_input;
    // In the array form height is the third element and width the fourth. The first null is
    // accepted in the second place and the other in the fifth.
    auto array = decode_page_input<WidgetWindowResizeInput>(R"(["memo", null, 400.5, 380, null])");
    ASSERT_TRUE(array.ok()) << array.error();
    EXPECT_EQ(array->height, 400.5);
    EXPECT_EQ(array->width, 380);
    // A missing height, a height given as text, and arrays of four or six elements are all
    // refused.
    for (const char* bad : {R"({"width": 400})", R"({"width": 400, "height": "tall"})",
                            R"(["memo", null, 1, 2])", R"(["memo", null, 1, 2, null, 3])"})
        EXPECT_FALSE(decode_page_input<WidgetWindowResizeInput>(bad).ok()) << bad;
}

}  // namespace
}  // namespace teroa::windows
