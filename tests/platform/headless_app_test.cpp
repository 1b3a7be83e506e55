/*
 * Drives the headless backend through its public interface, from starting the app to windows,
 * monitors, tray, shortcuts, events and the folder picker. start() runs the window creation, setup
 * and ready steps before it returns, while simulated input waits in the app until pump() delivers
 * it to the handlers. Failures are injected by operation name and target, and last until
 * clear_failures(). Each test builds its own HeadlessApp, so nothing carries over from one to the
 * next.
 */
#include "platform/headless/headless_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace teroa::platform::headless {
namespace {

// A 1280 by 820 window on the default monitor keeps these numbers as its physical size, which the
// first test relies on.
WindowSpec spec(std::string label) {
    WindowSpec s;
    s.label = std::move(label);
    s.url = "/app/";
    s.width = 1280;
    s.height = 820;
    return s;
}

// The handlers write to one list, so its order is the order of the steps. Looking up the window
// inside setup shows that it exists by then, and no pump is needed because everything happens
// within start().
TEST(HeadlessApp, LoopStartCreatesWindowsThenRunsSetupThenReady) {
    HeadlessApp app;
    std::vector<std::string> seen;
    AppHooks hooks;
    hooks.startup_windows = {spec("main")};
    hooks.setup = [&](App& a) {
        seen.push_back(a.get_window("main") ? "setup with main" : "setup without main");
        return ok_status();
    };
    hooks.run_event_handler = [&](App&, RunEvent& e) {
        if (e.kind == RunEvent::Kind::ready) seen.push_back("ready");
    };
    ASSERT_TRUE(app.start(std::move(hooks)).ok());
    EXPECT_EQ(seen, (std::vector<std::string>{"setup with main", "ready"}));
    auto record = app.window_record("main");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->size, (PhysicalSize{1280, 820}));
}

// The error is a fixed prefix followed by the hook's own text, and it is compared in full. The
// ready event must not follow a failed setup.
TEST(HeadlessApp, SetupFailureEndsStartWithFrameworkTextAndNoReady) {
    HeadlessApp app;
    bool ready = false;
    AppHooks hooks;
    hooks.setup = [](App&) -> Status { return fail("tray broke"); };
    // The `||` keeps the flag set once ready was seen, whatever events come after it.
    hooks.run_event_handler = [&](App&, RunEvent& e) { ready = ready || e.kind == RunEvent::Kind::ready; };
    Status started = app.start(std::move(hooks));
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "Failed to setup app: error encountered during setup hook: tray broke");
    EXPECT_FALSE(ready);
}

// The failure is bound to the window's label, "main". The test only looks for the injected text
// within the error, so wording around it may change, but setup must not run without its startup
// window.
TEST(HeadlessApp, FailingStartupWindowStopsBeforeSetup) {
    HeadlessApp app;
    app.fail_operation("create_window", "no display", "main");
    bool setup_ran = false;
    AppHooks hooks;
    hooks.startup_windows = {spec("main")};
    hooks.setup = [&](App&) {
        setup_ran = true;
        return ok_status();
    };
    Status started = app.start(std::move(hooks));
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().find("no display"), std::string::npos);
    EXPECT_FALSE(setup_ran);
}

// A default WindowEvent is a close request, so both windows are asked to close. The app looks at
// `prevented` after the handler returns: "main" sets it and stays, "other" does not and is
// destroyed.
TEST(HeadlessApp, CloseRequestPreventedKeepsWindowOtherwiseDestroyed) {
    HeadlessApp app;
    AppHooks hooks;
    hooks.startup_windows = {spec("main"), spec("other")};
    hooks.run_event_handler = [](App&, RunEvent& e) {
        if (e.kind == RunEvent::Kind::window_event && e.window.kind == WindowEvent::Kind::close_requested &&
            e.window_label == "main")
            e.prevented = true;
    };
    ASSERT_TRUE(app.start(std::move(hooks)).ok());
    // Queuing alone changes nothing; both requests are decided in pump().
    app.queue_window_event("main", WindowEvent{});
    app.queue_window_event("other", WindowEvent{});
    app.pump();
    EXPECT_NE(app.get_window("main"), nullptr);
    EXPECT_EQ(app.get_window("other"), nullptr);
}

// The failure matches on operation and target together, so hide on "a" and show on "b" still work.
// The log of "a" holds one "show" although it was called twice, since the first call failed.
TEST(HeadlessApp, InjectedFailureHitsOneOperationOfOneTarget) {
    HeadlessApp app;
    ASSERT_TRUE(app.create_window(spec("a")).ok());
    ASSERT_TRUE(app.create_window(spec("b")).ok());
    app.fail_operation("show", "show broke", "a");
    EXPECT_EQ(app.get_window("a")->show().error(), "show broke");
    EXPECT_TRUE(app.get_window("a")->hide().ok());
    EXPECT_TRUE(app.get_window("b")->show().ok());
    app.clear_failures();
    EXPECT_TRUE(app.get_window("a")->show().ok());
    // Only successful changes are logged.
    std::vector<std::string> names;
    for (const Operation& op : app.operations_on("a"))
        names.push_back(op.name);
    EXPECT_EQ(names, (std::vector<std::string>{"create_window", "hide", "show"}));
}

// Logical positions are multiplied by the monitor's scale: 100.5 and 20 at scale 2.0 become 201
// and 40. The half pixel shows that scaling comes before the conversion to whole pixels.
TEST(HeadlessApp, LogicalPositionUsesScaleOfMonitor) {
    Monitor monitor;
    monitor.name = "HiDPI";
    monitor.size = {2880, 1800};
    monitor.scale_factor = 2.0;
    HeadlessConfig config;
    config.monitors = {monitor};
    HeadlessApp app(config);
    auto window = app.create_window(spec("w"));
    ASSERT_TRUE(window.ok());
    ASSERT_TRUE((*window)->set_position(LogicalPosition{100.5, 20}).ok());
    EXPECT_EQ(*(*window)->outer_position(), (PhysicalPosition{201, 40}));
    EXPECT_EQ(*(*window)->scale_factor(), 2.0);
}

// The right monitor begins at x = 1920, where the left one ends. The window at 2100 and the cursor
// at 2000 are both on it, and primary_index 1 makes it the primary one too, so "R" is expected for
// both monitor parts.
TEST(HeadlessApp, PointerGeometryHoldsWhatEachSingleQueryAnswersFailuresIncluded) {
    Monitor left;
    left.name = "L";
    left.size = {1920, 1080};
    Monitor right;
    right.name = "R";
    right.position = {1920, 0};
    right.size = {2560, 1440};
    right.scale_factor = 1.5;
    HeadlessConfig config;
    config.monitors = {left, right};
    config.primary_index = 1;
    config.cursor = {2000, 40};
    HeadlessApp app(config);
    auto window = *app.create_window(spec("w"));
    ASSERT_TRUE(window->set_position(PhysicalPosition{2100, 300}).ok());
    ASSERT_TRUE(window->set_size(PhysicalSize{300, 200}).ok());

    // Reads each part without checking it first, so it may be used only while no failure is
    // injected.
    const auto same_as_single_queries = [&](const PointerGeometry& g) {
        EXPECT_EQ(*g.cursor, *app.cursor_position());
        EXPECT_EQ(*g.outer_position, *window->outer_position());
        EXPECT_EQ(*g.outer_size, *window->outer_size());
        EXPECT_EQ(*g.scale_factor, *window->scale_factor());
        EXPECT_EQ(*g.current_monitor, *window->current_monitor());
        EXPECT_EQ(*g.monitors, *app.monitors());
        EXPECT_EQ(*g.primary_monitor, *app.primary_monitor());
    };
    Result<PointerGeometry> geometry = window->pointer_geometry();
    ASSERT_TRUE(geometry.ok());
    same_as_single_queries(*geometry);
    EXPECT_EQ(*geometry->outer_position, (PhysicalPosition{2100, 300}));
    EXPECT_EQ((*geometry->current_monitor)->name, std::optional<std::string>("R"));
    EXPECT_EQ((*geometry->primary_monitor)->name, std::optional<std::string>("R"));

    // A failure made for one query shows in its part only.
    struct Case {
        const char* operation;
        const char* target;
        // Names the one part of the geometry that the injected failure should reach.
        std::function<bool(const PointerGeometry&)> part_failed;
    };
    // Queries about the whole app are injected under the target "app", those about the window
    // under its label "w".
    for (const Case& c : {
             Case{"cursor_position", "app", [](const PointerGeometry& g) { return !g.cursor.ok(); }},
             Case{"outer_position", "w", [](const PointerGeometry& g) { return !g.outer_position.ok(); }},
             Case{"outer_size", "w", [](const PointerGeometry& g) { return !g.outer_size.ok(); }},
             Case{"scale_factor", "w", [](const PointerGeometry& g) { return !g.scale_factor.ok(); }},
             Case{"current_monitor", "w", [](const PointerGeometry& g) { return !g.current_monitor.ok(); }},
             Case{"monitors", "app", [](const PointerGeometry& g) { return !g.monitors.ok(); }},
             Case{"primary_monitor", "app", [](const PointerGeometry& g) { return !g.primary_monitor.ok(); }},
         }) {
        app.fail_operation(c.operation, "unreadable", c.target);
        Result<PointerGeometry> partial = window->pointer_geometry();
        ASSERT_TRUE(partial.ok()) << c.operation;
        EXPECT_TRUE(c.part_failed(*partial)) << c.operation;
        // Each negated ok() counts as 0 or 1, so the sum is the number of failed parts. Together
        // with the check above, a sum of 1 means that the named part failed and the other six did
        // not.
        const int failed = !partial->cursor.ok() + !partial->outer_position.ok() + !partial->outer_size.ok() +
                           !partial->scale_factor.ok() + !partial->current_monitor.ok() +
                           !partial->monitors.ok() + !partial->primary_monitor.ok();
        EXPECT_EQ(failed, 1) << c.operation;
        // Without this the failures would pile up, and the second round would count two.
        app.clear_failures();
    }

    // A failure of the combined query itself leaves no parts at all, unlike a failure of a single
    // one, where the result as a whole is still ok.
    app.fail_operation("pointer_geometry", "no loop", "w");
    EXPECT_EQ(window->pointer_geometry().error(), "no loop");
    app.clear_failures();
    ASSERT_TRUE(window->destroy().ok());
    EXPECT_FALSE(window->pointer_geometry().ok());
}

// The test's handle outlives the window. Calls through it return an error, while the app has
// already forgotten the label and can give it to a new window.
TEST(HeadlessApp, DestroyedWindowRefusesOperations) {
    HeadlessApp app;
    auto window = *app.create_window(spec("w"));
    ASSERT_TRUE(window->destroy().ok());
    EXPECT_EQ(app.get_window("w"), nullptr);
    EXPECT_FALSE(window->show().ok());
    EXPECT_TRUE(app.create_window(spec("w")).ok());  // the label is free again
}

// The list begins with ready, which comes from start(). No handler prevents the exit request, so
// the exit event follows it and the code given to exit() is kept.
TEST(HeadlessApp, ExitRequestRunsBothEventsAndEndsWithCode) {
    HeadlessApp app;
    std::vector<RunEvent::Kind> kinds;
    AppHooks hooks;
    hooks.run_event_handler = [&](App&, RunEvent& e) { kinds.push_back(e.kind); };
    ASSERT_TRUE(app.start(std::move(hooks)).ok());
    app.exit(0);
    app.pump();
    EXPECT_EQ(kinds, (std::vector<RunEvent::Kind>{RunEvent::Kind::ready, RunEvent::Kind::exit_requested,
                                                  RunEvent::Kind::exit}));
    EXPECT_EQ(app.exit_code(), 0);
}

// The first press is dropped at once and not queued: the shortcut is registered before the pump,
// yet no "Ctrl+B down" appears. The remaining input arrives in the order in which it was made,
// across shortcuts and tray.
TEST(HeadlessApp, TrayAndShortcutInputReachHandlersOnPump) {
    HeadlessApp app;
    std::vector<std::string> seen;
    TraySpec tray;
    tray.id = "t";
    tray.on_menu_event = [&](const std::string& id) { seen.push_back("menu " + id); };
    tray.on_icon_event = [&](const TrayIconEvent&) { seen.push_back("icon"); };
    ASSERT_TRUE(app.create_tray(std::move(tray)).ok());
    app.shortcuts().set_handler([&](const std::string& accel, ShortcutState state) {
        seen.push_back(accel + (state == ShortcutState::pressed ? " down" : " up"));
    });
    app.press_shortcut("Ctrl+B", ShortcutState::pressed);  // not registered: nothing
    ASSERT_TRUE(app.shortcuts().register_shortcut("Ctrl+B").ok());
    app.press_shortcut("Ctrl+B", ShortcutState::released);
    app.choose_tray_item("x");
    app.click_tray(TrayIconEvent{});
    // Input must not call a handler directly, only through pump().
    EXPECT_TRUE(seen.empty());
    app.pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"Ctrl+B up", "menu x", "icon"}));
}

// A window target is recorded as its label, and a target of all windows as no value.
TEST(HeadlessApp, EmitIsRecordedWithTarget) {
    HeadlessApp app;
    ASSERT_TRUE(app.emit("e1", json::Value(1), EventTarget::window("main")).ok());
    ASSERT_TRUE(app.emit("e2", json::Value(), EventTarget::all()).ok());
    auto events = app.emitted();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].target, std::optional<std::string>("main"));
    EXPECT_EQ(events[1].target, std::nullopt);
}

// One answer is scripted for two calls. The first call uses it up, and the second finds none and
// reports a cancel as no value. Both callbacks have run by the check below without a pump.
TEST(HeadlessApp, FolderPickerAnswersInOrderThenCancels) {
    HeadlessApp app;
    app.script_folder_pick(std::filesystem::path("/data"));
    std::vector<std::optional<std::filesystem::path>> answers;
    for (int i = 0; i < 2; ++i)
        app.dialogs().pick_folder("Select managed folder", [&](auto path) { answers.push_back(path); });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], std::filesystem::path("/data"));
    EXPECT_EQ(answers[1], std::nullopt);
}

}  // namespace
}  // namespace teroa::platform::headless
