/*
 * Checks the assembled application at its edges: the window and icon the fixture configuration
 * yields, the exit code and message when no platform app can be made, and which origin may call
 * commands. The configuration cases build a context from the fixture assets, while the origin case
 * wires facilities, shared state and hooks straight into a headless app.
 */
#include "app/assembly.h"

#include <gtest/gtest.h>

#include "config/fixture_assets.h"
#include "config/local_origin.h"
#include "shell_fixture.h"

namespace teroa::app {
namespace {

TEST(Assembly, TheConfigurationCreatesTheMainWindowAtStart) {
    Result<AppContext> context = build_app_context(fixture_asset_table());
    ASSERT_TRUE(context.ok()) << context.error();
    std::vector<platform::WindowSpec> windows = startup_windows(context->config);
    ASSERT_EQ(windows.size(), 1u);
    const platform::WindowSpec expected = testing::main_window_spec();
    EXPECT_EQ(windows[0].label, expected.label);
    EXPECT_EQ(windows[0].url, expected.url);
    EXPECT_EQ(windows[0].width, expected.width);
    EXPECT_EQ(windows[0].height, expected.height);
    EXPECT_TRUE(windows[0].history_navigation) << "the main window moves Back and Forward as a browser does";
    ASSERT_NE(context->default_window_icon, nullptr);
    platform::Icon icon = platform_icon(*context->default_window_icon);
    EXPECT_EQ(icon.width, 16u);
    // Four bytes a pixel: 16 * 16 * 4 = 1024, so a truncated buffer fails.
    EXPECT_EQ(icon.rgba.size(), 16u * 16u * 4u);
}

TEST(Assembly, BackendThatCannotStartEndsWithCode101) {
    Result<AppContext> context = build_app_context(fixture_asset_table());
    ASSERT_TRUE(context.ok());
    ::testing::internal::CaptureStderr();
    // The factory returns a null app, which run_application has to turn into an exit code.
    EXPECT_EQ(
        run_application(*context, [](const AppContext&) { return std::unique_ptr<platform::App>(); }, {}),
        101);
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("failed to build Teroa Tauri application: ", 0),
              0u);
}

TEST(Assembly, EveryWindowOfTheShellsOriginMayCallTheShellsCommandsAndNoOtherOrigin) {
    platform::headless::HeadlessConfig config;
    config.origin = std::string(kLocalOrigin);
    platform::headless::HeadlessApp app(config);
    register_facilities(app);
    register_shared_state(app);
    platform::AppHooks hooks = application_hooks({}, {});
    // Without the setup hook, start does none of that work and the command path is tested alone.
    hooks.setup = nullptr;
    ASSERT_TRUE(app.start(std::move(hooks)).ok());
    for (const char* label : {"main", "teroa-widget-chat", "onboarding-overlay"})
        EXPECT_EQ(app.call("get_authenticated_surfaces_enabled", json::Object{}, label).body, "false")
            << label;
    // Same command and label as an allowed call above, so the origin alone accounts for the
    // refusal.
    EXPECT_EQ(
        app.call("get_authenticated_surfaces_enabled", json::Object{}, "main", "https://example.com").body,
        "Command get_authenticated_surfaces_enabled not allowed by ACL");
}

}  // namespace
}  // namespace teroa::app
