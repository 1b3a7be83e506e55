/*
 * Checks which start-up failures end the app's start and which cost one preference and a line on
 * stderr. SetupOrderTest replaces the steps with recorders before start() runs them, so the order,
 * the data handed between steps and the effect of one chosen failure can be read back. The tests
 * on plain ShellTest reach the same outcomes through failed platform operations and files in the
 * configuration folder. Whatever a test wants to fail, poison or preload has to be in place before
 * start(), which does the loading.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell_fixture.h"
#include "windows/monitor_preference.h"
#include "windows/widget_state.h"

namespace teroa::app {
namespace {

using testing::ShellTest;

// Steps that record their order; any one can be made to fail.
class SetupOrderTest : public ShellTest {
protected:
    // The recorders go in after the base set-up. Clearing failing_ here means that a test which
    // calls SetUp() again inside a loop must choose its failing step afterwards, or nothing fails.
    void SetUp() override {
        ShellTest::SetUp();
        ran_.clear();
        failing_.clear();
        steps_.create_tray = [this](platform::App&) { return step("tray"); };
        steps_.resolve_db_path = [this](platform::App&) -> Result<std::filesystem::path> {
            TEROA_CHECK(step("db path"));
            return root() / "data" / "teroa-local.sqlite3";
        };
        // Keeps the path it is given, so a test can tell that the result of the path step reaches
        // the store step.
        steps_.start_store = [this](platform::App&, const std::filesystem::path& path) {
            db_path_ = path;
            return step("store");
        };
        steps_.load_monitor_preference = [this](platform::App&) -> Result<std::string> {
            TEROA_CHECK(step("monitor preference"));
            return std::string("HDMI-1");
        };
        steps_.load_widget_layout = [this](platform::App&) -> Result<windows::WidgetWindowStore> {
            TEROA_CHECK(step("layout"));
            windows::WidgetWindowStore loaded;
            loaded.active_bubble = "chat";
            loaded.states.emplace("chat", windows::new_widget_window_state("chat", std::string("chat")));
            return loaded;
        };
    }

    // The name is recorded before the failure is decided, so a failing step is itself the last
    // entry of ran_ when start-up stops there.
    Status step(const std::string& name) {
        ran_.push_back(name);
        if (name == failing_) return fail(name + " broke");
        return ok_status();
    }

    // The outer dereference unwraps the result of lock(), so this and active_bubble() need a store
    // that has not been poisoned.
    std::string preferred() {
        return (*app().states().get<windows::SharedMonitorPreferenceStore>()->lock())->preferred_monitor_id;
    }
    std::string active_bubble() {
        return (*app().states().get<windows::SharedWidgetWindowStore>()->lock())->active_bubble;
    }

    std::vector<std::string> ran_;
    std::filesystem::path db_path_;
    std::string failing_;
};

// The expected order for a full run; a fatal step leaves a prefix of this list in ran_.
const std::vector<std::string> all_steps = {"tray", "db path", "store", "monitor preference", "layout"};

TEST_F(SetupOrderTest, RunsEveryStepInOrderAndTakesTheLoadedPreferences) {
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(start().ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ran_, all_steps);
    EXPECT_EQ(db_path_, root() / "data" / "teroa-local.sqlite3");
    EXPECT_EQ(preferred(), "HDMI-1");
    EXPECT_EQ(active_bubble(), "chat");
}

// These three have no default to fall back on. The step's own text comes back behind the two
// set-up prefixes, and nothing goes to stderr because the caller receives the error.
TEST_F(SetupOrderTest, FatalStepsEndStartUpWithTheirTextAndRunNothingAfter) {
    for (const char* fatal : {"tray", "db path", "store"}) {
        // A fresh app for each round: the first TearDown() ends the one made by the test
        // framework, and the framework tears down the last one.
        TearDown();
        SetUp();
        failing_ = fatal;
        ::testing::internal::CaptureStderr();
        Status started = start();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(), std::string("Failed to setup app: error encountered during setup hook: ") +
                                       fatal + " broke");
        // The expected list runs up to and including the fatal step: for "db path" it is tray, db
        // path.
        std::vector<std::string> expected;
        for (const std::string& name : all_steps) {
            expected.push_back(name);
            if (name == fatal) break;
        }
        EXPECT_EQ(ran_, expected) << fatal;
    }
}

TEST_F(SetupOrderTest, FailedLoadsCostOnlyTheirPreferenceAndOneLine) {
    struct Case {
        const char* failing;
        const char* line;
        const char* preferred;
        const char* active;
    };
    const Case cases[] = {
        {"monitor preference", "failed to load monitor preference: monitor preference broke\n", "primary",
         "chat"},
        {"layout", "failed to load widget window layout: layout broke\n", "HDMI-1", "todo"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        failing_ = c.failing;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(start().ok()) << c.failing;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(ran_, all_steps);
        EXPECT_EQ(preferred(), c.preferred);
        EXPECT_EQ(active_bubble(), c.active);
    }
}

// Unlike a load that fails, a lock that fails while the loaded value is being stored is fatal, and
// its error carries no "failed to load" text.
TEST_F(SetupOrderTest, PoisonedStoresEndStartUp) {
    app().states().get<windows::SharedMonitorPreferenceStore>()->poison_for_test();
    Status started = start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(),
              "Failed to setup app: error encountered during setup hook: app monitor state lock failed");
    // The load itself ran and storing its value failed, so the layout step was not reached.
    EXPECT_EQ(ran_.back(), "monitor preference");

    TearDown();
    SetUp();
    app().states().get<windows::SharedWidgetWindowStore>()->poison_for_test();
    started = start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(),
              "Failed to setup app: error encountered during setup hook: widget state lock failed");
}

// The order matters on disk too: with the tray first, a start that fails there leaves no data
// folder behind.
TEST_F(ShellTest, TrayFailureEndsStartUpBeforeTheDataFolderExists) {
    app().fail_operation("create_tray", "no notification area");
    Status started = start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(),
              "Failed to setup app: error encountered during setup hook: no notification area");
    EXPECT_FALSE(std::filesystem::exists(root() / "data"));
}

TEST_F(ShellTest, DataDirectoryFailureEndsStartUp) {
    app().fail_operation("data_dir", "no home");
    Status started = start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(
        started.error(),
        "Failed to setup app: error encountered during setup hook: app_data_dir resolve failed: no home");
}

TEST_F(ShellTest, StoredMonitorPreferenceIsLoaded) {
    struct Case {
        const char* file;
        const char* preferred;
    };
    // Two byte order marks in front of the JSON are skipped. The leading space of " HDMI-2" is
    // kept, while a value made of spaces counts as unset and gives "primary".
    const Case cases[] = {
        {"\xEF\xBB\xBF\xEF\xBB\xBF{\"preferredMonitorId\":\" HDMI-2\"}", " HDMI-2"},
        {"{\"preferredMonitorId\":\"   \"}", "primary"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        std::filesystem::create_directories(config_dir());
        std::ofstream(config_dir() / "monitor-preference.json") << c.file;
        ASSERT_TRUE(start().ok());
        EXPECT_EQ(
            (*app().states().get<windows::SharedMonitorPreferenceStore>()->lock())->preferred_monitor_id,
            c.preferred);
    }
}

TEST_F(ShellTest, UnreadableLayoutCostsOneLineAndKeepsMonitorPreference) {
    std::filesystem::create_directories(config_dir());
    std::ofstream(config_dir() / "monitor-preference.json") << R"({"preferredMonitorId":"DP-1"})";
    std::ofstream(config_dir() / "widget-window-layout.json") << "{not json";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(start().ok());
    std::string err = ::testing::internal::GetCapturedStderr();
    // The check covers the prefix and the single newline, leaving the parser's own wording free to
    // change.
    EXPECT_EQ(err.rfind("failed to load widget window layout: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ((*app().states().get<windows::SharedMonitorPreferenceStore>()->lock())->preferred_monitor_id,
              "DP-1");
    auto store = std::move(app().states().get<windows::SharedWidgetWindowStore>()->lock()).value();
    EXPECT_EQ(*store, windows::create_default_widget_store());
}

}  // namespace
}  // namespace teroa::app
