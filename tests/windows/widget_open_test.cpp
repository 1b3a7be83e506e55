/*
 * Drives the single and the batch open commands, and the prepare and rollback steps behind them,
 * and compares the store, the saved layout, the windows and the events sent to pages. An open
 * checks the sign-in flag, changes the target's state, saves the layout, creates the window and
 * sends its event, with a bar refresh at the end if the bar is visible. Failing one step at a time
 * shows what is left behind: a single open keeps its change, while a batch goes back to its
 * snapshot. Tests of the full commands therefore sign in first, except where the refusal is the
 * point.
 */
#include <gtest/gtest.h>

#include "windows/app_ready.h"
#include "windows/widget_command_fixture.h"
#include "windows/widget_open.h"

// Inputs name only the fields a case sets; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace teroa::windows {
namespace {

using testing::WidgetCommandTest;

class WidgetOpenTest : public WidgetCommandTest {};

TEST_F(WidgetOpenTest, RefusedUntilSignedInWithNothingTouched) {
    // The whole store is copied, so a change to a state that no input names would show as well.
    const WidgetWindowStore before = store_copy();
    auto one =
        open_widget_window(app(), *monitors_, *store_, *flag_, WidgetWindowOpenInput{.bubble_type = "chat"});
    ASSERT_FALSE(one.ok());
    EXPECT_EQ(one.error(), "authenticated Tauri surfaces are not enabled");
    auto batch = open_widget_windows(app(), *monitors_, *store_, *flag_, {{WidgetWindowOpenInput{}}});
    ASSERT_FALSE(batch.ok());
    EXPECT_EQ(batch.error(), "authenticated Tauri surfaces are not enabled");
    EXPECT_EQ(store_copy(), before);
    EXPECT_FALSE(std::filesystem::exists(layout_file()));
    EXPECT_TRUE(app().window_labels().empty());

    // A poisoned lock has its own error, which tells it apart from a flag that is merely off.
    flag_->poison_for_test();
    one = open_widget_window(app(), *monitors_, *store_, *flag_, std::nullopt);
    ASSERT_FALSE(one.ok());
    EXPECT_EQ(one.error(), "authenticated surfaces state lock failed");
}

TEST_F(WidgetOpenTest, NoInputOpensTodoSavesCreatesAndTellsThePages) {
    sign_in();
    // The open has to reset click-through and the dock orb but keep the room, so all three start
    // with a value that differs from a new state's.
    with_state("todo", [](WidgetWindowState& s) {
        s.selected_room_id = "room-1";
        s.click_through = true;
        s.dock_orb_visible = true;
    });
    // The bar refresh goes out for a visible bar; without this line the second event below would
    // be missing.
    with_state("bar", [](WidgetWindowState& s) { s.window_visible = true; });
    {
        auto held = store_->lock();
        (*held)->active_bubble = "memo";
    }
    auto opened = open_widget_window(app(), *monitors_, *store_, *flag_, std::nullopt);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->active_bubble, "todo");
    EXPECT_EQ(opened->mode, "DEFAULT");
    EXPECT_TRUE(opened->window_visible);
    EXPECT_FALSE(opened->click_through);
    EXPECT_FALSE(opened->dock_orb_visible);
    EXPECT_EQ(opened->selected_room_id, "room-1");
    EXPECT_EQ(store_copy().active_bubble, "todo");
    EXPECT_EQ(state_of("todo"), *opened);
    EXPECT_NE(layout_text_on_disk().find(R"("activeBubble": "todo")"), std::string::npos);
    EXPECT_TRUE(has_window("todo"));
    EXPECT_EQ(sent(), (std::vector<std::string>{"teroa-widget-window-state-changed -> teroa-widget-todo",
                                                "teroa-widget-bar-items-changed -> teroa-widget-bar"}));
}

TEST_F(WidgetOpenTest, InputsGiveTheTargetModeVisibilityOnTopAndRoom) {
    sign_in();
    // room_before and on_top_before describe the state before the call, key to room what must come
    // out of it. key also names the state that is seeded.
    struct Case {
        const char* name;
        WidgetWindowOpenInput input;
        std::optional<std::string> room_before;
        bool on_top_before;
        std::string key;
        std::string mode;
        bool visible;
        bool on_top;
        std::optional<std::string> room;
    };
    const std::vector<Case> cases = {
        {"letter case is another text",
         {.bubble_type = "Chat"},
         {},
         false,
         "todo",
         "DEFAULT",
         true,
         false,
         {}},
        {"windowId never chooses", {.window_id = "memo"}, {}, false, "todo", "DEFAULT", true, false, {}},
        {"lower-case minimized",
         {.bubble_type = "memo", .mode = "minimized"},
         {},
         false,
         "memo",
         "DEFAULT",
         true,
         false,
         {}},
        {"minimised bubble hidden",
         {.bubble_type = "todo", .mode = "MINIMIZED"},
         {},
         false,
         "todo",
         "MINIMIZED",
         false,
         false,
         {}},
        {"minimised bar stays shown",
         {.bubble_type = "bar", .mode = "MINIMIZED"},
         {},
         false,
         "bar",
         "MINIMIZED",
         true,
         true,
         {}},
        {"agent goes on top",
         {.bubble_type = "agent", .mode = "GHOST"},
         {},
         false,
         "agent",
         "GHOST",
         true,
         true,
         {}},
        {"todo keeps on top", {.bubble_type = "todo"}, {}, true, "todo", "DEFAULT", true, true, {}},
        {"room trimmed",
         {.bubble_type = "chat", .selected_room_id = "  r-2 "},
         "r-1",
         false,
         "chat",
         "DEFAULT",
         true,
         false,
         "r-2"},
        {"blank room with clear clears",
         {.bubble_type = "chat", .clear_selected_room_id = true, .selected_room_id = "   "},
         "r-1",
         false,
         "chat",
         "DEFAULT",
         true,
         false,
         {}},
        {"room given wins over clear",
         {.bubble_type = "chat", .clear_selected_room_id = true, .selected_room_id = "r-3"},
         "r-1",
         false,
         "chat",
         "DEFAULT",
         true,
         false,
         "r-3"},
        {"no room, no clear: kept",
         {.bubble_type = "chat", .clear_selected_room_id = false},
         "r-1",
         false,
         "chat",
         "DEFAULT",
         true,
         false,
         "r-1"},
    };
    for (const Case& c : cases) {
        {
            // Each case starts without states and with schedule active. No case targets schedule,
            // so the active bubble checked below must have been set by the call.
            auto held = store_->lock();
            (*held)->states.clear();
            (*held)->active_bubble = "schedule";
        }
        // A case with nothing to keep is not seeded, so the call has to create the state itself.
        if (c.room_before || c.on_top_before)
            with_state(c.key, [&](WidgetWindowState& s) {
                s.selected_room_id = c.room_before;
                s.always_on_top = c.on_top_before;
                s.window_id = "kept-id";
            });
        // Calls the state step alone. It takes neither monitors nor the sign-in flag and returns
        // the state that a window would be opened from.
        auto state = prepare_widget_window_open(app(), *store_, c.input);
        ASSERT_TRUE(state.ok()) << c.name << ": " << state.error();
        EXPECT_EQ(state->active_bubble, c.key) << c.name;
        EXPECT_EQ(state->mode, c.mode) << c.name;
        EXPECT_EQ(state->window_visible, c.visible) << c.name;
        EXPECT_EQ(state->always_on_top, c.on_top) << c.name;
        EXPECT_EQ(state->selected_room_id, c.room) << c.name;
        // A state made here carries its key as window id; an existing one keeps its own.
        EXPECT_EQ(state->window_id, (c.room_before || c.on_top_before) ? "kept-id" : c.key) << c.name;
        EXPECT_EQ(store_copy().active_bubble, c.key) << c.name;
    }
}

TEST_F(WidgetOpenTest, StaleWindowsOfTheSameBubbleGoAndTheirTablesWithThem) {
    sign_in();
    plain_window("teroa-widget-todo");
    plain_window("teroa-widget-todo-old");
    plain_window("teroa-widget-todolist");
    plain_window("main");
    // Both tables are keyed by label, so an entry left behind would be taken for that of a later
    // window with the same label.
    mark_widget_window_ready("teroa-widget-todo-old");
    remember_applied_window_size("teroa-widget-todo-old", 10, 10);
    app().fail_operation("destroy", "stuck", "teroa-widget-todolist");  // never asked: not stale

    ASSERT_TRUE(prepare_widget_window_open(app(), *store_, {.bubble_type = "todo"}).ok());
    // Labels come back sorted: main leads though it was created last.
    EXPECT_EQ(app().window_labels(),
              (std::vector<std::string>{"main", "teroa-widget-todo", "teroa-widget-todolist"}));
    EXPECT_FALSE(is_widget_window_ready("teroa-widget-todo-old"));
    EXPECT_FALSE((*applied_window_flags().lock())->contains("teroa-widget-todo-old"));

    // A stale window that will not go is no failure.
    plain_window("teroa-widget-todo-2");
    app().fail_operation("destroy", "stuck", "teroa-widget-todo-2");
    EXPECT_TRUE(prepare_widget_window_open(app(), *store_, {.bubble_type = "todo"}).ok());
}

TEST_F(WidgetOpenTest, SingleOpenKeepsItsChangeWhenTheWindowFails) {
    sign_in();
    // The state and the file are written before the window is created and the event is sent after
    // it, so a failure here leaves the first two changed and sends nothing.
    app().fail_operation("create_window", "no display", "teroa-widget-chat");
    auto opened =
        open_widget_window(app(), *monitors_, *store_, *flag_, WidgetWindowOpenInput{.bubble_type = "chat"});
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "no display");
    EXPECT_TRUE(state_of("chat").window_visible);
    EXPECT_NE(layout_text_on_disk().find(R"("activeBubble": "chat")"), std::string::npos);
    EXPECT_TRUE(sent().empty());
}

TEST_F(WidgetOpenTest, EmptyBatchSavesRefreshesAndRepliesEmpty) {
    sign_in();
    with_state("bar", [](WidgetWindowState& s) { s.window_visible = true; });
    // Even without inputs the batch runs its closing steps: the save and, as the bar is visible,
    // the refresh.
    auto opened = open_widget_windows(app(), *monitors_, *store_, *flag_, {});
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_TRUE(opened->empty());
    EXPECT_FALSE(layout_text_on_disk().empty());
    EXPECT_EQ(sent(), (std::vector<std::string>{"teroa-widget-bar-items-changed -> teroa-widget-bar"}));
}

TEST_F(WidgetOpenTest, BatchRepliesInInputOrderWithDuplicatesAndOneEventPerWindow) {
    sign_in();
    auto opened =
        open_widget_windows(app(), *monitors_, *store_, *flag_,
                            {{{.bubble_type = "memo"}, {.bubble_type = "chat"}, {.bubble_type = "memo"}}});
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_EQ(opened->size(), 3u);
    EXPECT_EQ((*opened)[0].active_bubble, "memo");
    EXPECT_EQ((*opened)[1].active_bubble, "chat");
    EXPECT_EQ((*opened)[2].active_bubble, "memo");
    // The last input decides the active bubble.
    EXPECT_EQ(store_copy().active_bubble, "memo");
    EXPECT_TRUE(has_window("memo"));
    EXPECT_TRUE(has_window("chat"));
    // Each input sends its event, so memo gets two for its one window. The bar is not visible
    // here, so no refresh follows.
    EXPECT_EQ(sent(), (std::vector<std::string>{"teroa-widget-window-state-changed -> teroa-widget-memo",
                                                "teroa-widget-window-state-changed -> teroa-widget-chat",
                                                "teroa-widget-window-state-changed -> teroa-widget-memo"}));
}

TEST_F(WidgetOpenTest, FailedBatchPutsTheSnapshotBackAndRestoresOrDestroysItsWindows) {
    sign_in();
    // "memo" had a shown window before the batch; "timer" had no state at all.
    const WidgetWindowState memo_before = with_state("memo", [](WidgetWindowState& s) {
        s.window_visible = true;
        s.mode = "GHOST";
        s.selected_room_id = "r-1";
    });
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, memo_before).ok());
    const WidgetWindowStore snapshot = store_copy();
    // Saved before the batch so that the file has a text to return to: the rollback must write the
    // snapshot to disk, not just put it back in memory.
    ASSERT_TRUE(persist_widget_store(app(), *store_).ok());
    const std::string file_before = layout_text_on_disk();
    app().fail_operation("create_window", "no display", "teroa-widget-chat");

    ::testing::internal::CaptureStderr();
    // timer and memo open, chat fails and the last timer is never reached. The snapshot has no
    // state for timer, so its window is destroyed; it has one for memo, so that window gets its
    // GHOST state back.
    auto opened =
        open_widget_windows(app(), *monitors_, *store_, *flag_,
                            {{{.bubble_type = "timer"},
                              {.bubble_type = "memo", .clear_selected_room_id = true, .mode = "TRANSLUCENT"},
                              {.bubble_type = "chat"},
                              {.bubble_type = "timer"}}});
    // Collected before the first ASSERT, which could otherwise leave the test with stderr still
    // captured. The leading :: is needed because plain testing finds the project's own namespace
    // here.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "no display");
    // The rollback writes to stderr when one of its own steps fails, so silence means that all of
    // them worked.
    EXPECT_EQ(errors, "");

    EXPECT_EQ(store_copy(), snapshot);
    EXPECT_EQ(layout_text_on_disk(), file_before);
    EXPECT_FALSE(has_window("timer"));  // destroyed once, though named twice
    ASSERT_TRUE(has_window("memo"));    // re-applied with its snapshot state
    // The events already sent stay sent.
    EXPECT_EQ(sent(), (std::vector<std::string>{"teroa-widget-window-state-changed -> teroa-widget-timer",
                                                "teroa-widget-window-state-changed -> teroa-widget-memo"}));
}

TEST_F(WidgetOpenTest, RollbackReportsItsOwnFailuresAndStillRepliesWithTheCause) {
    sign_in();
    plain_window("teroa-widget-timer");
    app().fail_operation("destroy", "stuck", "teroa-widget-timer");
    const WidgetWindowStore snapshot = store_copy();
    break_saves();
    ::testing::internal::CaptureStderr();
    // The one opened state is not in the snapshot, so the rollback has to destroy timer's window.
    // Both its save and its destroy fail; each is reported, the first does not stop the second,
    // and the reply stays "cause".
    Failure out =
        rollback_widget_batch_open(app(), *monitors_, *store_, snapshot,
                                   {new_widget_window_state("timer", std::string("timer"))}, "cause");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.text, "cause");
    EXPECT_NE(errors.find("failed to restore widget store after batch open failure: "), std::string::npos)
        << errors;
    EXPECT_NE(
        errors.find("failed to destroy widget window teroa-widget-timer after batch open failure: stuck\n"),
        std::string::npos)
        << errors;
}

TEST_F(WidgetOpenTest, BatchWhoseSaveFailsIsRolledBackInMemory) {
    sign_in();
    const WidgetWindowStore snapshot = store_copy();
    break_saves();
    ::testing::internal::CaptureStderr();
    // The rollback's own save fails too, so what it reports is captured and dropped. What counts
    // is that memory equals the snapshot again.
    auto opened = open_widget_windows(app(), *monitors_, *store_, *flag_, {{{.bubble_type = "alert"}}});
    (void)::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(store_copy(), snapshot);
    EXPECT_FALSE(has_window("alert"));
}

}  // namespace
}  // namespace teroa::windows
