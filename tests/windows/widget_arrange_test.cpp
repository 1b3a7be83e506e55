/*
 * Checks where widget windows are placed, first as plain arithmetic and then through the command
 * that carries it out. The arithmetic tests give made-up states and a monitor size to the layout
 * functions and compare top-left corners with worked tables. The command tests run on the headless
 * desktop and follow the offsets from the store to the layout file and then to the windows. That
 * order matters: the failure test relies on the store being updated before the save, and on the
 * save coming before the first move.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "windows/widget_arrange.h"
#include "windows/widget_fixture.h"
#include "windows/widget_layout.h"

namespace teroa::windows {
namespace {

using testing::screen;
using testing::WidgetWindowTest;
using Point = std::pair<std::int32_t, std::int32_t>;

// The type also serves as the window id, so repeating a type repeats the key and the label. The
// board test can do this because it compares positions only.
std::vector<WidgetWindowState> bubbles(std::initializer_list<const char*> types) {
    std::vector<WidgetWindowState> states;
    for (const char* type : types)
        states.push_back(new_widget_window_state(type, std::string(type)));
    return states;
}

// Drops the labels but keeps the order, so a table is matched by place in the list.
std::vector<Point> points(const std::vector<WidgetArrangePlacement>& placements) {
    std::vector<Point> out;
    for (const WidgetArrangePlacement& placement : placements)
        out.emplace_back(placement.x, placement.y);
    return out;
}

struct ArrangeCase {
    // Becomes part of the googletest name, so it must be unique within its table and hold no
    // spaces or punctuation.
    const char* name;
    const char* layout;  // nullptr: no layout
    double width;
    double height;
    std::vector<Point> expected;
};

// The array behind an initializer_list lives as long as the list object it initializes, here the
// whole program, so the tests may read it at any time.
const std::initializer_list<const char*> three = {"todo", "agent", "chat"};
const std::initializer_list<const char*> five = {"todo", "agent", "chat", "timer", "memo"};

class ArrangeThreeWindows : public ::testing::TestWithParam<ArrangeCase> {};
class ArrangeFiveWindows : public ::testing::TestWithParam<ArrangeCase> {};

TEST_P(ArrangeThreeWindows, MatchesTheWorkedTable) {
    const ArrangeCase& c = GetParam();
    // A null pointer must not reach std::string, so it becomes an absent layout here. An empty
    // string stays a text of its own, as in the gridOnFullHd case.
    const auto layout = c.layout ? std::optional<std::string>(c.layout) : std::nullopt;
    const auto placed = arrange_widget_states(layout, bubbles(three), c.width, c.height);
    EXPECT_EQ(points(placed), c.expected);
    // Guards the two indexed reads below; the labels then tie the compared points to their
    // windows.
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].label, "teroa-widget-todo");
    EXPECT_EQ(placed[2].label, "teroa-widget-chat");
}

TEST_P(ArrangeFiveWindows, MatchesTheWorkedTable) {
    const ArrangeCase& c = GetParam();
    const auto layout = c.layout ? std::optional<std::string>(c.layout) : std::nullopt;
    EXPECT_EQ(points(arrange_widget_states(layout, bubbles(five), c.width, c.height)), c.expected);
}

// Rows add each width and a gap of 24: 24 + 368 + 24 = 416, then 416 + 376 + 24 = 816. Columns
// start from the right: 1440 - 24 - 368 = 1048, then 1048 - 24 - 376 = 648. The board gives each
// column the widest window's 380, so its first x is 1440 - 24 - 380 = 1036 and each further one is
// 404 less. The cascade steps down by 72.
INSTANTIATE_TEST_SUITE_P(
    Table, ArrangeThreeWindows,
    ::testing::Values(ArrangeCase{"rows", "row", 1440, 900, {{24, 24}, {416, 24}, {816, 24}}},
                      ArrangeCase{"columns", "column", 1440, 900, {{1048, 24}, {648, 24}, {244, 24}}},
                      ArrangeCase{"board", "board", 1440, 900, {{1036, 24}, {632, 24}, {228, 24}}},
                      ArrangeCase{"cascade", "cascade", 1440, 900, {{1048, 24}, {636, 96}, {228, 168}}},
                      ArrangeCase{"grid", "grid", 1440, 900, {{1048, 24}, {648, 24}, {244, 24}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// With five windows the limits come into play. In rows the fourth, 400 wide, would start at 1220
// and pass the right margin, so it wraps to x 24. Below a row 464 high its y would be 512, but at
// 444 high it is lifted to 900 - 444 = 456 to end at the monitor's edge. In columns its x would
// fall below 24 and is held there.
INSTANTIATE_TEST_SUITE_P(
    Table, ArrangeFiveWindows,
    ::testing::Values(
        ArrangeCase{"rows", "row", 1440, 900, {{24, 24}, {416, 24}, {816, 24}, {24, 456}, {448, 512}}},
        ArrangeCase{"columns", "column", 1440, 900, {{1048, 24}, {648, 24}, {244, 24}, {24, 24}, {24, 492}}},
        ArrangeCase{"board", "board", 1440, 900, {{1016, 24}, {592, 24}, {168, 24}, {1016, 452}, {592, 512}}},
        ArrangeCase{
            "cascade", "cascade", 1440, 900, {{1048, 24}, {616, 96}, {188, 168}, {1016, 456}, {640, 536}}},
        ArrangeCase{"grid", nullptr, 1440, 900, {{1048, 24}, {648, 24}, {244, 24}, {24, 24}, {24, 24}}},
        ArrangeCase{"columnsOnFullHd",
                    "column",
                    1920,
                    1080,
                    {{1528, 24}, {1520, 452}, {1116, 24}, {1096, 512}, {720, 24}}},
        ArrangeCase{
            "gridOnFullHd", "", 1920, 1080, {{1520, 24}, {1520, 452}, {1096, 24}, {1096, 512}, {720, 24}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ArrangeLayouts, OnlyTheExactNamesChooseALayoutAndEverythingElseIsTheGrid) {
    const auto states = bubbles(three);
    const auto grid = points(arrange_as_grid(states, 1440, 900));
    // The name of the grid is not treated apart: it gives the same result as a wrong case, a
    // leading space or a near miss such as the plural.
    for (const char* text : {"Row", "grid", "", " row", "BOARD", "columns"})
        EXPECT_EQ(points(arrange_widget_states(std::string(text), states, 1440, 900)), grid) << text;
    EXPECT_EQ(points(arrange_widget_states(std::nullopt, states, 1440, 900)), grid);
}

TEST(ArrangeLayouts, SingleWindowGoesTopLeftInRowsAndTopRightOtherwise) {
    const auto one = bubbles({"memo"});  // 352 x 364
    EXPECT_EQ(points(arrange_in_rows(one, 1440, 900)), (std::vector<Point>{{24, 24}}));
    for (const char* layout : {"column", "board", "cascade", "grid"})
        EXPECT_EQ(points(arrange_widget_states(std::string(layout), one, 1440, 900)),
                  (std::vector<Point>{{1440 - 24 - 352, 24}}))
            << layout;
    // With no windows there is no widest one to size the columns by, and the result must simply be
    // empty.
    for (const char* layout : {"board", "cascade"})
        EXPECT_TRUE(arrange_widget_states(std::string(layout), {}, 1440, 900).empty()) << layout;
}

TEST(ArrangeLayouts, WindowLargerThanTheMonitorGetsZeroOnThatAxis) {
    const auto one = bubbles({"todo"});  // 368 x 404 on a 300 x 200 monitor
    // The far limit is negative on both axes, 300 - 368 and 200 - 404, so the position stops at 0
    // and the window's top-left corner stays visible.
    for (const char* layout : {"row", "column", "board", "cascade", "grid"})
        EXPECT_EQ(points(arrange_widget_states(std::string(layout), one, 300, 200)),
                  (std::vector<Point>{{0, 0}}))
            << layout;
    // Wider only: x is 0, y keeps its margin.
    EXPECT_EQ(points(arrange_in_rows(one, 300, 900)), (std::vector<Point>{{0, 24}}));
}

TEST(ArrangeLayouts, BoardSendsATieToTheRightHandColumn) {
    // Two equal windows: both columns start at 24, so the first goes right; then the left one is
    // lower and takes the second; the third goes right again below the first.
    const auto states = bubbles({"todo", "todo", "todo"});
    // At this width three columns of 368 fit with their gaps, 3 * 368 + 2 * 24 = 1152 out of 1392,
    // so each window gets a column of its own.
    EXPECT_EQ(points(arrange_as_board(states, 1440, 900)),
              (std::vector<Point>{{1048, 24}, {656, 24}, {264, 24}}));
    // At 900 only two columns fit, 760 out of 852. The third window then goes below the first, at
    // 24 + 404 + 24 = 452.
    EXPECT_EQ(points(arrange_as_board(bubbles({"todo", "todo", "todo"}), 900, 900)),
              (std::vector<Point>{{508, 24}, {116, 24}, {508, 452}}));
}

TEST(ArrangeOrder, IndexFirstThenWindowKeyByBytes) {
    std::vector<WidgetWindowState> states = {
        new_widget_window_state("alert", std::string("alert")),
        new_widget_window_state("resource", std::string("resource")),
        new_widget_window_state("zeta", std::string("zeta")),  // outside the eight: index 0
        new_widget_window_state("todo", std::string("todo-2")),
        new_widget_window_state("todo", std::string("todo")),
        new_widget_window_state("agent"),  // no window id: keyed by its bubble type
    };
    std::stable_sort(states.begin(), states.end(), compare_arrange_order);
    std::vector<std::string> keys;
    for (const auto& state : states)
        keys.emplace_back(window_key(state));
    EXPECT_EQ(keys, (std::vector<std::string>{"todo", "todo-2", "zeta", "agent", "resource", "alert"}));
}

class ArrangeCommand : public WidgetWindowTest {
protected:
    // A visible bubble with its window made.
    void open(const std::string& type) {
        const WidgetWindowState state =
            with_state(type, [](WidgetWindowState& s) { s.window_visible = true; });
        ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, state).ok());
    }
    // Returns a copy taken under the lock, so the result can be compared after the lock is gone. A
    // key that is not stored makes at() throw and fails the test.
    WidgetWindowState stored(const std::string& key) {
        auto held = store_->lock();
        return (*held)->states.at(key);
    }
    std::filesystem::path layout_file() const { return dir_ / "config" / widget_layout_file_name; }
};

TEST_F(ArrangeCommand, StoresOffsetsSavesAndMovesOnlyVisibleBubbleWindows) {
    // The size used in the three-window table, so the offsets expected below are its cascade row.
    app().set_monitors({screen("A", 0, 1440, 900)}, 0);
    for (const char* type : {"chat", "todo", "agent", "bar", "menu"})
        open(type);
    // Visible in the store without a window: not arranged.
    with_state("memo", [](WidgetWindowState& s) { s.window_visible = true; });
    const WidgetWindowPosition bar_before = stored("bar").position;

    auto arranged = arrange_widget_windows(app(), *monitors_, *store_, ArrangeWidgetWindowsInput{"cascade"});
    ASSERT_TRUE(arranged.ok()) << arranged.error();
    std::vector<std::string> keys;
    for (const auto& state : *arranged)
        keys.emplace_back(window_key(state));
    EXPECT_EQ(keys, (std::vector<std::string>{"agent", "chat", "todo"}));  // window-key order

    EXPECT_EQ(stored("todo").position, (WidgetWindowPosition{1048, 24}));
    EXPECT_EQ(stored("agent").position, (WidgetWindowPosition{636, 96}));
    EXPECT_EQ(stored("chat").position, (WidgetWindowPosition{228, 168}));
    EXPECT_EQ(stored("chat").monitor_id, "A");
    EXPECT_EQ(stored("bar").position, bar_before);
    EXPECT_FALSE(stored("memo").position.placed());
    EXPECT_EQ(app().window_record("teroa-widget-agent")->position, (platform::PhysicalPosition{636, 96}));
    EXPECT_EQ(app().window_record("teroa-widget-chat")->position, (platform::PhysicalPosition{228, 168}));
    // Moved as a drag, so the poller keeps the window interactive while it travels.
    {
        auto pointer = widget_pointer_states().lock();
        ASSERT_TRUE(pointer.ok());
        EXPECT_TRUE((*pointer)->entries.at("teroa-widget-todo").drag_started_at.has_value());
    }
    {
        auto flags = applied_window_flags().lock();
        ASSERT_TRUE(flags.ok());
        // The recorded position has to follow the move as well, not just the window and the store.
        EXPECT_EQ((*flags)->at("teroa-widget-todo").position,
                  (std::pair<std::int64_t, std::int64_t>{1048, 24}));
    }
    // Reads the layout back from disk, which shows that the new offsets were saved and not merely
    // held in memory.
    auto loaded = load_widget_window_layout(app());
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->states.at("agent").position, (WidgetWindowPosition{636, 96}));
}

TEST_F(ArrangeCommand, NoVisibleBubbleStillWritesTheFileAndRepliesEmpty) {
    open("bar");
    // Removes the file if opening the window left one, so that finding it afterwards proves the
    // command wrote it.
    std::filesystem::remove(layout_file());
    auto arranged = arrange_widget_windows(app(), *monitors_, *store_, std::nullopt);
    ASSERT_TRUE(arranged.ok()) << arranged.error();
    EXPECT_TRUE(arranged->empty());
    EXPECT_TRUE(std::filesystem::exists(layout_file()));
}

TEST_F(ArrangeCommand, OffsetsAreFromTheMonitorOriginAndTheWindowGoesToTheAbsolutePoint) {
    app().set_monitors({screen("A", 0, 1920, 1080), screen("B", 1920, 1440, 900)}, 0);
    {
        auto held = monitors_->lock();
        (*held)->preferred_monitor_id = "B";
    }
    open("todo");
    ASSERT_TRUE(arrange_widget_windows(app(), *monitors_, *store_, ArrangeWidgetWindowsInput{"column"}).ok());
    // The stored offset is 1440 - 24 - 368 = 1048 within monitor B. The window itself goes to 1920
    // + 1048 = 2968, because B begins at x 1920.
    EXPECT_EQ(stored("todo").position, (WidgetWindowPosition{1048, 24}));
    EXPECT_EQ(stored("todo").monitor_id, "B");
    EXPECT_EQ(app().window_record("teroa-widget-todo")->position, (platform::PhysicalPosition{2968, 24}));
}

TEST_F(ArrangeCommand, WithoutAMonitorOffsetsAreAbsoluteAndTheMonitorIdGoes) {
    open("todo");
    with_state("todo", [](WidgetWindowState& s) { s.monitor_id = "A"; });
    app().set_monitors({}, std::nullopt);
    ASSERT_TRUE(arrange_widget_windows(app(), *monitors_, *store_, std::nullopt).ok());
    // With no monitor to measure, the width counts as 1440. The id set above must go, since the
    // offset no longer belongs to a monitor.
    EXPECT_EQ(stored("todo").position, (WidgetWindowPosition{1440 - 24 - 368, 24}));
    EXPECT_FALSE(stored("todo").monitor_id.has_value());
}

TEST_F(ArrangeCommand, FailuresStopWhereThePartSays) {
    open("todo");
    open("agent");
    // A save failure: the store holds the new offsets, no window has moved.
    app().clear_operations();
    // Without a configuration directory the layout cannot be saved, so the command stops between
    // the store and the windows.
    app().fail_operation("config_dir", "no home");
    auto unsaved = arrange_widget_windows(app(), *monitors_, *store_, ArrangeWidgetWindowsInput{"row"});
    ASSERT_FALSE(unsaved.ok());
    EXPECT_EQ(stored("todo").position, (WidgetWindowPosition{24, 24}));
    for (const char* label : {"teroa-widget-todo", "teroa-widget-agent"})
        for (const auto& op : app().operations_on(label))
            EXPECT_NE(op.name, "set_position") << label;
    app().clear_failures();

    // A move failure: the first window in the order has moved, the second has not.
    app().fail_operation("set_position", "cannot move", "teroa-widget-agent");
    app().clear_operations();
    auto failed = arrange_widget_windows(app(), *monitors_, *store_, ArrangeWidgetWindowsInput{"column"});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "cannot move");
    EXPECT_EQ(app().window_record("teroa-widget-todo")->position,
              (platform::PhysicalPosition{1920 - 24 - 368, 24}));
    EXPECT_EQ(stored("agent").position, (WidgetWindowPosition{1920 - 24 - 376, 452}));

    app().clear_failures();
    // Comes last because a poisoned store refuses its lock, and stored() could not read from it
    // afterwards.
    store_->poison_for_test();
    EXPECT_EQ(arrange_widget_windows(app(), *monitors_, *store_, std::nullopt).error(),
              "widget state lock failed");
}

}  // namespace
}  // namespace teroa::windows
