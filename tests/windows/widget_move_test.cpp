/*
 * Moves widget windows between two monitors and sets explicit positions, then compares the stored
 * offsets, the windows' physical positions, the preferred monitor and the saved files. The store
 * keeps an offset from a monitor's corner while a window record keeps desktop coordinates, so on
 * the second monitor the two differ by 1920 in x. States and windows are seeded first wherever a
 * test looks them up directly, since those lookups expect an entry.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "windows/widget_fixture.h"
#include "windows/widget_geometry.h"
#include "windows/widget_layout.h"
#include "windows/widget_move.h"

namespace teroa::windows {
namespace {

using testing::screen;
using testing::WidgetWindowTest;

// Monitor A: 1920 x 1080 at the origin, the primary; B: unnamed, so "monitor-2", 1280 x 1024 beside it.
class WidgetMoveTest : public WidgetWindowTest {
protected:
    void SetUp() override {
        WidgetWindowTest::SetUp();
        platform::Monitor b = screen("", 1920, 1280, 1024);
        // With no name at all the monitor goes by its place in the list, counted from one, so the
        // second is "monitor-2".
        b.name.reset();
        app().set_monitors({screen("A", 0, 1920, 1080), b}, 0);
    }
    // Stores a visible state at the given offset, then opens its window from that same state. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void open(const std::string& type, WidgetWindowPosition at) {
        const WidgetWindowState state = with_state(type, [&](WidgetWindowState& s) {
            s.window_visible = true;
            s.position = at;
        });
        ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, state).ok());
    }
    // Copies the state while the lock is held. A key without a state makes at() throw, which fails
    // the test.
    WidgetWindowState stored(const std::string& key) {
        auto held = store_->lock();
        return (*held)->states.at(key);
    }
    std::string preferred() {
        auto held = monitors_->lock();
        return (*held)->preferred_monitor_id;
    }
    // Reads in binary so that line ends reach the comparison unchanged. A missing file gives an
    // empty text.
    std::string preference_file() {
        std::ifstream in(dir_ / "config" / "monitor-preference.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    platform::PhysicalPosition at(const std::string& type) {
        return app().window_record(widget_window_label(type))->position;
    }
};

TEST_F(WidgetMoveTest, MovingToTheSecondMonitorAndBackKeepsOffsetsThatFit) {
    // Moved to 1280 x 1024, chat is cut to 900 = 1280 - 380 and 560 = 1024 - 464. The bar keeps x
    // 640 and only its y is cut.
    open("chat", {1500, 600});
    open("bar", {640, 416});
    auto moved = move_widget_windows_to_monitor(app(), *monitors_, *store_, {"monitor-2"});
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_EQ(stored("chat").position, (WidgetWindowPosition{900, 560}));
    EXPECT_EQ(stored("bar").position, (WidgetWindowPosition{640, 364}));  // 1024 - 24 - 636
    for (const auto& state : *moved)
        EXPECT_EQ(state.monitor_id, "monitor-2") << state.active_bubble;
    EXPECT_EQ(moved->size(), 3u);  // the default "todo" state too, though it has no window
    // The second monitor starts at x 1920: 1920 + 900 = 2820 and 1920 + 640 = 2560.
    EXPECT_EQ(at("chat"), (platform::PhysicalPosition{2820, 560}));
    EXPECT_EQ(at("bar"), (platform::PhysicalPosition{2560, 364}));
    EXPECT_EQ(preferred(), "monitor-2");
    EXPECT_EQ(preference_file(), "{\n  \"preferredMonitorId\": \"monitor-2\"\n}");

    // A blank id means the primary monitor and is stored as no monitor id. The offsets cut on the
    // way out do not return to 1500, 600, since 900, 560 fits on A too.
    auto back = move_widget_windows_to_monitor(app(), *monitors_, *store_, {"   "});
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(preferred(), "primary");
    EXPECT_EQ(stored("chat").position, (WidgetWindowPosition{900, 560}));
    EXPECT_EQ(stored("bar").position, (WidgetWindowPosition{640, 364}));
    EXPECT_FALSE(stored("chat").monitor_id.has_value());
    EXPECT_EQ(at("chat"), (platform::PhysicalPosition{900, 560}));
    EXPECT_EQ(at("bar"), (platform::PhysicalPosition{640, 364}));
}

TEST_F(WidgetMoveTest, BubblesAndTheMenuArePulledInsideAndNeverPlacedOnesGetTheirDefault) {
    open("menu", {-40, 2000});  // 248 x 540: a bubble's clamp, not the bar's
    open("memo", {1200, 10});   // 352 x 364
    with_state("timer", [](WidgetWindowState& s) { s.position = {5000, 5000}; });  // hidden, no window
    open("agent", {});                                                             // never placed
    ASSERT_TRUE(move_widget_windows_to_monitor(app(), *monitors_, *store_, {"monitor-2"}).ok());
    // Each axis is clamped on its own: menu's -40 rises to 0 and its 2000 drops to 484, while memo
    // keeps y 10 and its x drops from 1200 to 928.
    EXPECT_EQ(stored("menu").position, (WidgetWindowPosition{0, 1024 - 540}));
    EXPECT_EQ(stored("memo").position, (WidgetWindowPosition{1280 - 352, 10}));
    EXPECT_EQ(stored("timer").position, (WidgetWindowPosition{1280 - 400, 1024 - 444}));
    EXPECT_EQ(stored("timer").monitor_id, "monitor-2");
    // The state stays unplaced, so the default is worked out from the target monitor and only the
    // window goes there.
    EXPECT_FALSE(stored("agent").position.placed());
    EXPECT_EQ(at("menu"), (platform::PhysicalPosition{1920, 484}));
    auto agent_default = resolve_widget_window_position(app(), *monitors_, stored("agent"));
    ASSERT_TRUE(agent_default.ok());
    EXPECT_GE(agent_default->x, 1920);
    EXPECT_EQ(at("agent"), (platform::PhysicalPosition{static_cast<std::int32_t>(agent_default->x),
                                                       static_cast<std::int32_t>(agent_default->y)}));
}

TEST_F(WidgetMoveTest, UnknownIdsAndNoMonitorsChangeNothing) {
    open("chat", {100, 100});
    struct Case {
        std::string id;
        std::string error;
    };
    // Ids are compared exactly, letter case and spaces included. The error repeats the id
    // untrimmed, hence two spaces before A.
    for (const Case& c :
         {Case{"Primary", "unknown monitor id: Primary"}, Case{" A", "unknown monitor id:  A"},
          Case{"monitor-3", "unknown monitor id: monitor-3"}})
        EXPECT_EQ(move_widget_windows_to_monitor(app(), *monitors_, *store_, {c.id}).error(), c.error);
    app().set_monitors({}, std::nullopt);
    // With an empty list "primary" is still understood and fails for lack of a monitor, while "A"
    // has to be found in the list and is unknown.
    EXPECT_EQ(move_widget_windows_to_monitor(app(), *monitors_, *store_, {"primary"}).error(),
              "no monitor available to move widget windows");
    EXPECT_EQ(move_widget_windows_to_monitor(app(), *monitors_, *store_, {"A"}).error(),
              "unknown monitor id: A");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "config" / "monitor-preference.json"));
    EXPECT_FALSE(stored("chat").monitor_id.has_value());
    EXPECT_EQ(preferred(), "primary");

    // A failed move: the store and both files already hold the new values.
    app().set_monitors({screen("A", 0, 1920, 1080), screen("B", 1920, 1280, 1024)}, 0);
    app().fail_operation("set_position", "cannot move");
    EXPECT_EQ(move_widget_windows_to_monitor(app(), *monitors_, *store_, {"B"}).error(), "cannot move");
    EXPECT_EQ(preferred(), "B");
    // Loaded anew, so this checks the saved layout rather than the store in memory.
    auto loaded = load_widget_window_layout(app());
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->states.at("chat").monitor_id, "B");
}

TEST_F(WidgetMoveTest, ExplicitPositionStoresTheOffsetAndClampsOnlyTheBar) {
    open("memo", {});
    // The fields are bubble type, window id, x and y, with x and y in desktop coordinates; on A
    // these equal the offset.
    auto memo = set_widget_window_position(app(), *monitors_, *store_, {"memo", std::nullopt, 100, 200});
    ASSERT_TRUE(memo.ok()) << memo.error();
    EXPECT_EQ(memo->position, (WidgetWindowPosition{100, 200}));
    EXPECT_EQ(memo->monitor_id, "A");
    EXPECT_EQ(at("memo"), (platform::PhysicalPosition{100, 200}));

    auto bar = set_widget_window_position(app(), *monitors_, *store_, {"bar", std::nullopt, -500, 900});
    ASSERT_TRUE(bar.ok()) << bar.error();
    // 420 = 1080 - 24 - 636, the same lower limit as in a monitor move. In x the bar may hang off
    // the left edge, but -500 is cut to -320.
    EXPECT_EQ(bar->position, (WidgetWindowPosition{-320, 420}));

    // A bubble may go off every monitor; its centre decides which monitor it is stored against.
    auto far = set_widget_window_position(app(), *monitors_, *store_, {"memo", std::nullopt, 2000, 50});
    ASSERT_TRUE(far.ok());
    // memo is 352 x 364, so its centre is at 2176, 232, inside the second monitor, and the offset
    // is 2000 - 1920 = 80.
    EXPECT_EQ(far->position, (WidgetWindowPosition{80, 50}));
    EXPECT_EQ(far->monitor_id, "monitor-2");
    EXPECT_EQ(at("memo"), (platform::PhysicalPosition{2000, 50}));

    // Neither type nor id: the active bubble ("memo" now) moves.
    auto active =
        set_widget_window_position(app(), *monitors_, *store_, {std::nullopt, std::nullopt, 10, 20});
    ASSERT_TRUE(active.ok());
    EXPECT_EQ(active->active_bubble, "memo");
    EXPECT_EQ(active->position, (WidgetWindowPosition{10, 20}));
}

TEST_F(WidgetMoveTest, ExplicitPositionForATypeWithoutStateCreatesItAndOpensNothing) {
    auto made = set_widget_window_position(app(), *monitors_, *store_, {"schedule", std::nullopt, 30, 40});
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(made->window_id, "schedule");
    EXPECT_FALSE(made->window_visible);
    EXPECT_FALSE(app().window_record("teroa-widget-schedule").has_value());
    auto loaded = load_widget_window_layout(app());
    ASSERT_TRUE(loaded.ok());
    // Setting a position also makes the type the active bubble, and both are saved together.
    EXPECT_EQ(loaded->active_bubble, "schedule");
    EXPECT_EQ(loaded->states.at("schedule").position, (WidgetWindowPosition{30, 40}));
}

}  // namespace
}  // namespace teroa::windows
