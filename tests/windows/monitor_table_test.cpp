/*
 * Tests the monitor table from bottom to top: the ids given to screens, selection by id or point,
 * conversion to logical frames, and the saved preferred monitor. Choosing a monitor checks its id
 * against the attached ones, writes the preference file and the shared store, moves the widget
 * states to it and centres the main window. The headless app supplies the screens and the
 * failures. The file and the store must agree at the end, even when choices overlap.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "core/record.h"
#include "platform/headless/headless_app.h"
#include "windows/main_window.h"
#include "windows/monitor_commands.h"
#include "windows/monitors.h"
#include "windows/widget_layout.h"

namespace teroa::windows {
namespace {

// The work area is 40 pixels shorter than the screen, so a result computed from the wrong
// rectangle shows up. A height of 40 or less is kept whole, because the unsigned subtraction would
// otherwise give 0 or wrap round.
platform::Monitor screen(std::optional<std::string> name, std::int32_t x, std::int32_t y, std::uint32_t w,
                         std::uint32_t h, double scale = 1.0) {
    platform::Monitor m;
    m.name = std::move(name);
    m.position = {x, y};
    m.size = {w, h};
    m.scale_factor = scale;
    m.work_area = {{x, y}, {w, h > 40 ? h - 40 : h}};
    return m;
}

// The brackets make spaces inside an id visible and the star marks the primary, as in "[ DP-2
// *][monitor-2]".
std::string ids_of(const AppMonitorList& list) {
    std::string out;
    for (const MonitorInfo& info : list.monitors)
        out += "[" + info.id + (info.is_primary ? "*" : "") + "]";
    return out;
}

// A missing or blank name is replaced by "monitor-" and the place in the list counted from 1.
// Named monitors use up a place too: an unnamed one behind " DP-2 " is monitor-2.
TEST(MonitorTable, IdsAndPrimaryFlagsOfTheListedMonitors) {
    const auto unnamed = screen(std::nullopt, 0, 0, 1920, 1080);
    const auto blank = screen("  ", 1920, 0, 1280, 1024);
    const auto padded = screen(" DP-2 ", 3200, 0, 800, 600);
    const auto off_list = screen("GONE", 9000, 0, 100, 100);
    struct Case {
        const char* what;
        std::vector<platform::Monitor> listed;
        std::optional<std::size_t> primary;  // index into listed; 99: a primary missing from the list
        std::string ids;
        std::string primary_id;  // of pick_primary_monitor; empty: none
    };
    const std::vector<Case> cases = {
        {"blank names numbered by position",
         {unnamed, blank, padded},
         1,
         "[monitor-1][monitor-2*][ DP-2 ]",
         "monitor-2"},
        {"padded name kept", {padded, unnamed}, 0, "[ DP-2 *][monitor-2]", " DP-2 "},
        {"no primary reported", {blank, padded}, std::nullopt, "[monitor-1][ DP-2 ]", "monitor-1"},
        {"primary not in the list", {unnamed, padded}, 99, "[monitor-1][ DP-2 ]", "primary"},
        {"no monitor at all", {}, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        platform::headless::HeadlessApp app;
        std::vector<platform::Monitor> all = c.listed;
        std::optional<std::size_t> primary = c.primary;
        if (primary == 99u) {
            // The headless backend reports its primary from the list; one past the end is the
            // primary it reports while listing only the others.
            all.push_back(off_list);
            primary = all.size() - 1;
        }
        app.set_monitors(all, primary);
        // Calls the functions that take the monitors directly, since only there can the primary be
        // absent from the listing. No listed monitor gets the star, and the picked one has the id
        // "primary".
        if (c.primary == 99u) {
            MonitorList monitors{c.listed, off_list};
            EXPECT_EQ(pick_primary_monitor(monitors)->id, "primary") << c.what;
            EXPECT_EQ(pick_primary_monitor(monitors)->monitor, off_list) << c.what;
            AppMonitorList list;
            for (std::size_t i = 0; i < c.listed.size(); ++i)
                list.monitors.push_back(monitor_info_for(c.listed[i], i, off_list));
            EXPECT_EQ(ids_of(list), c.ids) << c.what;
            continue;
        }
        // The preferred id is passed through unchecked, even when no monitor has it.
        Result<AppMonitorList> list = collect_monitor_infos(app, "kept as given");
        ASSERT_TRUE(list.ok()) << c.what;
        EXPECT_EQ(ids_of(*list), c.ids) << c.what;
        EXPECT_EQ(list->preferred_monitor_id, "kept as given");
        auto picked = pick_primary_monitor(app);
        ASSERT_TRUE(picked.ok());
        // With no primary reported, the first listed monitor is picked. An empty list is still a
        // success, only without a value.
        EXPECT_EQ(picked->has_value() ? (*picked)->id : "", c.primary_id) << c.what;
    }
}

TEST(MonitorTable, MonitorInfoJsonIsPhysicalAndKeepsBlankNames) {
    platform::headless::HeadlessApp app;
    app.set_monitors(
        {screen("  ", -1280, 100, 1280, 1024, 1.25), screen(std::nullopt, 0, 0, 1920, 1080, 2.0)}, 1);
    // Sizes and positions are not divided by the scale: 1280 at 1.25 stays 1280. A blank name is
    // written as it is and a missing one as null, although both get a numbered id. The keys come
    // out in alphabetical order.
    EXPECT_EQ(
        record::encode(*collect_monitor_infos(app, "primary")),
        R"({"monitors":[{"id":"monitor-1","isPrimary":false,"name":"  ","position":{"x":-1280,"y":100},)"
        R"("scaleFactor":1.25,"size":{"height":1024,"width":1280}},{"id":"monitor-2","isPrimary":true,)"
        R"("name":null,"position":{"x":0,"y":0},"scaleFactor":2.0,"size":{"height":1080,"width":1920}}],)"
        R"("preferredMonitorId":"primary"})");
    app.fail_operation("primary_monitor", "no primary query");
    EXPECT_EQ(collect_monitor_infos(app, "primary").error(), "no primary query");
}

TEST(MonitorTable, SelectionById) {
    platform::headless::HeadlessApp app;
    const auto left = screen(" L ", 0, 0, 1920, 1080);
    const auto right = screen(std::nullopt, 1920, 0, 1280, 1024);
    app.set_monitors({left, right}, 1);
    struct Case {
        const char* id;
        std::string found_id;
    };
    // Ids must match exactly, case and spaces included, and an unmatched id falls back to the
    // primary. "monitor-1" matches nothing because the first monitor is known by its own name, " L
    // ".
    for (const Case& c : {Case{"primary", "monitor-2"}, Case{" L ", " L "}, Case{"L", "monitor-2"},
                          Case{"Primary", "monitor-2"}, Case{"monitor-2", "monitor-2"},
                          Case{"monitor-1", "monitor-2"}, Case{"", "monitor-2"}}) {
        auto found = resolve_monitor_by_id(app, c.id);
        ASSERT_TRUE(found.ok() && found->has_value()) << c.id;
        EXPECT_EQ((*found)->id, c.found_id) << c.id;
    }
    app.set_monitors({left, right}, std::nullopt);
    // Without a reported primary, the id "primary" means the first listed monitor.
    EXPECT_EQ((*resolve_monitor_by_id(app, "primary"))->id, " L ");
    EXPECT_EQ((*pick_preferred_monitor(app, "monitor-2"))->position.x, 1920);
}

TEST(MonitorTable, SelectionByPoint) {
    platform::headless::HeadlessApp app;
    const auto a = screen("A", 0, 0, 1920, 1080);
    const auto b = screen("B", 1920, 0, 1920, 1080);
    const auto c = screen("C", 0, 2000, 100, 100);
    struct Case {
        const char* what;
        std::optional<std::size_t> primary;
        double x;
        double y;
        const char* expected;
    };
    // Edges count as inside, so x = 1920 lies on both A and B; the primary wins if it is one of
    // them, otherwise the first listed. Outside all screens the nearest one wins. The point (-50,
    // 1540) is 50 across and 460 down or up from both A and C, so a primary B, which is farther
    // away, has no say in that tie.
    for (const Case& k :
         {Case{"inside the second", 0, 2500, 10, "B"},
          Case{"on the shared edge", std::nullopt, 1920, 500, "A"},
          Case{"on the shared edge, second primary", 1, 1920, 500, "B"},
          Case{"on the far right edge", 0, 3840, 1080, "B"}, Case{"outside, nearest", 0, 5000, -300, "B"},
          Case{"outside, tie between A and C", std::nullopt, -50, 1540, "A"},
          Case{"outside, tie, C primary", 2, -50, 1540, "C"},
          Case{"outside, tie, B primary elsewhere", 1, -50, 1540, "A"},
          Case{"far away", 1, 1e300, -1e300, "A"}}) {
        app.set_monitors({a, b, c}, k.primary);
        auto found = monitor_at_point(app, k.x, k.y);
        ASSERT_TRUE(found.ok() && found->has_value()) << k.what;
        EXPECT_EQ((*found)->id, k.expected) << k.what;
    }
    app.set_monitors({}, std::nullopt);
    // Having no monitors is a success without a value, unlike a failed listing, which is an error.
    EXPECT_FALSE(monitor_at_point(app, 0, 0)->has_value());
    app.fail_operation("monitors", "listing failed");
    EXPECT_EQ(monitor_at_point(app, 0, 0).error(), "listing failed");
}

TEST(MonitorTable, LogicalFrames) {
    struct Case {
        double scale;
        LogicalFrame expected;
    };
    // Position and size are both divided by the scale, so 3840 at 2.0 becomes 1920. Scales below
    // 0.5 and NaN count as 0.5, which is why 0.25 gives the same 7680 as 0.5.
    for (const Case& c : {Case{1.0, {3840, 0, 1920, 1080}}, Case{2.0, {1920, 0, 960, 540}},
                          Case{0.25, {7680, 0, 3840, 2160}}, Case{0.5, {7680, 0, 3840, 2160}},
                          Case{std::nan(""), {7680, 0, 3840, 2160}}, Case{1.5, {2560, 0, 1280, 720}}}) {
        EXPECT_EQ(monitor_logical_frame(screen("X", 3840, 0, 1920, 1080, c.scale)), c.expected) << c.scale;
    }
    // Without a monitor a fixed 1440 x 900 frame at the origin is used.
    EXPECT_EQ(monitor_logical_frame(std::nullopt), (LogicalFrame{0, 0, 1440, 900}));
    EXPECT_EQ(effective_scale(-3), 0.5);
}

class MonitorPreference : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory. Anything left under that name is removed first.
        dir_ = std::filesystem::temp_directory_path() / ("teroa-monitor-table-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        platform::headless::HeadlessConfig config;
        config.config_dir = dir_;
        // Neither screen has a name, so their ids are monitor-1 and monitor-2. Their different
        // sizes and origins tell them apart in the centring checks.
        config.monitors = {screen(std::nullopt, 0, 0, 1920, 1080), screen(std::nullopt, 1920, 0, 2560, 1440)};
        app_ = std::make_unique<platform::headless::HeadlessApp>(config);
        platform::WindowSpec spec;
        spec.label = "main";
        spec.width = 1280;
        spec.height = 820;
        ASSERT_TRUE(app_->create_window(spec).ok());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path file() const { return dir_ / "monitor-preference.json"; }
    // Creates the directory first, because SetUp removes it. Binary mode keeps the bytes exactly
    // as given, including line ends and invalid UTF-8.
    void write(const std::string& text) {
        std::filesystem::create_directories(dir_);
        std::ofstream(file(), std::ios::binary) << text;
    }
    // A file that cannot be opened reads as empty text.
    std::string read() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path dir_;
    std::unique_ptr<platform::headless::HeadlessApp> app_;
    std::shared_ptr<SharedMonitorPreferenceStore> monitors_ = make_shared_monitor_preference_store();
    std::shared_ptr<SharedWidgetWindowStore> widgets_ =
        make_shared_widget_store(create_default_widget_store());
};

TEST_F(MonitorPreference, FileTextsAndTheirReading) {
    struct Case {
        std::string text;
        std::string loaded;  // empty: a failure with `error`
        std::string error;
    };
    // Leading byte order marks are skipped, even two in a row, and are not counted in error
    // columns: a file with nothing else fails at column 0. A blank id loads as "primary" while a
    // padded name keeps its spaces. Unknown keys are ignored but a repeated one is refused. The
    // array form needs exactly one element.
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBF{\"preferredMonitorId\": \"  \"}", "primary", ""},
        {"\xEF\xBB\xBF\xEF\xBB\xBF\n  [\"DISPLAY2\"]  \n", "DISPLAY2", ""},
        {"{\"other\":[1,{\"a\":2}],\"preferredMonitorId\":\" HDMI-1 \"}", " HDMI-1 ", ""},
        {"[]", "",
         "invalid length 0, expected struct StoredAppMonitorPreference with 1 element at line 1 column 2"},
        {"[\"a\",\"b\"]", "", "invalid length 2, expected fewer elements in array at line 1 column 9"},
        {"{\"preferredMonitorId\":\"a\",\"preferredMonitorId\":\"b\"}", "",
         "duplicate field `preferredMonitorId` at line 1 column 46"},
        {"{\"preferredMonitorId\":2}", "",
         "invalid type: integer `2`, expected a string at line 1 column 23"},
        {"\xEF\xBB\xBF", "", "EOF while parsing a value at line 1 column 0"},
        {"{\"preferredMonitorId\":\"\xC3\"}", "", "stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        write(c.text);
        Result<std::string> loaded = load_monitor_preference(*app_);
        if (c.loaded.empty()) {
            ASSERT_FALSE(loaded.ok()) << c.text;
            EXPECT_EQ(loaded.error(), c.error) << c.text;
        } else {
            ASSERT_TRUE(loaded.ok()) << loaded.error();
            EXPECT_EQ(*loaded, c.loaded) << c.text;
        }
    }
    // Saving has to create the missing directory itself. The text is indented by two spaces, has
    // its quotes escaped and ends without a newline.
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(save_monitor_preference(*app_, "DP-\"1\"").ok());
    EXPECT_EQ(read(), "{\n  \"preferredMonitorId\": \"DP-\\\"1\\\"\"\n}");
    EXPECT_EQ(*load_monitor_preference(*app_), "DP-\"1\"");
    app_->fail_operation("config_dir", "no home");
    EXPECT_EQ(save_monitor_preference(*app_, "x").error(), "app_config_dir resolve failed: no home");
}

TEST_F(MonitorPreference, ChoosingAMonitorSavesHoldsAndCentresTheMainWindowOnIt) {
    {
        // The inner block releases the lock before the command below needs the same store.
        auto locked = widgets_->lock();
        activate_widget_target(**locked, std::string("chat"), std::nullopt).position = {24, 24};
    }
    std::vector<std::string> applied;
    // Records which bubble was applied to which monitor and hands the state back unchanged; "-"
    // stands for a state without a monitor id.
    const ApplyWidgetState apply = [&](platform::App&, SharedMonitorPreferenceStore&,
                                       const WidgetWindowState& state) -> Result<WidgetWindowState> {
        applied.push_back(state.active_bubble + "@" + state.monitor_id.value_or("-"));
        return state;
    };
    Result<AppMonitorList> chosen =
        set_preferred_app_monitor(*app_, *monitors_, *widgets_, {"monitor-2"}, apply);
    ASSERT_TRUE(chosen.ok()) << chosen.error();
    EXPECT_EQ(chosen->preferred_monitor_id, "monitor-2");
    EXPECT_EQ(chosen->monitors.size(), 2u);
    EXPECT_EQ(read(), monitor_preference_text("monitor-2"));
    EXPECT_EQ(*read_preferred_monitor_id(*monitors_), "monitor-2");
    // Centred on the 2560 x 1440 monitor at (1920, 0).
    EXPECT_EQ(app_->window_record("main")->position, (platform::PhysicalPosition{1920 + 640, 310}));
    // Sorted so that the check does not depend on the order in which the states are applied.
    std::sort(applied.begin(), applied.end());
    EXPECT_EQ(applied, (std::vector<std::string>{"chat@monitor-2", "todo@monitor-2"}));
    // The layout was saved with the new monitor; positions stay relative to it.
    Result<WidgetWindowStore> saved = load_widget_window_layout(*app_);
    EXPECT_EQ(saved->states.at("chat").monitor_id, "monitor-2");
    EXPECT_EQ(saved->states.at("chat").position, (WidgetWindowPosition{24, 24}));

    // Blank is "primary": every state loses its monitor id.
    applied.clear();
    ASSERT_TRUE(set_preferred_app_monitor(*app_, *monitors_, *widgets_, {"   "}, apply).ok());
    EXPECT_EQ(*read_preferred_monitor_id(*monitors_), "primary");
    EXPECT_EQ(read(), monitor_preference_text("primary"));
    for (const auto& [key, state] : (**widgets_->lock()).states)
        EXPECT_EQ(state.monitor_id, std::nullopt) << key;
    // Back on the first screen: (1920 - 1280) / 2 = 320 and (1080 - 820) / 2 = 130.
    EXPECT_EQ(app_->window_record("main")->position, (platform::PhysicalPosition{320, 130}));
}

TEST_F(MonitorPreference, RefusalsAndFailuresOfChoosing) {
    // Puts a recognisable text in the file, so the refusals below can be shown to leave it alone.
    ASSERT_TRUE(save_monitor_preference(*app_, "before").ok());
    // Two unnamed monitors are monitor-1 and monitor-2 only.
    EXPECT_EQ(set_preferred_app_monitor(*app_, *monitors_, *widgets_, {"monitor-7"}, nullptr).error(),
              "unknown monitor id: monitor-7");
    // A padded id is not trimmed into a match, although text that is wholly blank counts as
    // "primary".
    EXPECT_EQ(set_preferred_app_monitor(*app_, *monitors_, *widgets_, {" monitor-2"}, nullptr).error(),
              "unknown monitor id:  monitor-2");
    EXPECT_EQ(read(), monitor_preference_text("before"));
    EXPECT_EQ(*read_preferred_monitor_id(*monitors_), "primary");

    // "primary" needs no monitor at all; any other id does.
    app_->set_monitors({}, std::nullopt);
    EXPECT_EQ(set_preferred_app_monitor(*app_, *monitors_, *widgets_, {"monitor-1"}, nullptr).error(),
              "unknown monitor id: monitor-1");
    // The command also succeeds with a null callback and with no screen to centre the main window
    // on.
    Result<AppMonitorList> none =
        set_preferred_app_monitor(*app_, *monitors_, *widgets_, {"primary"}, nullptr);
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_TRUE(none->monitors.empty());

    app_->set_monitors({screen("A", 0, 0, 1920, 1080)}, 0);
    // The first failing window ends the command; the choice stays saved and held.
    const ApplyWidgetState refuse = [](platform::App&, SharedMonitorPreferenceStore&,
                                       const WidgetWindowState&) -> Result<WidgetWindowState> {
        return fail("window gone astray");
    };
    EXPECT_EQ(set_preferred_app_monitor(*app_, *monitors_, *widgets_, {"A"}, refuse).error(),
              "window gone astray");
    EXPECT_EQ(*read_preferred_monitor_id(*monitors_), "A");
    // A window that cannot be moved comes after the choice as well, so "primary" is already held
    // when the error returns.
    app_->fail_operation("set_position", "cannot move");
    EXPECT_EQ(set_preferred_app_monitor(*app_, *monitors_, *widgets_, {"primary"}, nullptr).error(),
              "cannot move");
    EXPECT_EQ(*read_preferred_monitor_id(*monitors_), "primary");
    app_->clear_failures();
    // The monitors are listed even for an id that was valid a moment ago, and a failed listing is
    // reported as it is.
    app_->fail_operation("monitors", "no monitors today");
    EXPECT_EQ(set_preferred_app_monitor(*app_, *monitors_, *widgets_, {"A"}, nullptr).error(),
              "no monitors today");
    app_->clear_failures();
    widgets_->poison_for_test();
    EXPECT_EQ(set_preferred_app_monitor(*app_, *monitors_, *widgets_, {"A"}, nullptr).error(),
              "widget state lock failed");
    // Both stores are poisoned now and the monitor error is the one returned, so the monitor store
    // is locked before the widget store.
    monitors_->poison_for_test();
    EXPECT_EQ(set_preferred_app_monitor(*app_, *monitors_, *widgets_, {"A"}, nullptr).error(),
              "app monitor state lock failed");
    EXPECT_EQ(list_app_monitors(*app_, *monitors_).error(), "app monitor state lock failed");
}

// Listing does not correct the preference: monitor-2 stays preferred while one monitor is
// attached, so the choice still holds if the screen returns.
TEST_F(MonitorPreference, ListKeepsAPreferredMonitorThatWasUnplugged) {
    ASSERT_TRUE(set_preferred_app_monitor(*app_, *monitors_, *widgets_, {"monitor-2"}, nullptr).ok());
    app_->set_monitors({screen(std::nullopt, 0, 0, 1920, 1080)}, 0);
    Result<AppMonitorList> listed = list_app_monitors(*app_, *monitors_);
    EXPECT_EQ(listed->preferred_monitor_id, "monitor-2");
    EXPECT_EQ(listed->monitors.size(), 1u);
    // The getter gives the same record as the list command, compared here through the encoded
    // text.
    EXPECT_EQ(record::encode(*get_preferred_app_monitor(*app_, *monitors_)), record::encode(*listed));
}

// Eight threads make 25 choices each. If the file write and the store update were not one step
// under the same lock, another thread could slip in between them and the two would end with
// different ids.
TEST_F(MonitorPreference, OverlappingChoicesLeaveFileAndStoreWithTheSameLastChoice) {
    std::vector<std::thread> choosers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t)
        choosers.emplace_back([&, t] {
            // The ids are distinct, for example monitor-307 for thread 3 in round 7, so a mismatch
            // cannot hide behind equal values. No such monitors are attached:
            // choose_preferred_monitor accepts an id without the check that
            // set_preferred_app_monitor makes.
            for (int round = 0; round < 25; ++round)
                if (!choose_preferred_monitor(*app_, *monitors_, "monitor-" + std::to_string(t * 100 + round))
                         .ok())
                    failures.fetch_add(1);
        });
    // The joins must come before the reads below, so that the last choice has been made.
    for (std::thread& chooser : choosers)
        chooser.join();
    EXPECT_EQ(failures.load(), 0);
    // Which thread finishes last is not predictable, so the file is compared with whatever id the
    // store holds.
    const std::string held = *read_preferred_monitor_id(*monitors_);
    EXPECT_EQ(read(), monitor_preference_text(held));
    EXPECT_EQ(*load_monitor_preference(*app_), held);
    // No temporary file may be left beside the preference once the saves are done.
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
}

}  // namespace
}  // namespace teroa::windows
