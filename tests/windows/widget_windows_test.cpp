/*
 * Takes widget windows through their life against the fixture's app, which records each window and
 * logs the operations sent to it. A state is opened as a hidden window, its page is reported ready
 * through app_ready or mark_widget_window_ready, and only then does applying the state show it.
 * Ready marks and applied flags are reached by window label through free functions and not through
 * the app, so tests check them beside the window record. The closing tests steer app_ready through
 * an environment variable, which their fixture unsets again.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "windows/app_ready.h"
#include "windows/widget_fixture.h"
#include "windows/widget_geometry.h"

namespace teroa::windows {
namespace {

using testing::WidgetWindowTest;

// Characters outside the unreserved set are dropped and not percent-encoded, so "a b/c" becomes
// "abc" and an id cannot add a parameter through "&" or "=". An absent id leaves out its whole
// parameter.
TEST(WidgetWindowPage, QueryKeepsOnlyUnreservedCharactersOfTheIds) {
    WidgetWindowState state = new_widget_window_state("todo", std::string("a b/c"));
    state.selected_room_id = "r-1";
    EXPECT_EQ(widget_window_page(state), "/desktop-widget/?bubble=todo&mode=DEFAULT&windowId=abc&roomId=r-1");
    state.window_id.reset();
    state.selected_room_id = "x~y._Z9?&=%";
    EXPECT_EQ(widget_window_page(state), "/desktop-widget/?bubble=todo&mode=DEFAULT&roomId=x~y._Z9");
    EXPECT_EQ(widget_window_title("bar"), "Teroa widget bar");
    EXPECT_EQ(widget_window_title("menu"), "Teroa widget menu");
    EXPECT_EQ(widget_window_title("memo"), "Teroa widget");
}

TEST_F(WidgetWindowTest, NewWindowIsCreatedHiddenAndShownOnlyOnceItsPageIsReady) {
    // The state already asks for a visible window. The record must still say hidden after opening,
    // because the wish is held back until the page has reported ready.
    const WidgetWindowState memo = with_state("memo", [](WidgetWindowState& s) { s.window_visible = true; });
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, memo).ok());
    auto record = app().window_record("teroa-widget-memo");
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->visible);
    EXPECT_FALSE(record->spec.visible);
    EXPECT_FALSE(record->spec.resizable);
    EXPECT_FALSE(record->spec.decorations);
    EXPECT_FALSE(record->spec.shadow);
    EXPECT_FALSE(record->spec.focus);
    EXPECT_TRUE(record->spec.transparent);
    EXPECT_TRUE(record->spec.skip_taskbar);
    EXPECT_EQ(record->spec.url, "/desktop-widget/?bubble=memo&mode=DEFAULT&windowId=memo");
    // Minimum and maximum are both the resolved size, which pins the window to it in addition to
    // resizable being false.
    const BubbleSize size = resolve_widget_window_size(memo);
    EXPECT_EQ(record->spec.min_size, (platform::LogicalSize{size.width, size.height}));
    EXPECT_EQ(record->spec.max_size, (platform::LogicalSize{size.width, size.height}));
    EXPECT_FALSE(record->ignore_cursor_events);  // a bubble takes the cursor unless clickThrough

    // Re-opening an existing window only re-applies: still hidden, nothing new made.
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, memo).ok());
    EXPECT_FALSE(app().window_record("teroa-widget-memo")->visible);

    auto window = app().get_window("teroa-widget-memo");
    // No state is passed in: app_ready finds the one for this window's label in the store, marks
    // the label ready and applies the state, which shows the window.
    auto ready = app_ready(app(), *window, *monitors_, *store_, std::nullopt);
    ASSERT_TRUE(ready.ok()) << ready.error();
    EXPECT_EQ(*ready, "teroa-tauri-ready");
    EXPECT_TRUE(app().window_record("teroa-widget-memo")->visible);
    EXPECT_TRUE(is_widget_window_ready("teroa-widget-memo"));
}

TEST_F(WidgetWindowTest, SecondApplySendsNothingAndForgottenFlagsSendEverythingAgain) {
    const WidgetWindowState chat = with_state("chat", [](WidgetWindowState& s) { s.window_visible = true; });
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, chat).ok());
    // Takes the place of the page's handshake. Without it the window would stay hidden and the
    // visibility check below would fail.
    mark_widget_window_ready("teroa-widget-chat");
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, chat).ok());
    ASSERT_TRUE(app().window_record("teroa-widget-chat")->visible);

    // Emptied after the first application, so the log holds only what the second one sends.
    app().clear_operations();
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, chat).ok());
    EXPECT_TRUE(operation_names("teroa-widget-chat").empty());  // no unminimise or show either

    // Drops the memory of what was sent, not the window's real condition. The next application
    // therefore repeats the flags and geometry, while no show follows for a window that is already
    // visible.
    forget_applied_window_flags("teroa-widget-chat");
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, chat).ok());
    const BubbleSize size = resolve_widget_window_size(chat);
    const std::string logical = "logical " + std::to_string(size.width) + "x" + std::to_string(size.height);
    auto position = resolve_widget_window_position(app(), *monitors_, chat);
    ASSERT_TRUE(position.ok());
    // The order is part of the check. The old minimum is lifted first, so a new maximum below it
    // never meets it; the new minimum and the size follow once the maximum stands.
    EXPECT_EQ(operation_names("teroa-widget-chat"),
              (std::vector<std::string>{
                  "set_always_on_top false", "set_shadow false", "set_min_size none",
                  "set_max_size " + logical, "set_min_size " + logical, "set_size " + logical,
                  "set_position logical " + std::to_string(position->x) + "," + std::to_string(position->y),
                  "set_background_color set"}));
}

TEST_F(WidgetWindowTest, HiddenBubbleWindowIsDestroyedAndHiddenBarIsHidden) {
    WidgetWindowState memo = with_state("memo", [](WidgetWindowState& s) { s.window_visible = true; });
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, memo).ok());
    mark_widget_window_ready("teroa-widget-memo");
    memo.window_visible = false;
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, memo).ok());
    EXPECT_FALSE(app().get_window("teroa-widget-memo"));
    // The ready mark and the applied flags must go with the window. If they stayed, a new window
    // under the same label would count as ready and up to date before its page had loaded.
    EXPECT_FALSE(is_widget_window_ready("teroa-widget-memo"));
    EXPECT_FALSE(applied_window_flags().lock().value()->contains("teroa-widget-memo"));

    // The bar is the counterpart to the memo: hiding it below keeps the window, so its record must
    // still exist and only its visibility changes.
    auto bar = ensure_widget_bar_window(app(), *monitors_, *store_);
    ASSERT_TRUE(bar.ok()) << bar.error();
    EXPECT_TRUE(bar->window_visible);
    EXPECT_TRUE(bar->always_on_top);
    EXPECT_TRUE(
        app().window_record("teroa-widget-bar")->ignore_cursor_events);  // until its page reports rects
    mark_widget_window_ready("teroa-widget-bar");
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, *bar).ok());
    EXPECT_TRUE(app().window_record("teroa-widget-bar")->visible);
    // A changed copy, so the state in the store stays visible; the application follows the state
    // it is given.
    WidgetWindowState hidden = *bar;
    hidden.window_visible = false;
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, hidden).ok());
    ASSERT_TRUE(app().window_record("teroa-widget-bar"));
    EXPECT_FALSE(app().window_record("teroa-widget-bar")->visible);
}

TEST_F(WidgetWindowTest, FailedOperationIsReturnedAndNotRetriedByTheNextApplication) {
    WidgetWindowState timer = with_state("timer", [](WidgetWindowState& s) { s.window_visible = true; });
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, timer).ok());
    mark_widget_window_ready("teroa-widget-timer");
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, timer).ok());  // shown
    // The changed flag is counted as applied even though the platform refuses it. The next
    // application finds no difference and sends nothing, so the returned error is the only sign of
    // the failure.
    timer.always_on_top = true;
    app().fail_operation("set_always_on_top", "no on-top here");
    auto failed = apply_widget_state_to_window(app(), *monitors_, timer);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "no on-top here");
    // Failures and log are both cleared, so a retry would succeed and show up as a logged
    // operation instead of being hidden by a second error.
    app().clear_failures();
    app().clear_operations();
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, timer).ok());
    EXPECT_TRUE(operation_names("teroa-widget-timer").empty());

    // A failed pass-through is tried again: its memory changes only after it succeeded.
    timer.click_through = true;
    app().fail_operation("set_ignore_cursor_events", "no input shape");
    EXPECT_EQ(apply_widget_state_to_window(app(), *monitors_, timer).error(), "no input shape");
    app().clear_failures();
    ASSERT_TRUE(apply_widget_state_to_window(app(), *monitors_, timer).ok());
    EXPECT_TRUE(app().window_record("teroa-widget-timer")->ignore_cursor_events);
}

TEST_F(WidgetWindowTest, AppReadyOutsideWidgetsOnlyAnswers) {
    ASSERT_TRUE(plain_window("main", false));
    auto main = app().get_window("main");
    app().clear_operations();
    // "main" carries no widget label, and the first field asks for no test opening, so the room id
    // is ignored and no operation reaches a window.
    EXPECT_EQ(*app_ready(app(), *main, *monitors_, *store_, AppReadyInput{false, " r ", true}),
              "teroa-tauri-ready");
    EXPECT_TRUE(app().operations().empty());
    EXPECT_FALSE(is_widget_window_ready("main"));

    // A widget label without a state: the window is simply shown.
    ASSERT_TRUE(plain_window("teroa-widget-stray", false));
    auto stray = app().get_window("teroa-widget-stray");
    ASSERT_TRUE(app_ready(app(), *stray, *monitors_, *store_, std::nullopt).ok());
    EXPECT_TRUE(app().window_record("teroa-widget-stray")->visible);
    // Alpha 0: the transparent background is set even when the store has no state for the label.
    EXPECT_EQ(app().window_record("teroa-widget-stray")->background_color, (platform::Rgba{0, 0, 0, 0}));

    // A hidden bubble's page reporting ready has its window destroyed.
    const WidgetWindowState memo = with_state("memo", [](WidgetWindowState& s) { s.window_visible = true; });
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, memo).ok());
    // The store changes after the window was opened. app_ready has to follow the state stored now,
    // not the one the window was created from.
    with_state("memo", [](WidgetWindowState& s) { s.window_visible = false; });
    auto window = app().get_window("teroa-widget-memo");
    ASSERT_TRUE(app_ready(app(), *window, *monitors_, *store_, std::nullopt).ok());
    EXPECT_FALSE(app().get_window("teroa-widget-memo"));

    app().fail_operation("set_background_color", "no colour");
    ASSERT_TRUE(plain_window("teroa-widget-other", false));
    EXPECT_EQ(
        app_ready(app(), *app().get_window("teroa-widget-other"), *monitors_, *store_, std::nullopt).error(),
        "no colour");
    // The ready mark is set before the colour is tried, so it stays although the handshake returns
    // an error.
    EXPECT_TRUE(is_widget_window_ready("teroa-widget-other"));
}

// The environment belongs to the whole process, so a value left set would reach later tests.
// TearDown also runs when a failed assertion has ended the test body early, which an unset at the
// end of the body would not survive.
class QaSwitch : public WidgetWindowTest {
protected:
    void TearDown() override {
        unsetenv("TEROA_TAURI_WIDGET_QA_ALL");
        WidgetWindowTest::TearDown();
    }
};

// Values are compared whole, without trimming or case folding: "true" and "TRUE" pass, "True" and
// "yes " do not.
TEST_F(QaSwitch, OnlyTheExactValuesAllowTheTestOpening) {
    for (const char* refused : {"True", "on", " 1", "", "yes "}) {
        // The last argument makes setenv overwrite; with 0 the loop would keep testing the first
        // value.
        setenv("TEROA_TAURI_WIDGET_QA_ALL", refused, 1);
        EXPECT_FALSE(widget_qa_all_allowed()) << refused;
    }
    for (const char* allowed : {"1", "yes", "YES", "true", "TRUE"}) {
        setenv("TEROA_TAURI_WIDGET_QA_ALL", allowed, 1);
        EXPECT_TRUE(widget_qa_all_allowed()) << allowed;
    }
    unsetenv("TEROA_TAURI_WIDGET_QA_ALL");
    EXPECT_FALSE(widget_qa_all_allowed());
}

TEST_F(QaSwitch, OpensAllEightBubblesInTheRoomWithoutSaving) {
    ASSERT_TRUE(plain_window("main"));
    // Gives one bubble an old room and another mode beforehand, so the checks below prove that the
    // test opening replaces both and does not merely fill in defaults.
    with_state("chat", [](WidgetWindowState& s) {
        s.selected_room_id = "old";
        s.mode = "GHOST";
    });
    // "on" is not among the accepted values. The request is then answered like a normal handshake,
    // without an error that would tell the page of the refusal.
    setenv("TEROA_TAURI_WIDGET_QA_ALL", "on", 1);
    auto main = app().get_window("main");
    ASSERT_TRUE(
        app_ready(app(), *main, *monitors_, *store_, AppReadyInput{true, std::nullopt, std::nullopt}).ok());
    EXPECT_FALSE(app().get_window("teroa-widget-todo"));  // refused: a normal handshake

    setenv("TEROA_TAURI_WIDGET_QA_ALL", "yes", 1);
    ::testing::internal::CaptureStderr();
    auto opened = app_ready(app(), *main, *monitors_, *store_, AppReadyInput{true, "  r-9 ", false});
    // Fetched before the assertion below, because that may leave the test at once and stderr would
    // then stay captured.
    const std::string written = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(*opened, "teroa-tauri-ready");
    EXPECT_EQ(written,
              "opened QA widget windows: [\"todo\", \"agent\", \"chat\", \"timer\", \"memo\", "
              "\"schedule\", \"resource\", \"alert\"]\n");
    // Keeps the store locked to the end of the test; the window lookups below need only the app.
    auto held = store_->lock();
    // The bubbles are activated one after another in the printed order, so the last one, "alert",
    // remains active.
    EXPECT_EQ((*held)->active_bubble, "alert");
    for (std::string_view type : bubble_types) {
        const WidgetWindowState& state = (*held)->states.at(std::string(type));
        EXPECT_TRUE(state.window_visible) << type;
        EXPECT_EQ(state.mode, "DEFAULT") << type;
        EXPECT_EQ(state.selected_room_id, "r-9") << type;
        EXPECT_TRUE(app().get_window(widget_window_label(type))) << type;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "config" / "widget-window-layout.json"));
    EXPECT_FALSE(is_widget_window_ready("main"));
}

}  // namespace
}  // namespace teroa::windows
