/*
 * Sends the window commands by name through a headless app and checks the reply text, the recorded
 * state of the windows, the shared stores and the files written. Most cases start the fixture's
 * app as it is; the one about the next start first replaces it through restart_with, so that the
 * monitors are known before start places the main window. Replies are compared as JSON text, so
 * key order and escaping count. Widget commands also take the label of the calling window, which
 * decides whose state they change.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/shell_fixture.h"
#include "support/wait_until.h"
#include "windows/monitor_preference.h"
#include "windows/pointer_poller.h"
#include "windows/widget_state.h"
#include "windows/widget_windows.h"

namespace teroa::app {
namespace {

using testing::ShellTest;

// A monitor at the top of the desktop whose work area is its full size, as if no panel took space.
// Without a name it is listed under an id made from its place in the list, such as monitor-2.
platform::Monitor screen(std::optional<std::string> name, std::int32_t x, std::uint32_t w, std::uint32_t h) {
    platform::Monitor m;
    m.name = std::move(name);
    m.position = {x, 0};
    m.size = {w, h};
    m.work_area = {{x, 0}, {w, h}};
    return m;
}

class WindowsCommandsTest : public ShellTest {
protected:
    // A new run of the program over the same folders.
    void restart_with(std::vector<platform::Monitor> monitors) {
        // The old app is gone before the new one is built, so two runs never share the folders.
        // What the new run knows of the old one comes from the files in them.
        app_.reset();
        platform::headless::HeadlessConfig config;
        config.data_dir = root_ / "data";
        config.config_dir = root_ / "config";
        config.monitors = std::move(monitors);
        app_ = std::make_unique<platform::headless::HeadlessApp>(std::move(config));
        // The caller still has to call start; until then only the facilities and the shared state
        // are in place.
        register_facilities(*app_);
        register_shared_state(*app_);
    }
    // Binary mode keeps the line ends as written, for an exact comparison. A file that can't be
    // opened gives an empty string.
    std::string file_text(const char* name) {
        std::ifstream in(config_dir() / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(WindowsCommandsTest, MonitorCommandsAreRoutedWithTheirStates) {
    ASSERT_TRUE(start().ok());
    app().set_monitors({screen("LEFT", 0, 1920, 1080), screen(std::nullopt, 1920, 1280, 1024)}, 0);
    platform::CallOutcome listed = app().call("list_app_monitors");
    ASSERT_TRUE(listed.ok) << listed.body;
    EXPECT_NE(listed.body.find(R"("id":"monitor-2","isPrimary":false,"name":null)"), std::string::npos)
        << listed.body;
    // Before a choice is made the reply holds the word primary and not the id of a monitor.
    EXPECT_NE(listed.body.find(R"("preferredMonitorId":"primary")"), std::string::npos);

    platform::CallOutcome chosen = app().call(
        "set_preferred_app_monitor", json::Object{{"input", json::Object{{"monitorId", "monitor-2"}}}});
    ASSERT_TRUE(chosen.ok) << chosen.body;
    EXPECT_NE(chosen.body.find(R"("preferredMonitorId":"monitor-2")"), std::string::npos);
    // The whole file is compared, so the indent of two spaces and the missing newline at the end
    // are part of the check.
    EXPECT_EQ(file_text("monitor-preference.json"), "{\n  \"preferredMonitorId\": \"monitor-2\"\n}");
    // The choice is also written to the widget layout, so both files have to name the same
    // monitor.
    EXPECT_NE(file_text("widget-window-layout.json").find("\"monitorId\": \"monitor-2\""), std::string::npos);
    // The 1280 x 820 window is centred at once on the chosen 1280 x 1024 monitor: x is 1920 + 0
    // and y is (1024 - 820) / 2 = 102.
    EXPECT_EQ(app().window_record("main")->position, (platform::PhysicalPosition{1920, 102}));
    platform::CallOutcome preferred = app().call("get_preferred_app_monitor");
    EXPECT_NE(preferred.body.find(R"("preferredMonitorId":"monitor-2")"), std::string::npos);

    // The array form of the input, and the command interface's own refusals.
    EXPECT_TRUE(app().call("set_preferred_app_monitor", json::Object{{"input", json::Array{"LEFT"}}}).ok);
    // Three refusals at different depths: no input at all, an input without its field, and a
    // well-formed input with an id that no monitor has. The last comes back without the prefix
    // about invalid args.
    EXPECT_EQ(
        app().call("set_preferred_app_monitor").body,
        "invalid args `input` for command `set_preferred_app_monitor`: command set_preferred_app_monitor "
        "missing required key input");
    EXPECT_EQ(app().call("set_preferred_app_monitor", json::Object{{"input", json::Object{}}}).body,
              "invalid args `input` for command `set_preferred_app_monitor`: missing field `monitorId`");
    EXPECT_EQ(
        app()
            .call("set_preferred_app_monitor", json::Object{{"input", json::Object{{"monitorId", "nope"}}}})
            .body,
        "unknown monitor id: nope");
}

TEST_F(WindowsCommandsTest, ChosenMonitorPlacesTheMainWindowAtTheNextStart) {
    restart_with({screen("LEFT", 0, 1920, 1080), screen("RIGHT", 1920, 2560, 1440)});
    ASSERT_TRUE(start().ok());
    // With no choice stored the window is centred on the first monitor: (1920 - 1280) / 2 = 320
    // and (1080 - 820) / 2 = 130.
    EXPECT_EQ(app().window_record("main")->position, (platform::PhysicalPosition{320, 130}));
    ASSERT_TRUE(
        app()
            .call("set_preferred_app_monitor", json::Object{{"input", json::Object{{"monitorId", "RIGHT"}}}})
            .ok);
    // On RIGHT the centre gives 1920 + (2560 - 1280) / 2 = 2560 and (1440 - 820) / 2 = 310.
    EXPECT_EQ(app().window_record("main")->position, (platform::PhysicalPosition{2560, 310}));

    restart_with({screen("LEFT", 0, 1920, 1080), screen("RIGHT", 1920, 2560, 1440)});
    ASSERT_TRUE(start().ok());
    EXPECT_EQ((*app().states().get<windows::SharedMonitorPreferenceStore>()->lock())->preferred_monitor_id,
              "RIGHT");
    // The same position as before the restart, this time reached by start alone, with no command
    // sent.
    EXPECT_EQ(app().window_record("main")->position, (platform::PhysicalPosition{2560, 310}));
}

TEST_F(WindowsCommandsTest, MainWindowCommandsAreRouted) {
    ASSERT_TRUE(start().ok());
    platform::CallOutcome routed = app().call(
        "open_main_window_route", json::Object{{"input", json::Object{{"route", "app/project-rooms/r\"1"}}}});
    ASSERT_TRUE(routed.ok) << routed.body;
    // The route gains its leading slash and the room id moves into the query. The quote in the id
    // is escaped in the JSON reply but stands as it is in the window's address.
    EXPECT_EQ(routed.body, R"("/app/project-room-work?roomId=r\"1")");
    EXPECT_EQ(app().window_record("main")->url, "/app/project-room-work?roomId=r\"1");
    // The text /apps begins with /app and is still refused, so the check looks at a whole path
    // segment.
    EXPECT_EQ(app().call("open_main_window_route", json::Object{{"input", json::Array{"/apps"}}}).body,
              "main window route must start with /app");

    // Hidden first, so that being visible afterwards is the work of the command.
    ASSERT_TRUE(app().get_window("main")->hide().ok());
    platform::CallOutcome shown = app().call("show_main_window");
    EXPECT_EQ(shown.body, "null");
    EXPECT_TRUE(app().window_record("main")->visible);
    EXPECT_TRUE(app().call("show_main_window", json::Object{{"input", json::Object{{"route", nullptr}}}}).ok);
    EXPECT_TRUE(app().call("show_main_window", json::Object{{"input", json::Array{"settings"}}}).ok);
    // One script in total over the calls so far, so the three calls to show the window did not
    // each run one.
    EXPECT_EQ(app().window_record("main")->scripts.size(), 1u);

    EXPECT_EQ(app().call("set_app_badge_count", json::Object{{"count", 4}}).body, "null");
    EXPECT_TRUE(app().window_record("main")->overlay_icon.has_value());
    // A negative count is accepted and clears the icon, while a missing count is refused.
    EXPECT_EQ(app().call("set_app_badge_count", json::Object{{"count", -1}}).body, "null");
    EXPECT_FALSE(app().window_record("main")->overlay_icon.has_value());
    EXPECT_EQ(app().call("set_app_badge_count").body,
              "invalid args `count` for command `set_app_badge_count`: command set_app_badge_count missing "
              "required key count");
}

TEST_F(WindowsCommandsTest, WidgetWindowCommandsAreRoutedWithTheCallingWindow) {
    ASSERT_TRUE(start().ok());
    auto widgets = app().states().get<windows::SharedWidgetWindowStore>();
    auto monitors = app().states().get<windows::SharedMonitorPreferenceStore>();
    windows::WidgetWindowState memo;
    {
        // The lock ends with this block, before the window is opened and commands that may need
        // the store are called.
        auto held = widgets->lock();
        // The store and the local copy must agree on being visible: a window the store holds
        // hidden would be closed when its page reports ready.
        memo = (*held)->states["memo"] = windows::new_widget_window_state("memo", std::string("memo"));
        (*held)->states["memo"].window_visible = memo.window_visible = true;
    }
    ASSERT_TRUE(windows::open_widget_window_instance(app(), *monitors, memo).ok());
    // Opening only creates the window; app_ready, sent under its label, is what shows it.
    EXPECT_FALSE(app().window_record("teroa-widget-memo")->visible);

    platform::CallOutcome ready = app().call("app_ready", json::Object{}, "teroa-widget-memo");
    ASSERT_TRUE(ready.ok) << ready.body;
    EXPECT_EQ(ready.body, R"("teroa-tauri-ready")");
    EXPECT_TRUE(app().window_record("teroa-widget-memo")->visible);
    // An input given as an array must have all three elements; a shorter one is not filled up with
    // defaults.
    EXPECT_EQ(
        app().call("app_ready", json::Object{{"input", json::Array{true, "r"}}}, "teroa-widget-memo").body,
        "invalid args `input` for command `app_ready`: invalid length 2, expected struct AppReadyInput with "
        "3 "
        "elements");

    // In the array form the height comes first and the width second, so 10, 20 is read as 20 wide
    // and 10 high.
    platform::CallOutcome rects =
        app().call("set_widget_interactive_rects",
                   json::Object{{"input", json::Object{{"rects", json::Array{json::Value(json::Array{10, 20, 0, 0})}}}}},
                   "teroa-widget-memo");
    ASSERT_TRUE(rects.ok) << rects.body;
    EXPECT_EQ(rects.body, "null");
    EXPECT_EQ(app().call("notify_widget_drag_started", json::Object{}, "teroa-widget-memo").body, "null");
    // The main window is no widget: the call succeeds, yet no pointer entry may appear for it.
    EXPECT_EQ(app().call("notify_widget_pointer_seen", json::Object{}, "main").body, "null");
    {
        // The entry is a reference into the locked map, so it is used only while the lock is held.
        auto held = windows::widget_pointer_states().lock();
        const windows::WidgetPointerState& entry = (*held)->entries.at("teroa-widget-memo");
        ASSERT_EQ(entry.rects.size(), 1u);
        EXPECT_EQ(entry.rects[0].height, 10);
        EXPECT_EQ(entry.rects[0].width, 20);
        EXPECT_TRUE(entry.drag_started_at.has_value());
        EXPECT_FALSE((*held)->entries.contains("main"));
    }

    platform::CallOutcome seeded = app().call("seed_widget_bar_items");
    ASSERT_TRUE(seeded.ok) << seeded.body;
    platform::CallOutcome items = app().call("get_widget_bar_items");
    EXPECT_EQ(items.body, seeded.body);
    EXPECT_EQ(items.body.find(R"("activeBubble":"memo")"), std::string::npos);  // open, so not an item
    platform::CallOutcome room =
        app().call("set_widget_room_context", json::Object{{"input", json::Array{" r-1 "}}});
    ASSERT_TRUE(room.ok) << room.body;
    // The room id was sent with spaces around it and is stored trimmed.
    EXPECT_NE(room.body.find(R"("selectedRoomId":"r-1")"), std::string::npos);

    // The poller goes with its window.
    ASSERT_TRUE(app().get_window("teroa-widget-memo")->destroy().ok());
    // The poller may end a little after the window is destroyed, so the count is waited for.
    EXPECT_TRUE(teroa::testing::wait_until([] { return windows::running_widget_pointer_pollers() == 0; }));
}

}  // namespace
}  // namespace teroa::app
