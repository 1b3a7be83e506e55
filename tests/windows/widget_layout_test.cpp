#include "windows/widget_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/headless/headless_app.h"
#include "windows/widget_surfaces.h"

namespace teroa::windows {
namespace {

class WidgetLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("teroa-layout-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        platform::headless::HeadlessConfig config;
        config.config_dir = dir_ / "config";
        app_ = std::make_unique<platform::headless::HeadlessApp>(config);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string file_text() {
        std::ifstream in(dir_ / "config" / "widget-window-layout.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path dir_;
    std::unique_ptr<platform::headless::HeadlessApp> app_;
};

TEST_F(WidgetLayoutTest, PersistWritesTheIndentedLayoutInWindowKeyOrderAndCreatesTheFolder) {
    WidgetWindowStore store = create_default_widget_store();
    activate_widget_target(store, std::string("agent"), std::nullopt);
    auto shared = make_shared_widget_store(store);
    ASSERT_TRUE(persist_widget_store(*app_, *shared).ok());
    const std::string text = file_text();
    EXPECT_EQ(
        text.rfind(
            "{\n  \"activeBubble\": \"agent\",\n  \"barLayoutHeight\": 640.0,\n  \"bubbles\": [\n    {\n", 0),
        0u)
        << text;
    EXPECT_LT(text.find("\"windowId\": \"agent\""), text.find("\"activeBubble\": \"todo\""));
    EXPECT_NE(text.back(), '\n');
    // What was written loads back, every loaded state carrying its bubble type as its window id.
    WidgetWindowStore expected = store;
    expected.states.at("todo").window_id = "todo";
    EXPECT_EQ(*load_widget_window_layout(*app_), expected);
}

TEST_F(WidgetLayoutTest, PersistFailures) {
    auto shared = make_shared_widget_store(create_default_widget_store());
    app_->fail_operation("config_dir", "no home");
    EXPECT_EQ(persist_widget_store(*app_, *shared).error(), "app_config_dir resolve failed: no home");
    app_->clear_failures();
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "config") << "a file in the folder's place";
    Status written = persist_widget_store(*app_, *shared);
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("(os error "), std::string::npos) << written.error();
    shared->poison_for_test();
    EXPECT_EQ(persist_widget_store(*app_, *shared).error(), "widget state lock failed");
}

TEST_F(WidgetLayoutTest, LoadWithoutFileGivesTheDefaultStore) {
    EXPECT_EQ(*load_widget_window_layout(*app_), create_default_widget_store());
}

TEST(WidgetSurfaces, CloseAllTakesWidgetWindowsAndTheOverlayOnly) {
    platform::headless::HeadlessApp app;
    for (const char* label :
         {"main", "teroa-widget-bar", "teroa-widget-todo", "onboarding-overlay", "teroa-widget"}) {
        platform::WindowSpec spec;
        spec.label = label;
        ASSERT_TRUE(app.create_window(spec).ok());
    }
    app.fail_operation("destroy", "stuck", "teroa-widget-todo");
    EXPECT_EQ(close_all_widget_surfaces(app), 2u);
    EXPECT_EQ(app.window_labels(), (std::vector<std::string>{"main", "teroa-widget", "teroa-widget-todo"}));
}

}  // namespace
}  // namespace teroa::windows
