/*
 * Checks which states count as bar items and which events go to which window when items are
 * seeded, the bar is refreshed, a state changes or the selected room changes. States are put into
 * the store, a call is made, and the app's record of emitted events is read back along with the
 * store. The record keeps growing within a test, so later counts include the earlier events.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "windows/widget_events.h"
#include "windows/widget_fixture.h"

namespace teroa::windows {
namespace {

using testing::WidgetWindowTest;

// Keeps the order of the input, so comparing the names also checks how the items were sorted.
std::vector<std::string> bubbles_of(const std::vector<WidgetWindowState>& states) {
    std::vector<std::string> names;
    for (const WidgetWindowState& state : states)
        names.push_back(state.active_bubble);
    return names;
}

// With the default arguments this gives a state that qualifies as a bar item; the test then spoils
// one property at a time.
WidgetWindowState minimized(std::string bubble, std::optional<std::string> window_id, bool visible = false) {
    WidgetWindowState state = new_widget_window_state(bubble, std::move(window_id));
    state.mode = "MINIMIZED";
    state.window_visible = visible;
    return state;
}

TEST(WidgetBarItems, OnlyHiddenMinimizedStatesOtherThanTheBarOnceEachInWindowKeyOrder) {
    WidgetWindowStore store;
    store.states["a"] = minimized("todo", std::string("todo-2"));
    store.states["b"] = minimized("todo", std::string("todo"));
    store.states["c"] = minimized("chat", std::string("chat"), true);  // visible
    WidgetWindowState lower = minimized("memo", std::string("memo"));
    // The mode is compared with its case, so this spelling does not count as minimised.
    lower.mode = "minimized";
    store.states["d"] = lower;
    store.states["e"] = minimized("menu", std::string("menu"));
    store.states["f"] = minimized("bar", std::string("bar"));
    const std::vector<WidgetWindowState> items = collect_widget_bar_items(store);
    EXPECT_EQ(bubbles_of(items), (std::vector<std::string>{"menu", "todo"}));
    EXPECT_EQ(items[1].window_id, "todo");
    EXPECT_TRUE(collect_widget_bar_items(create_default_widget_store()).empty());
}

class WidgetEvents : public WidgetWindowTest {};

TEST_F(WidgetEvents, SeedingMakesEveryBubbleWithoutAWindowAnItem) {
    with_state("menu", [](WidgetWindowState& s) {
        s.window_visible = true;  // marked visible but its window is gone
        s.selected_room_id = "keep";
    });
    // A blank room means no room was given: menu keeps the room it had, and the newly made states
    // get none.
    auto items = seed_widget_bar_items(app(), *store_, WidgetRoomContextInput{"   "});
    ASSERT_TRUE(items.ok()) << items.error();
    // These are the nine seeded bubbles in sorted order. The bar shows the items, so it is not one
    // itself and gets no state.
    EXPECT_EQ(bubbles_of(*items), (std::vector<std::string>{"agent", "alert", "chat", "memo", "menu",
                                                            "resource", "schedule", "timer", "todo"}));
    for (const WidgetWindowState& item : *items) {
        EXPECT_EQ(item.mode, "MINIMIZED") << item.active_bubble;
        EXPECT_FALSE(item.window_visible) << item.active_bubble;
        EXPECT_EQ(item.always_on_top, item.active_bubble == "agent" || item.active_bubble == "menu");
        if (item.active_bubble != "menu") {
            EXPECT_FALSE(item.selected_room_id) << item.active_bubble;
        }
    }
    // The lock is held until the test ends, so a call that locks the store must not be added below
    // this line.
    auto held = store_->lock();
    EXPECT_EQ((*held)->states.at("menu").selected_room_id, "keep");
    EXPECT_FALSE((*held)->states.contains("bar"));
    EXPECT_EQ((*held)->active_bubble, "todo");
    // Seeding sends one event for the whole batch, and its payload is null: the items are not part
    // of it.
    ASSERT_EQ(app().emitted().size(), 1u);
    EXPECT_EQ(app().emitted()[0].event, "teroa-widget-bar-items-changed");
    EXPECT_EQ(app().emitted()[0].target, "teroa-widget-bar");
    EXPECT_EQ(app().emitted()[0].payload, json::Value(nullptr));
}

// Both conditions count here: the state says visible and the window exists. Such a bubble keeps
// its mode and is no item, but it still takes the new room, with the blanks trimmed.
TEST_F(WidgetEvents, SeedingLeavesAnOpenVisibleBubbleAsItIs) {
    const WidgetWindowState chat = with_state("chat", [](WidgetWindowState& s) {
        s.window_visible = true;
        s.mode = "GHOST";
    });
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, chat).ok());
    auto items = seed_widget_bar_items(app(), *store_, WidgetRoomContextInput{" r-2 "});
    ASSERT_TRUE(items.ok());
    const std::vector<std::string> names = bubbles_of(*items);
    EXPECT_EQ(std::count(names.begin(), names.end(), "chat"), 0);
    auto held = store_->lock();
    EXPECT_EQ((*held)->states.at("chat").mode, "GHOST");
    EXPECT_EQ((*held)->states.at("chat").selected_room_id, "r-2");
}

TEST_F(WidgetEvents, RefreshAppliesTheBarAndAnnouncesItsItems) {
    // Without a bar state the refresh succeeds and sends nothing. A bar state alone, even without
    // a window, is enough for the event.
    EXPECT_TRUE(refresh_widget_bar_items(app(), *monitors_, *store_).ok());  // no bar state
    EXPECT_TRUE(app().emitted().empty());
    with_state("bar", [](WidgetWindowState& s) { s.window_visible = true; });
    EXPECT_TRUE(refresh_widget_bar_items(app(), *monitors_, *store_).ok());  // no bar window
    ASSERT_EQ(app().emitted().size(), 1u);

    ASSERT_TRUE(ensure_widget_bar_window(app(), *monitors_, *store_).ok());
    mark_widget_window_ready("teroa-widget-bar");
    EXPECT_TRUE(refresh_widget_bar_items(app(), *monitors_, *store_).ok());
    EXPECT_TRUE(app().window_record("teroa-widget-bar")->visible);
    EXPECT_EQ(app().emitted().size(), 2u);

    // Failures of is_visible and unminimize are passed over, and just the failing show becomes the
    // reply.
    app().fail_operation("is_visible", "x");
    app().fail_operation("unminimize", "x");
    app().fail_operation("show", "cannot show");
    // Hidden first, so that the refresh has a reason to show the bar again.
    ASSERT_TRUE(app().get_window("teroa-widget-bar")->hide().ok());
    EXPECT_EQ(refresh_widget_bar_items(app(), *monitors_, *store_).error(), "cannot show");
    EXPECT_EQ(app().emitted().size(), 2u);  // not announced

    store_->poison_for_test();
    EXPECT_EQ(refresh_widget_bar_items(app(), *monitors_, *store_).error(), "widget state lock failed");
    EXPECT_EQ(get_widget_bar_items(*store_).error(), "widget state lock failed");
}

// The event is sent although no memo window was opened, because the target label comes from the
// state. The room event below differs, as it goes to windows that exist.
TEST_F(WidgetEvents, StateChangeGoesToTheStatesOwnWindow) {
    WidgetWindowState memo = new_widget_window_state("memo", std::string("memo"));
    emit_widget_window_state_changed(app(), memo);
    ASSERT_EQ(app().emitted().size(), 1u);
    EXPECT_EQ(app().emitted()[0].event, "teroa-widget-window-state-changed");
    EXPECT_EQ(app().emitted()[0].target, "teroa-widget-memo");
    EXPECT_EQ(json::write(app().emitted()[0].payload), widget_state_json(memo));
}

TEST_F(WidgetEvents, RoomContextReachesTheMainWindowAndOpenWidgetWindows) {
    with_state("chat", [](WidgetWindowState& s) { s.window_visible = true; });
    auto states = set_widget_room_context(app(), *store_, WidgetRoomContextInput{" r-1 "});
    ASSERT_TRUE(states.ok());
    EXPECT_EQ(states->size(), 2u);
    EXPECT_TRUE(app().emitted().empty());  // neither main nor any widget window exists

    ASSERT_TRUE(plain_window("main"));
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, (*states)[0]).ok());  // chat
    // An empty room clears the selection in the stored states, whereas a blank room in seeding
    // leaves it as it is. The payload then carries null.
    states = set_widget_room_context(app(), *store_, WidgetRoomContextInput{""});
    ASSERT_TRUE(states.ok());
    for (const WidgetWindowState& state : *states)
        EXPECT_FALSE(state.selected_room_id) << state.active_bubble;
    const auto emitted = app().emitted();
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[0].target, "main");
    EXPECT_EQ(emitted[1].target, "teroa-widget-chat");
    EXPECT_EQ(emitted[0].event, "teroa-widget-room-context-changed");
    EXPECT_EQ(json::write(emitted[1].payload), R"({"selectedRoomId":null})");

    states = set_widget_room_context(app(), *store_, WidgetRoomContextInput{" r-3 "});
    EXPECT_EQ(json::write(app().emitted().back().payload), R"({"selectedRoomId":"r-3"})");
}

// The room is changed in memory before the save and is not taken back when the save fails. The
// events come after the save, so the windows are not told.
TEST_F(WidgetEvents, FailedSaveKeepsTheRoomAndSendsNothing) {
    ASSERT_TRUE(plain_window("main"));
    // The configuration folder cannot be made: a file stands in its way.
    std::filesystem::create_directories(dir_);
    // The temporary stream closes at the end of the statement, so the file is in place before the
    // save is tried.
    std::ofstream(dir_ / "config") << "x";
    auto failed = set_widget_room_context(app(), *store_, WidgetRoomContextInput{"r-5"});
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(app().emitted().empty());
    auto held = store_->lock();
    EXPECT_EQ((*held)->states.at("todo").selected_room_id, "r-5");
}

}  // namespace
}  // namespace teroa::windows
