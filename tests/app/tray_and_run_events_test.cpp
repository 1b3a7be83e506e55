/*
 * Drives the tray, window close, exit, shortcut and start-up handling on a headless app. A test
 * queues a platform event, calls pump to have it handled, then reads the window record, the
 * operation log or stderr. Handler failures show up as single stderr lines, so several tests
 * compare the captured text exactly. The final two tests look at start-up instead, so their
 * environment variables or files have to be in place before start is called.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/run_events.h"
#include "app/tray.h"
#include "shell_fixture.h"

namespace teroa::app {
namespace {

using testing::ShellTest;
using Tray = platform::TrayIconEvent;

class TrayTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start().ok());
        // Main is visible after a normal start, so it is hidden first; a visible main then proves
        // that the event under test revealed it.
        ASSERT_TRUE(app().get_window("main")->hide().ok());
        // The hide above is logged as well, and clearing it lets an empty log mean that no window
        // was touched.
        app().clear_operations();
    }
    // The record is dereferenced unchecked, so main must still exist when this is called.
    bool main_visible() { return app().window_record("main")->visible; }
};

TEST_F(TrayTest, IconCarriesItsIdTooltipAndMenu) {
    auto spec = app().tray_spec();
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->id, "teroa-main-tray");
    EXPECT_EQ(spec->tooltip, "Teroa");
    // A left click is kept for revealing the main window, so it must not open the menu.
    EXPECT_FALSE(spec->menu_on_left_click);
    EXPECT_FALSE(spec->icon.has_value());  // the context has no default window icon
    ASSERT_EQ(spec->menu.size(), 2u);
    EXPECT_EQ(spec->menu[0].id, "teroa-main-show");
    EXPECT_EQ(spec->menu[0].text, "열기");
    EXPECT_EQ(spec->menu[1].id, "teroa-main-quit");
    EXPECT_EQ(spec->menu[1].text, "종료");
    EXPECT_TRUE(spec->menu[0].enabled && spec->menu[1].enabled);
    EXPECT_FALSE(spec->menu[0].accelerator || spec->menu[1].accelerator);
}

TEST_F(TrayTest, OnlyTheReleaseOfTheLeftButtonRevealsTheMainWindow) {
    // Each entry differs from the accepted event, a left click with the button up, in one part
    // only: the state, the button or the kind. The last four carry left and up, so a handler that
    // skipped the kind would fail here.
    const Tray ignored[] = {
        {Tray::Kind::click, Tray::Button::left, Tray::ButtonState::down},
        {Tray::Kind::click, Tray::Button::right, Tray::ButtonState::up},
        {Tray::Kind::click, Tray::Button::middle, Tray::ButtonState::up},
        {Tray::Kind::double_click, Tray::Button::left, Tray::ButtonState::up},
        {Tray::Kind::enter, Tray::Button::left, Tray::ButtonState::up},
        {Tray::Kind::move, Tray::Button::left, Tray::ButtonState::up},
        {Tray::Kind::leave, Tray::Button::left, Tray::ButtonState::up},
    };
    for (const Tray& event : ignored)
        app().click_tray(event);
    app().pump();
    EXPECT_FALSE(main_visible());
    // The empty log says more than the hidden window does: it also rules out a show that was
    // followed by a hide.
    EXPECT_TRUE(app().operations().empty());

    // Main is now both hidden and minimized, so the reveal has to undo both and take the focus as
    // well.
    ASSERT_TRUE(app().get_window("main")->minimize().ok());
    app().click_tray({Tray::Kind::click, Tray::Button::left, Tray::ButtonState::up});
    app().pump();
    auto main = app().window_record("main");
    EXPECT_TRUE(main->visible);
    EXPECT_TRUE(main->focused);
    EXPECT_FALSE(main->minimized);
}

TEST_F(TrayTest, MenuShowRevealsQuitExitsAndOtherIdsDoNothing) {
    // These near misses (a trailing space, a capital letter, a newline, an empty id) show that ids
    // are compared exactly.
    for (const char* id : {"teroa-main-show ", "Teroa-main-show", "teroa-main-quit\n", ""})
        app().choose_tray_item(id);
    app().pump();
    EXPECT_FALSE(main_visible());
    // There is no exit code until an exit has been asked for, which is different from the code 0
    // checked below.
    EXPECT_FALSE(app().exit_code());

    app().choose_tray_item("teroa-main-show");
    app().pump();
    EXPECT_TRUE(main_visible());

    app().choose_tray_item("teroa-main-quit");
    app().pump();
    EXPECT_EQ(app().exit_code(), 0);
    // The exit events still wrote the layout.
    EXPECT_TRUE(std::filesystem::exists(config_dir() / "widget-window-layout.json"));
}

TEST_F(TrayTest, WithoutAMainWindowTheClickCostsOneLine) {
    // Main is destroyed and not closed, because a close request on it is prevented and would leave
    // the window in place.
    ASSERT_TRUE(app().get_window("main")->destroy().ok());
    ::testing::internal::CaptureStderr();
    app().click_tray({Tray::Kind::click, Tray::Button::left, Tray::ButtonState::up});
    app().choose_tray_item("teroa-main-show");
    app().pump();
    // Click and menu fail for the same reason, but each line names its own source, and neither
    // failure stops the other event.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "failed to show main window from tray click: main window not found\n"
              "failed to show main window from tray menu: main window not found\n");
}

TEST_F(TrayTest, CloseRequestOnMainIsPreventedAndHidesIt) {
    ASSERT_TRUE(app().get_window("main")->show().ok());
    // A default-built WindowEvent serves as the close request throughout these tests.
    app().queue_window_event("main", platform::WindowEvent{});
    app().pump();
    // That the window still exists proves the close was prevented; the hidden state alone would
    // not tell the two apart.
    ASSERT_NE(app().get_window("main"), nullptr);
    EXPECT_FALSE(main_visible());

    // When hiding fails the close stays prevented.
    ASSERT_TRUE(app().get_window("main")->show().ok());
    // Makes hide fail on main with this text, which then appears at the end of the stderr line.
    app().fail_operation("hide", "hide broke", "main");
    ::testing::internal::CaptureStderr();
    app().queue_window_event("main", platform::WindowEvent{});
    app().pump();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "failed to hide main window to tray: hide broke\n");
    ASSERT_NE(app().get_window("main"), nullptr);
    EXPECT_TRUE(main_visible());
}

TEST_F(TrayTest, WhileNoTrayIconIsShownACloseRequestIconifiesMainInstead) {
    ASSERT_TRUE(app().get_window("main")->show().ok());
    // With no icon on show, a window hidden to the tray would leave the user nothing to click to
    // get it back.
    app().set_tray_shown(false);
    app().queue_window_event("main", platform::WindowEvent{});
    app().pump();
    ASSERT_NE(app().get_window("main"), nullptr);
    auto main = app().window_record("main");
    // Still in the task bar: shown, only iconified.
    EXPECT_TRUE(main->visible);
    EXPECT_TRUE(main->minimized);
    // The show is the test's own call; the close request adds only the minimize, with no hide
    // before or after it.
    EXPECT_EQ(app().operations_on("main"),
              (std::vector<platform::headless::Operation>{{"main", "show", ""}, {"main", "minimize", ""}}));

    // An icon that shows up later brings hiding to the tray back.
    app().set_tray_shown(true);
    // Clears the iconified state left by the first close, so that the minimized check below can
    // tell hiding from iconifying.
    ASSERT_TRUE(app().get_window("main")->unminimize().ok());
    app().queue_window_event("main", platform::WindowEvent{});
    app().pump();
    main = app().window_record("main");
    EXPECT_FALSE(main->visible);
    EXPECT_FALSE(main->minimized);

    // When iconifying fails the close stays prevented and the window stays.
    app().set_tray_shown(false);
    ASSERT_TRUE(app().get_window("main")->show().ok());
    app().fail_operation("minimize", "minimize broke", "main");
    ::testing::internal::CaptureStderr();
    app().queue_window_event("main", platform::WindowEvent{});
    app().pump();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "failed to minimize main window: minimize broke\n");
    ASSERT_NE(app().get_window("main"), nullptr);
    EXPECT_TRUE(main_visible());
}

TEST_F(TrayTest, WithoutATrayIconAtAllACloseRequestIconifiesMain) {
    ASSERT_TRUE(app().get_window("main")->show().ok());
    // Empties the slot that holds the icon, so the close handler finds no icon at all, where the
    // test above had one that was not shown.
    auto tray = app().states().get<AppTrayState>();
    ASSERT_TRUE(tray);
    (**tray->lock()).reset();
    app().queue_window_event("main", platform::WindowEvent{});
    app().pump();
    auto main = app().window_record("main");
    EXPECT_TRUE(main->visible);
    EXPECT_TRUE(main->minimized);
    // A tray state that cannot be read counts as no icon.
    ASSERT_TRUE(app().get_window("main")->unminimize().ok());
    // Comes last because the poisoned lock replaces the empty slot as the thing being tested.
    tray->poison_for_test();
    app().queue_window_event("main", platform::WindowEvent{});
    app().pump();
    EXPECT_TRUE(app().window_record("main")->minimized);
    EXPECT_TRUE(main_visible());
}

TEST_F(TrayTest, CloseRequestOfAnotherWindowIsLetThrough) {
    platform::WindowSpec spec;
    spec.label = "teroa-widget-chat";
    ASSERT_TRUE(app().create_window(spec).ok());
    // This close goes through the same request handling as main's, and the missing window
    // afterwards shows that only main is held back.
    ASSERT_TRUE(app().get_window("teroa-widget-chat")->close().ok());
    app().pump();
    EXPECT_EQ(app().get_window("teroa-widget-chat"), nullptr);
}

TEST_F(TrayTest, ExitEventsSaveTheLayoutEachTimeAndCloseWidgetSurfaces) {
    platform::WindowSpec spec;
    spec.label = "onboarding-overlay";
    ASSERT_TRUE(app().create_window(spec).ok());
    // A plain file takes the place of the config directory, so saving anything below that path
    // fails.
    std::filesystem::remove_all(config_dir());
    std::ofstream(config_dir()) << "x";  // the layout cannot be written
    ::testing::internal::CaptureStderr();
    app().exit(0);
    app().pump();
    std::string err = ::testing::internal::GetCapturedStderr();
    // ExitRequested and Exit each try once; the exit is never prevented.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    // Searching back from position 0 is a starts-with test; the reason after the colon is left
    // open.
    EXPECT_EQ(err.rfind("failed to persist widget window layout on exit: ", 0), 0u) << err;
    // A layout that could not be saved changes neither the exit code nor the closing of the
    // overlay.
    EXPECT_EQ(app().exit_code(), 0);
    EXPECT_EQ(app().get_window("onboarding-overlay"), nullptr);
}

TEST_F(TrayTest, ShortcutPressAsksTheFlagAndAReleaseDoesNothing) {
    ASSERT_TRUE(app().shortcuts().register_shortcut("CommandOrControl+Shift+B").ok());
    ::testing::internal::CaptureStderr();
    // The release goes first and must stay silent: had it been handled like the press, the line
    // below would appear twice.
    app().press_shortcut("CommandOrControl+Shift+B", platform::ShortcutState::released);
    app().press_shortcut("CommandOrControl+Shift+B", platform::ShortcutState::pressed);
    app().pump();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "failed to toggle widget from global shortcut: authenticated Tauri surfaces are not enabled\n");
}

class SmokeRunTest : public ShellTest {
protected:
    // Environment variables belong to the process, so they are removed here or they would reach
    // the tests that run later.
    void TearDown() override {
        unsetenv("NEXT_PUBLIC_TEROA_TAURI_RUNTIME_SMOKE");
        unsetenv("NEXT_PUBLIC_TEROA_TAURI_RUNTIME_SMOKE_PHASE");
        ShellTest::TearDown();
    }
};

TEST_F(SmokeRunTest, OnlyTheExactPairHidesTheMainWindowAtReady) {
    struct Case {
        const char* smoke;
        const char* phase;
        bool hidden;
    };
    // A null leaves the variable unset. Case and stray spaces count, so "TRUE" and " true" do not
    // match.
    const Case cases[] = {
        {"true", "local-auto-sync", true},
        {"TRUE", "local-auto-sync", false},
        {" true", "local-auto-sync", false},
        {"true", "local-auto-sync ", false},
        {"true", nullptr, false},
        {nullptr, "local-auto-sync", false},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh app and a clean environment. The framework's own SetUp and
        // TearDown surround the loop, so this reversed pair keeps the calls balanced.
        TearDown();
        SetUp();
        if (c.smoke) setenv("NEXT_PUBLIC_TEROA_TAURI_RUNTIME_SMOKE", c.smoke, 1);
        if (c.phase) setenv("NEXT_PUBLIC_TEROA_TAURI_RUNTIME_SMOKE_PHASE", c.phase, 1);
        // The check is tested directly first, then through its effect on main at start-up.
        EXPECT_EQ(is_local_auto_sync_smoke_run(), c.hidden);
        ASSERT_TRUE(start().ok());
        EXPECT_EQ(app().window_record("main")->visible, !c.hidden)
            << (c.smoke ? c.smoke : "-") << "/" << (c.phase ? c.phase : "-");
    }
}

TEST_F(ShellTest, ReadyPlacesMainOnThePreferredMonitor) {
    platform::Monitor left;
    left.name = "LEFT";
    left.size = {1920, 1080};
    // No position is set for the left monitor; it is 1920 wide, so the right one begins at x =
    // 1920.
    platform::Monitor right;
    right.name = "RIGHT";
    right.position = {1920, 0};
    right.size = {1000, 700};  // smaller than the window: aligned to its corner
    app().set_monitors({left, right}, 0);
    std::filesystem::create_directories(config_dir());
    // Written before start, because the preference is applied while the app becomes ready. The
    // temporary stream closes at the end of the statement, so the text is on disk by then.
    std::ofstream(config_dir() / "monitor-preference.json") << R"({"preferredMonitorId":"RIGHT"})";
    ASSERT_TRUE(start().ok());
    // Centring a window larger than 1000 by 700 would put its corner left of or above the monitor;
    // the expected place is the monitor's own corner.
    EXPECT_EQ(app().window_record("main")->position, (platform::PhysicalPosition{1920, 0}));
}

}  // namespace
}  // namespace teroa::app
