/*
 * Checks how widgets are closed one by one, closed together and toggled, by direct call and
 * through the global shortcut. A test prepares states in the store, opens windows for some of them
 * and runs a command. It then compares the reply with the store in memory, the layout file, the
 * windows still open and the events sent. Failures are injected into the lock, the save, the
 * destroy and the window creation, and whatever has changed by the time of the error shows which
 * steps a command runs first.
 */
#include <gtest/gtest.h>

#include "windows/widget_close.h"
#include "windows/widget_command_fixture.h"
#include "windows/widget_open.h"
#include "windows/widget_shortcut.h"
#include "windows/widget_surfaces.h"

// Inputs name only the fields a case sets; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace teroa::windows {
namespace {

using testing::WidgetCommandTest;

class WidgetCloseTest : public WidgetCommandTest {
protected:
    // A shown widget with its window open and ready.
    WidgetWindowState shown(const std::string& key, const std::string& mode = "DEFAULT") {
        // The state is stored as visible and the window is then opened from that same state, so
        // store and window agree before a command runs.
        WidgetWindowState state = with_state(key, [&](WidgetWindowState& s) {
            s.window_visible = true;
            s.mode = mode;
        });
        EXPECT_TRUE(open_widget_window_instance(app(), *monitors_, state).ok());
        // Readiness is kept per window label apart from the state, so it has to be set here for a
        // later check to see that closing drops it.
        mark_widget_window_ready(widget_window_label(key));
        return state;
    }
    // Writes the active bubble straight into the store without saving it. The lock is a temporary
    // that ends with the statement, so the command that follows can lock the store again.
    void set_active(const std::string& key) { (*store_->lock())->active_bubble = key; }
};

TEST_F(WidgetCloseTest, CloseTargetsTheActiveBubbleOrTheNormalisedType) {
    // With no target given, the store's active bubble decides, so memo is the one closed.
    shown("memo");
    set_active("memo");
    auto closed = close_widget_window(app(), *monitors_, *store_, std::nullopt);
    ASSERT_TRUE(closed.ok()) << closed.error();
    EXPECT_EQ(closed->active_bubble, "memo");

    shown("todo");
    closed = close_widget_window(app(), *monitors_, *store_, WidgetWindowTargetInput{.bubble_type = "Chat"});
    ASSERT_TRUE(closed.ok()) << closed.error();
    EXPECT_EQ(closed->active_bubble, "todo");
    EXPECT_EQ(store_copy().active_bubble, "todo");
}

TEST_F(WidgetCloseTest, ClosingABubbleDestroysOnlyItsWindowAndSendsNoStateEvent) {
    plain_window("main");
    shown("memo", "GHOST");
    shown("chat");
    // These flags are set to true so that the checks below can tell a cleared flag from an
    // untouched one: closing resets click_through and dock_orb_visible but leaves always_on_top
    // alone. The mode likewise goes from GHOST back to DEFAULT.
    with_state("memo", [](WidgetWindowState& s) {
        s.click_through = true;
        s.dock_orb_visible = true;
        s.always_on_top = true;
    });
    app().clear_operations();
    auto closed =
        close_widget_window(app(), *monitors_, *store_, WidgetWindowTargetInput{.bubble_type = "memo"});
    ASSERT_TRUE(closed.ok()) << closed.error();
    EXPECT_EQ(closed->mode, "DEFAULT");  // so no bar item
    EXPECT_FALSE(closed->window_visible);
    EXPECT_FALSE(closed->click_through);
    EXPECT_FALSE(closed->dock_orb_visible);
    EXPECT_TRUE(closed->always_on_top);
    EXPECT_EQ(app().window_labels(), (std::vector<std::string>{"main", "teroa-widget-chat"}));
    EXPECT_FALSE(is_widget_window_ready("teroa-widget-memo"));
    // The list is compared whole, so a state event to memo's own window, which has just been
    // destroyed, would fail here.
    EXPECT_EQ(sent(), (std::vector<std::string>{"teroa-widget-bar-items-changed -> teroa-widget-bar"}));
    EXPECT_NE(layout_text_on_disk().find(R"("activeBubble": "memo")"), std::string::npos);
}

// Closing takes no sign-in flag, unlike toggling, so it works signed out. A bubble that was never
// stored gets a new state, and state_of() would throw if that state were returned without being
// put in the store.
TEST_F(WidgetCloseTest, ClosingAWidgetWithoutStateCreatesItHiddenEvenSignedOut) {
    auto closed =
        close_widget_window(app(), *monitors_, *store_, WidgetWindowTargetInput{.bubble_type = "alert"});
    ASSERT_TRUE(closed.ok()) << closed.error();
    EXPECT_EQ(closed->window_id, "alert");
    EXPECT_EQ(closed->mode, "DEFAULT");
    EXPECT_FALSE(closed->window_visible);
    EXPECT_EQ(state_of("alert"), *closed);
}

// The bar is the exception to closing by destroying: its window stays and is hidden. Because it
// still exists it gets its own state event, after the event about the bar items.
TEST_F(WidgetCloseTest, ClosingTheBarHidesItAndTellsItWithoutARefresh) {
    shown("bar");
    app().clear_operations();
    auto closed =
        close_widget_window(app(), *monitors_, *store_, WidgetWindowTargetInput{.bubble_type = "bar"});
    ASSERT_TRUE(closed.ok()) << closed.error();
    ASSERT_TRUE(has_window("bar"));
    EXPECT_FALSE(app().window_record("teroa-widget-bar")->visible);
    EXPECT_EQ(sent(), (std::vector<std::string>{"teroa-widget-bar-items-changed -> teroa-widget-bar",
                                                "teroa-widget-window-state-changed -> teroa-widget-bar"}));
}

// The layout is saved before the window is destroyed. A failing destroy therefore turns the reply
// into an error while the file already holds the closed state.
TEST_F(WidgetCloseTest, FailedDestroyIsTheReplyAfterTheSave) {
    shown("memo");
    app().fail_operation("destroy", "stuck", "teroa-widget-memo");
    auto closed =
        close_widget_window(app(), *monitors_, *store_, WidgetWindowTargetInput{.bubble_type = "memo"});
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error(), "stuck");
    EXPECT_NE(layout_text_on_disk().find(R"("activeBubble": "memo")"), std::string::npos);
}

TEST_F(WidgetCloseTest, CloseAllMinimisesEveryStateAndDestroysEveryWidgetSurface) {
    plain_window("main");
    shown("memo");
    shown("chat");
    shown("bar");
    plain_window("onboarding-overlay");
    set_active("chat");
    auto count = close_all_widget_windows(app(), *store_);
    ASSERT_TRUE(count.ok()) << count.error();
    // The four windows that go are memo, chat, bar and onboarding-overlay, and main is the one
    // left.
    EXPECT_EQ(*count, 4u);
    EXPECT_EQ(app().window_labels(), (std::vector<std::string>{"main"}));
    const WidgetWindowStore after = store_copy();
    // Closing everything leaves the active bubble as it was, unlike closing a single widget, which
    // moves it.
    EXPECT_EQ(after.active_bubble, "chat");
    // Here the states become MINIMIZED, the bar's included, whereas closing a single widget sets
    // DEFAULT.
    for (const auto& [key, state] : after.states) {
        EXPECT_EQ(state.mode, "MINIMIZED") << key;
        EXPECT_FALSE(state.window_visible) << key;
    }
    EXPECT_EQ(sent(), (std::vector<std::string>{"teroa-widget-bar-items-changed -> teroa-widget-bar"}));
}

// The save comes before the windows are touched and before the event is sent, so a save that fails
// leaves both undone.
TEST_F(WidgetCloseTest, CloseAllWhoseSaveFailsLeavesEveryWindowOpen) {
    shown("memo");
    break_saves();
    auto count = close_all_widget_windows(app(), *store_);
    ASSERT_FALSE(count.ok());
    EXPECT_TRUE(has_window("memo"));
    EXPECT_TRUE(sent().empty());
}

TEST_F(WidgetCloseTest, PoisonedStoreChangesNothing) {
    store_->poison_for_test();
    // The three commands run while the list is being built, one after the other, and the loop then
    // checks that each was refused.
    for (auto reply : {close_widget_window(app(), *monitors_, *store_, std::nullopt).ok(),
                       close_all_widget_windows(app(), *store_).ok(),
                       toggle_widget_window(app(), *monitors_, *store_, *flag_, std::nullopt).ok()})
        EXPECT_FALSE(reply);
    EXPECT_EQ(close_all_widget_windows(app(), *store_).error(), "widget state lock failed");
    // No layout file exists before the calls, so finding none afterwards shows that a refused
    // command did not save.
    EXPECT_FALSE(std::filesystem::exists(layout_file()));
}

TEST_F(WidgetCloseTest, ToggleStateTable) {
    struct Case {
        const char* name;
        std::string key;
        // When this is false the row starts without a stored state, and visible_before and
        // mode_before are ignored.
        bool has_state;
        bool visible_before;
        std::string mode_before;
        bool signed_in;
        // When set, the toggle must be refused with this text and leave the store unchanged. The
        // columns after it are then not checked.
        std::optional<std::string> error;
        bool visible_after;
        std::string mode_after;
        bool on_top_after;
        bool bar_window;  // the bar was opened for the new bar item
    };
    // Visibility picks the direction, not the mode: the hidden ghost has window_visible false, so
    // it is shown and its mode becomes DEFAULT, while the shown ghost is hidden and becomes
    // MINIMIZED. Sign-in matters for showing the agent but not for hiding it, as the first two
    // rows show.
    const std::vector<Case> cases = {
        {"hidden agent, signed out", "agent", true, false, "MINIMIZED", false,
         "authenticated Tauri surfaces are not enabled", false, "MINIMIZED", true, false},
        {"shown agent, signed out",
         "agent",
         true,
         true,
         "DEFAULT",
         false,
         {},
         false,
         "MINIMIZED",
         true,
         false},
        {"shown chat, signed in", "chat", true, true, "DEFAULT", true, {}, false, "MINIMIZED", false, true},
        {"shown chat, signed out",
         "chat",
         true,
         true,
         "DEFAULT",
         false,
         {},
         false,
         "MINIMIZED",
         false,
         false},
        {"hidden menu", "menu", true, false, "MINIMIZED", true, {}, true, "DEFAULT", true, false},
        {"shown menu", "menu", true, true, "DEFAULT", true, {}, false, "MINIMIZED", true, false},
        {"shown ghost", "todo", true, true, "GHOST", true, {}, false, "MINIMIZED", false, true},
        {"hidden ghost", "todo", true, false, "GHOST", true, {}, true, "DEFAULT", false, false},
        {"no state yet", "timer", false, false, "", true, {}, true, "DEFAULT", false, false},
    };
    for (const Case& c : cases) {
        // Windows left by the previous row, such as a bar opened for it, would otherwise spoil the
        // has_window checks of this one.
        for (const std::string& label : app().window_labels())
            if (auto w = app().get_window(label)) (void)w->destroy();
        {
            // The inner block releases the lock before store_copy() takes it again further down.
            auto held = store_->lock();
            (*held)->states.clear();
            (*held)->active_bubble = "todo";
        }
        if (c.has_state) {
            with_state(c.key, [&](WidgetWindowState& s) {
                s.window_visible = c.visible_before;
                s.mode = c.mode_before;
                s.always_on_top = c.key == "agent" || c.key == "menu";
                // Set to true so that the check after the toggle proves it is cleared in both
                // directions.
                s.dock_orb_visible = true;
            });
            // A row that starts hidden gets a state but no window, so the toggle has to create the
            // window itself.
            if (c.visible_before) shown(c.key, c.mode_before);
        }
        sign_in(c.signed_in);
        // Taken after the setup and right before the toggle, so a refused toggle can be compared
        // with the whole store.
        const WidgetWindowStore before = store_copy();
        auto toggled = toggle_widget_window(app(), *monitors_, *store_, *flag_,
                                            WidgetWindowTargetInput{.bubble_type = c.key});
        if (c.error) {
            ASSERT_FALSE(toggled.ok()) << c.name;
            EXPECT_EQ(toggled.error(), *c.error) << c.name;
            EXPECT_EQ(store_copy(), before) << c.name;
            continue;
        }
        ASSERT_TRUE(toggled.ok()) << c.name << ": " << toggled.error();
        EXPECT_EQ(toggled->window_visible, c.visible_after) << c.name;
        EXPECT_EQ(toggled->mode, c.mode_after) << c.name;
        EXPECT_EQ(toggled->always_on_top, c.on_top_after) << c.name;
        EXPECT_FALSE(toggled->dock_orb_visible) << c.name;
        EXPECT_EQ(store_copy().active_bubble, c.key) << c.name;
        EXPECT_EQ(has_window("bar"), c.bar_window) << c.name;
        // A shown widget has its window; a hidden bubble has none; a hidden menu is kept hidden.
        if (c.visible_after) {
            EXPECT_TRUE(has_window(c.key)) << c.name;
        } else if (c.key != "menu") {
            EXPECT_FALSE(has_window(c.key)) << c.name;
        } else {
            EXPECT_FALSE(app().window_record("teroa-widget-menu")->visible) << c.name;
        }
    }
}

// Fixes the order of a hiding toggle: the state changes in memory, then the bar is opened, and the
// save, the windows and the events come after that. When the bar fails, memory says hidden while
// the file and chat's window are still as before.
TEST_F(WidgetCloseTest, ToggleWhoseBarCannotOpenKeepsTheChangeUnsaved) {
    sign_in();
    shown("chat");
    // Saved once beforehand so that there is a file text to compare with after the failure.
    ASSERT_TRUE(persist_widget_store(app(), *store_).ok());
    const std::string saved = layout_text_on_disk();
    app().fail_operation("create_window", "no display", "teroa-widget-bar");
    auto toggled = toggle_widget_window(app(), *monitors_, *store_, *flag_,
                                        WidgetWindowTargetInput{.bubble_type = "chat"});
    ASSERT_FALSE(toggled.ok());
    EXPECT_EQ(toggled.error(), "no display");
    EXPECT_FALSE(state_of("chat").window_visible);
    EXPECT_EQ(layout_text_on_disk(), saved);
    EXPECT_TRUE(has_window("chat"));  // no window touched
    EXPECT_TRUE(sent().empty());
}

TEST_F(WidgetCloseTest, WouldShowLooksWithoutChanging) {
    with_state("chat", [](WidgetWindowState& s) { s.window_visible = true; });
    set_active("memo");
    EXPECT_EQ(*toggle_target_would_show(*store_, std::string("chat"), std::nullopt), false);
    // The answer is the one for chat, so blanks around the name are dropped.
    EXPECT_EQ(*toggle_target_would_show(*store_, std::nullopt, std::string(" chat ")), false);
    EXPECT_EQ(*toggle_target_would_show(*store_, std::nullopt, std::nullopt), true);  // memo has no state
    EXPECT_EQ(store_copy().active_bubble, "memo");
    // Asking about a bubble without a state must not create one, as a real toggle would.
    EXPECT_EQ(store_copy().states.count("memo"), 0u);
}

TEST_F(WidgetCloseTest, ShortcutPressTogglesTheActiveBubbleAndReleaseDoesNothing) {
    sign_in();
    // The handler passes on just the app, so the sign-in flag has to be reachable through it; the
    // fixture's SetUp registers the flag there.
    app().shortcuts().set_handler([this](const std::string& accelerator, platform::ShortcutState state) {
        handle_widget_shortcut(app(), accelerator, state);
    });
    ASSERT_TRUE(app().shortcuts().register_shortcut("Ctrl+Shift+B").ok());
    set_active("memo");

    app().press_shortcut("Ctrl+Shift+B", platform::ShortcutState::pressed);
    app().pump();
    ASSERT_TRUE(has_window("memo"));
    EXPECT_TRUE(state_of("memo").window_visible);

    // If the release toggled as well, one key stroke would show the widget and hide it again.
    app().press_shortcut("Ctrl+Shift+B", platform::ShortcutState::released);
    app().pump();
    EXPECT_TRUE(state_of("memo").window_visible);

    app().press_shortcut("Ctrl+Shift+B", platform::ShortcutState::pressed);
    app().pump();
    EXPECT_FALSE(state_of("memo").window_visible);
    EXPECT_FALSE(has_window("memo"));
    EXPECT_TRUE(has_window("bar"));  // hidden into the bar

    // Signed out, showing fails: one line, nothing changed.
    sign_in(false);
    ::testing::internal::CaptureStderr();
    // The previous press left memo hidden, so this one tries to show it, and that needs sign-in.
    app().press_shortcut("Ctrl+Shift+B", platform::ShortcutState::pressed);
    app().pump();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "failed to toggle widget from global shortcut: authenticated Tauri surfaces are not enabled\n");
    EXPECT_FALSE(state_of("memo").window_visible);
}

}  // namespace
}  // namespace teroa::windows
