/*
 * Checks how the preferred monitor is picked, loaded from its JSON file and used to place the main
 * window, and how that window is revealed. The code runs against the headless app, which reports
 * the monitors it is given, records window operations and fails an operation on request. Steps
 * within a test build on each other: monitors, files and injected failures carry over, so their
 * order matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/headless/headless_app.h"
#include "windows/main_window.h"
#include "windows/monitors.h"

namespace teroa::windows {
namespace {

platform::Monitor monitor(std::optional<std::string> name, std::int32_t x, std::uint32_t w, std::uint32_t h) {
    platform::Monitor m;
    m.name = std::move(name);
    m.position = {x, 0};
    m.size = {w, h};
    return m;
}

TEST(Monitors, IdIsTheNameOrItsListPosition) {
    EXPECT_EQ(monitor_id_for(monitor("DP-1", 0, 1, 1), 0), "DP-1");
    EXPECT_EQ(monitor_id_for(monitor(" DP-1 ", 0, 1, 1), 4), " DP-1 ");  // untrimmed
    // A name made only of blanks counts as missing, and the id is then the zero-based index plus
    // one: index 1 gives monitor-2.
    EXPECT_EQ(monitor_id_for(monitor("  ", 0, 1, 1), 1), "monitor-2");
    EXPECT_EQ(monitor_id_for(monitor(std::nullopt, 0, 1, 1), 0), "monitor-1");
}

TEST(Monitors, PreferredMonitorFallsBackToThePrimaryThenTheFirst) {
    platform::headless::HeadlessApp app;
    const auto a = monitor("A", 0, 1920, 1080);
    const auto b = monitor(std::nullopt, 1920, 1280, 1024);
    // The second argument is an index into the list, so b is the primary although a comes first.
    // This tells a fallback to the primary from one to the first.
    app.set_monitors({a, b}, 1);
    struct Case {
        const char* id;
        std::int32_t x;
    };
    for (const Case& c : {Case{"primary", 1920}, Case{"A", 0}, Case{"monitor-2", 1920}, Case{"Primary", 1920},
                          Case{"gone", 1920}, Case{"", 1920}}) {
        auto picked = pick_preferred_monitor(app, c.id);
        ASSERT_TRUE(picked.ok() && picked->has_value()) << c.id;
        EXPECT_EQ((*picked)->position.x, c.x) << c.id;
    }
    auto primary = pick_primary_monitor(app);
    EXPECT_EQ((*primary)->id, "monitor-2");
    app.set_monitors({a, b}, std::nullopt);  // no primary reported: the first listed
    EXPECT_EQ((*resolve_monitor_by_id(app, "primary"))->id, "A");
    // An empty list is a success that holds no monitor, whereas a list that cannot be read is an
    // error, passed on unchanged.
    app.set_monitors({}, std::nullopt);
    EXPECT_FALSE(pick_preferred_monitor(app, "primary")->has_value());
    app.fail_operation("monitors", "no monitor list");
    EXPECT_EQ(pick_preferred_monitor(app, "A").error(), "no monitor list");
}

class PreferenceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side apart. The directory is
        // cleared but not created here, so each test starts without a preference file.
        dir_ = std::filesystem::temp_directory_path() / ("teroa-monitor-pref-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        platform::headless::HeadlessConfig config;
        config.config_dir = dir_;
        app_ = std::make_unique<platform::headless::HeadlessApp>(config);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void write(const std::string& text) {
        std::filesystem::create_directories(dir_);
        // The temporary stream closes at the end of this statement, so the text is written before
        // the next load reads it.
        std::ofstream(dir_ / "monitor-preference.json", std::ios::binary) << text;
    }
    std::filesystem::path dir_;
    std::unique_ptr<platform::headless::HeadlessApp> app_;
};

TEST_F(PreferenceFileTest, LoadMonitorPreferenceCases) {
    EXPECT_EQ(*load_monitor_preference(*app_), "primary");  // no file
    write("\xEF\xBB\xBF{\"preferredMonitorId\":\"HDMI-1\",\"other\":1}");
    EXPECT_EQ(*load_monitor_preference(*app_), "HDMI-1");
    write("{\"preferredMonitorId\":\"\"}");
    EXPECT_EQ(*load_monitor_preference(*app_), "primary");
    write("{\"preferredMonitorId\":\" x \"}");
    EXPECT_EQ(*load_monitor_preference(*app_), " x ");
    write("{}");
    // An empty id means the default, but a missing field is an error; column 2 is the closing
    // brace of {}.
    EXPECT_EQ(load_monitor_preference(*app_).error(),
              "missing field `preferredMonitorId` at line 1 column 2");
    write("{");
    EXPECT_FALSE(load_monitor_preference(*app_).ok());
    // The file has to go first, since create_directories cannot put a directory where a regular
    // file stands. Reading the directory must then be reported, not taken for a missing file.
    std::filesystem::remove(dir_ / "monitor-preference.json");
    std::filesystem::create_directories(dir_ / "monitor-preference.json");  // exists, cannot be read
    auto unreadable = load_monitor_preference(*app_);
    ASSERT_FALSE(unreadable.ok());
    EXPECT_NE(unreadable.error().find("(os error "), std::string::npos);
    app_->fail_operation("config_dir", "no home");
    EXPECT_EQ(load_monitor_preference(*app_).error(), "app_config_dir resolve failed: no home");
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::WindowSpec spec;
        spec.label = "main";
        spec.width = 1280;
        spec.height = 820;
        spec.visible = false;
        ASSERT_TRUE(app_.create_window(spec).ok());
        app_.clear_operations();
    }
    std::vector<std::string> ops() {
        std::vector<std::string> names;
        for (const auto& op : app_.operations_on("main"))
            names.push_back(op.name);
        return names;
    }
    platform::headless::HeadlessApp app_;
    std::shared_ptr<SharedMonitorPreferenceStore> monitors_ = make_shared_monitor_preference_store();
};

TEST_F(MainWindowTest, RevealShowsAndFocusesAndNavigatesOnlyForSettings) {
    ASSERT_TRUE(reveal_main_window(app_).ok());
    EXPECT_EQ(ops(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    app_.clear_operations();
    ASSERT_TRUE(reveal_main_window(app_, std::string("settings")).ok());
    // The script runs before the calls that show the window. The unknown section below also
    // succeeds but adds no script.
    EXPECT_EQ(ops().front(), "eval");
    EXPECT_EQ(app_.window_record("main")->scripts.size(), 1u);
    ASSERT_TRUE(reveal_main_window(app_, std::string("other")).ok());
    EXPECT_EQ(app_.window_record("main")->scripts.size(), 1u);

    app_.fail_operation("unminimize", "ignored");
    EXPECT_TRUE(reveal_main_window(app_).ok());
    app_.fail_operation("set_focus", "no focus");
    EXPECT_EQ(reveal_main_window(app_).error(), "no focus");
    // Without a main window only the reveal is an error; hiding and placing have nothing to act on
    // and succeed.
    ASSERT_TRUE(app_.get_window("main")->destroy().ok());
    EXPECT_EQ(reveal_main_window(app_).error(), "main window not found");
    EXPECT_TRUE(hide_main_window_to_tray(app_).ok());
    EXPECT_TRUE(place_main_window_on_preferred_monitor(app_, *monitors_).ok());
}

TEST_F(MainWindowTest, PlacementCentresOnTheMonitorAndKeepsLargeWindowsAtItsCorner) {
    struct Case {
        platform::PhysicalSize monitor;
        platform::PhysicalPosition expected;
    };
    // The offset is half the free space: (1920 - 1280) / 2 = 320 and (1080 - 820) / 2 = 130. One
    // spare pixel halves to 0. The 1000 x 700 monitor would give -140 and -60, which are raised to
    // 0.
    for (const Case& c :
         {Case{{1920, 1080}, {320, 130}}, Case{{1281, 821}, {0, 0}}, Case{{1000, 700}, {0, 0}}}) {
        auto m = monitor("M", 0, c.monitor.width, c.monitor.height);
        app_.set_monitors({m}, 0);
        ASSERT_TRUE(place_main_window_on_preferred_monitor(app_, *monitors_).ok());
        EXPECT_EQ(app_.window_record("main")->position, c.expected) << c.monitor.width;
    }
    // Without a readable size the window counts as 1280 x 820.
    app_.set_monitors({monitor("M", 100, 1920, 1080)}, 0);
    app_.fail_operation("outer_size", "unknown");
    ASSERT_TRUE(place_main_window_on_preferred_monitor(app_, *monitors_).ok());
    // The monitor's own origin is added: 100 + 320 = 420.
    EXPECT_EQ(app_.window_record("main")->position, (platform::PhysicalPosition{420, 130}));
    EXPECT_TRUE(app_.window_record("main")->focused);

    app_.fail_operation("set_position", "cannot move");
    EXPECT_EQ(place_main_window_on_preferred_monitor(app_, *monitors_).error(), "cannot move");
    monitors_->poison_for_test();
    EXPECT_EQ(place_main_window_on_preferred_monitor(app_, *monitors_).error(),
              "app monitor state lock failed");
}

}  // namespace
}  // namespace teroa::windows
