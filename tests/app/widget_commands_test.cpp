/*
 * Runs the widget commands by name with JSON arguments against the fixture's app and checks both
 * the reply body and what changed: open windows, the active bubble, a database row or the exit
 * code. Each test starts the shell itself, then calls sign_in() if its commands need the
 * authenticated gate open; the argument and resize tests leave it shut. Failed calls are compared
 * by their message, so the error wording is part of what is checked here.
 */
#include <gtest/gtest.h>

#include "app/shell_fixture.h"
#include "support/db_test_helpers.h"
#include "windows/widget_settings.h"
#include "windows/widget_windows.h"

namespace teroa::app {
namespace {

using testing::ShellTest;

// Dereferences the parse result unchecked, so the text must be valid JSON.
json::Value args(const std::string& text) { return *json::parse(text); }

class WidgetCommandsTest : public ShellTest {
protected:
    // The registered shortcut is reached without going through the app, so it can outlast a test;
    // clearing it keeps one test's registration out of the next.
    void SetUp() override {
        ShellTest::SetUp();
        if (auto held = windows::registered_widget_shortcut().lock(); held.ok()) (*held)->reset();
    }
    // An ASSERT in a helper returns from the helper alone: if the command fails, the test is
    // marked failed but its body still runs on.
    void sign_in() {
        platform::CallOutcome on =
            app().call("set_authenticated_surfaces_enabled", args(R"({"input":{"enabled":true}})"));
        ASSERT_TRUE(on.ok) << on.body;
    }
    bool has_window(const std::string& label) { return app().get_window(label) != nullptr; }
};

TEST_F(WidgetCommandsTest, ArgumentsAreDecodedBeforeTheGate) {
    ASSERT_TRUE(start().ok());
    // An array stands for the struct's fields by position, so one element out of five fails to
    // decode. The gate is still shut here, and getting this message instead of the gate's shows
    // which check comes first.
    platform::CallOutcome bad = app().call("open_widget_window", args(R"({"input":["todo"]})"));
    ASSERT_FALSE(bad.ok);
    EXPECT_NE(bad.body.find("invalid length 1, expected struct WidgetWindowOpenInput with 5 elements"),
              std::string::npos)
        << bad.body;
    platform::CallOutcome missing = app().call("open_widget_windows");
    ASSERT_FALSE(missing.ok);
    EXPECT_NE(missing.body.find("command open_widget_windows missing required key input"), std::string::npos)
        << missing.body;
    // A null input decodes, so this call gets as far as the gate and is refused there.
    platform::CallOutcome gated = app().call("open_widget_window", args(R"({"input":null})"));
    ASSERT_FALSE(gated.ok);
    EXPECT_EQ(gated.body, "authenticated Tauri surfaces are not enabled");
}

TEST_F(WidgetCommandsTest, OpenToggleCloseAndReadThroughTheCommandInterface) {
    ASSERT_TRUE(start().ok());
    sign_in();
    // Covers both accepted forms in one list: an object with fields left out, and a full
    // five-element array with nulls for the unset ones.
    platform::CallOutcome opened =
        app().call("open_widget_windows",
                   args(R"({"input":{"windows":[{"bubbleType":"memo"},["chat",null,null,null,null]]}})"));
    ASSERT_TRUE(opened.ok) << opened.body;
    EXPECT_EQ(opened.body.front(), '[');
    EXPECT_TRUE(has_window("teroa-widget-memo"));
    EXPECT_TRUE(has_window("teroa-widget-chat"));

    // Memo is open, so the toggle closes its window and reports it as minimized.
    platform::CallOutcome toggled =
        app().call("toggle_widget_window", args(R"({"input":{"bubbleType":"memo"}})"));
    ASSERT_TRUE(toggled.ok) << toggled.body;
    EXPECT_NE(toggled.body.find(R"("mode":"MINIMIZED")"), std::string::npos) << toggled.body;
    EXPECT_FALSE(has_window("teroa-widget-memo"));

    // Memo stays the active bubble although its window is gone.
    platform::CallOutcome state = app().call("get_widget_window_state");
    ASSERT_TRUE(state.ok) << state.body;
    EXPECT_NE(state.body.find(R"("activeBubble":"memo")"), std::string::npos) << state.body;

    EXPECT_EQ(app().call("set_widget_floats_over_fullscreen", args(R"({"input":{"enabled":true}})")).body,
              "null");
    platform::CallOutcome all = app().call("close_all_widget_windows");
    ASSERT_TRUE(all.ok) << all.body;
    EXPECT_EQ(all.body, "2");  // chat and the bar that the toggle opened
    EXPECT_TRUE(has_window("main"));
}

TEST_F(WidgetCommandsTest, RegisteredShortcutPressTogglesTheActiveWidget) {
    ASSERT_TRUE(start().ok());
    sign_in();
    platform::CallOutcome registered =
        app().call("register_widget_shortcut", args(R"({"input":{"shortcut":"CommandOrControl+Shift+B"}})"));
    ASSERT_TRUE(registered.ok) << registered.body;
    // Asking for the state with a bubble type also makes that bubble active, which is why the
    // shortcut below toggles timer.
    ASSERT_TRUE(app().call("get_widget_window_state", args(R"({"input":{"bubbleType":"timer"}})")).ok);

    app().press_shortcut("CommandOrControl+Shift+B", platform::ShortcutState::pressed);
    app().pump();
    EXPECT_TRUE(has_window("teroa-widget-timer"));
    // The release must change nothing; if it toggled too, one keystroke would open the widget and
    // close it again.
    app().press_shortcut("CommandOrControl+Shift+B", platform::ShortcutState::released);
    app().pump();
    EXPECT_TRUE(has_window("teroa-widget-timer"));
    app().press_shortcut("CommandOrControl+Shift+B", platform::ShortcutState::pressed);
    app().pump();
    EXPECT_FALSE(has_window("teroa-widget-timer"));
}

TEST_F(WidgetCommandsTest, CommittedResizeIsARowOfTheLocalStore) {
    ASSERT_TRUE(start().ok());
    platform::CallOutcome resized =
        app().call("resize_widget_window",
                   args(R"({"input":{"bubbleType":"timer","width":500,"height":500,"commit":true}})"));
    ASSERT_TRUE(resized.ok) << resized.body;
    auto db = app().states().get<store::LocalDbState>();
    ASSERT_NE(db, nullptr);
    // Columns are joined with a bar, so the single expected row reads type, width, height.
    EXPECT_EQ(
        teroa::testing::query_rows(*db, "SELECT bubble_type, width, height FROM local_widget_bubble_sizes"),
        (std::vector<std::string>{"timer|500|500"}));
    // Both bubbleType and height are left out, yet the error names height.
    platform::CallOutcome bad = app().call("resize_widget_window", args(R"({"input":{"width":500}})"));
    ASSERT_FALSE(bad.ok);
    EXPECT_NE(bad.body.find("missing field `height`"), std::string::npos) << bad.body;
}

TEST_F(WidgetCommandsTest, QuitDestroysEveryWidgetWindowAndTheOverlay) {
    ASSERT_TRUE(start().ok());
    sign_in();
    ASSERT_TRUE(app()
                    .call("open_widget_windows",
                          args(R"({"input":{"windows":[{"bubbleType":"memo"},{"bubbleType":"bar"}]}})"))
                    .ok);
    // The overlay is created directly, not by a widget command, so quitting has to remove it as
    // well as the widget windows.
    platform::WindowSpec overlay;
    overlay.label = "onboarding-overlay";
    ASSERT_TRUE(app().create_window(overlay).ok());
    ASSERT_TRUE(app().call("quit_app").ok);
    app().pump();
    // Main is still listed after the quit; the exit code is what shows that the app was told to
    // end.
    EXPECT_EQ(app().window_labels(), (std::vector<std::string>{"main"}));
    EXPECT_EQ(app().exit_code(), 0);
}

}  // namespace
}  // namespace teroa::app
