/*
 * Covers how the main window is reached: turning a page route into a final path, opening that
 * path, plainly showing the window, and drawing its badge. open_main_window_route resolves the
 * route first, then finds the window, reads the preferred monitor, places the window and navigates
 * last, so an early failure leaves the current page loaded. The command tests arm failures in the
 * headless app and read its window records to prove that order.
 */
#include <gtest/gtest.h>

#include "platform/headless/headless_app.h"
#include "windows/main_window.h"

namespace teroa::windows {
namespace {

constexpr const char* internal = "main window route must be an app-internal path";
// Covers "/app/chat" and the chat page of a project room, with or without a trailing slash, query
// or fragment. It compares whole path segments, so "/app/chats" passes.
constexpr const char* chat = "chat routes must open the Tauri chat widget, not the main window";
// "/app?x=1" passes but "/app#top" does not. "/chat" gets this error too, because it is not below
// /app.
constexpr const char* under_app = "main window route must start with /app";

TEST(MainWindowRoute, RefusalsAndRewrites) {
    struct Case {
        const char* route;
        const char* final_route;  // null: refused with `error`
        const char* error;
    };
    // Routes are trimmed, and a missing leading slash is added. For a project room the id moves
    // into the query ahead of any existing parameters: "r1/work?tab=a#b" becomes
    // "?roomId=r1&tab=a#b". Empty segments are skipped and segments after "work" are dropped,
    // while an unrecognised page such as "calendar" passes unchanged. The room id is copied
    // without further escaping, as "r%20 1" shows.
    const Case cases[] = {
        {"  app/tasks  ", "/app/tasks", nullptr},
        {"/", "/", nullptr},
        {"/app", "/app", nullptr},
        {"/app?x=1", "/app?x=1", nullptr},
        {"/app/tasks/?a=1#top", "/app/tasks/?a=1#top", nullptr},
        {"/app/chats", "/app/chats", nullptr},
        {"\xE3\x80\x80/app/tasks\t", "/app/tasks", nullptr},
        {"", nullptr, internal},
        {"   ", nullptr, internal},
        {"//evil.example/app", nullptr, internal},
        {"/app/tasks?next=https://evil.example", nullptr, internal},
        {"JavaScript:alert(1)", nullptr, internal},
        {"javascript:/app", nullptr, internal},
        {"/app/chat?u=http://x", nullptr, internal},
        {"/app#top", nullptr, under_app},
        {"/apps", nullptr, under_app},
        {"tasks", nullptr, under_app},
        {"/chat", nullptr, under_app},
        {"/app/chat/", nullptr, chat},
        {"/app/chat", nullptr, chat},
        {"/app/chat?mode=direct", nullptr, chat},
        {"app/chat#x", nullptr, chat},
        {"/app/project-rooms/r1/chat", nullptr, chat},
        {"/app/project-rooms/r1/chat/x", nullptr, chat},
        {"/app/project-rooms/r1", "/app/project-room-work?roomId=r1", nullptr},
        {"/app/project-rooms/r1/resources/", "/app/project-room-resources?roomId=r1", nullptr},
        {"/app/project-rooms/r1/work?tab=a#b", "/app/project-room-work?roomId=r1&tab=a#b", nullptr},
        {"/app/project-rooms/r1/work/extra/more", "/app/project-room-work?roomId=r1", nullptr},
        {"/app/project-rooms/r1/calendar", "/app/project-rooms/r1/calendar", nullptr},
        {"/app/project-rooms", "/app/project-rooms", nullptr},
        {"/app/project-rooms/", "/app/project-rooms/", nullptr},
        {"/app//project-rooms//r1", "/app/project-room-work?roomId=r1", nullptr},
        {"/app/project-rooms/r1?", "/app/project-room-work?roomId=r1", nullptr},
        {"/app/project-rooms/r1#", "/app/project-room-work?roomId=r1", nullptr},
        {"/app/project-rooms/r%20 1?x=%22", "/app/project-room-work?roomId=r%20 1&x=%22", nullptr},
    };
    for (const Case& c : cases) {
        Result<std::string> resolved = resolve_main_window_route(c.route);
        if (c.final_route != nullptr) {
            ASSERT_TRUE(resolved.ok()) << c.route << ": " << resolved.error();
            EXPECT_EQ(*resolved, c.final_route) << c.route;
        } else {
            ASSERT_FALSE(resolved.ok()) << c.route << " gave " << *resolved;
            EXPECT_EQ(resolved.error(), c.error) << c.route;
        }
    }
}

class MainWindowCommands : public ::testing::Test {
protected:
    // The primary monitor is LEFT and the preferred one is RIGHT, so a position on RIGHT proves
    // that the preference was used. The window starts hidden, which makes a later visible state
    // the work of the command under test.
    void SetUp() override {
        platform::Monitor left;
        left.name = "LEFT";
        left.size = {1920, 1080};
        platform::Monitor right;
        right.name = "RIGHT";
        right.position = {1920, 0};
        right.size = {2560, 1440};
        app_.set_monitors({left, right}, 0);
        (**monitors_->lock()).preferred_monitor_id = "RIGHT";
        platform::WindowSpec spec;
        spec.label = "main";
        spec.width = 1300;
        spec.height = 860;
        spec.visible = false;
        ASSERT_TRUE(app_.create_window(spec).ok());
        // Drops the operations recorded while creating the window, so ops() starts empty.
        app_.clear_operations();
    }
    std::vector<std::string> ops(std::string_view label = "main") {
        std::vector<std::string> names;
        for (const auto& op : app_.operations_on(label))
            names.push_back(op.name);
        return names;
    }
    platform::headless::HeadlessApp app_;
    std::shared_ptr<SharedMonitorPreferenceStore> monitors_ = make_shared_monitor_preference_store();
};

TEST_F(MainWindowCommands, RouteCentresOnThePreferredMonitorThenLoadsThePage) {
    Result<std::string> opened =
        open_main_window_route(app_, *monitors_, {"app/project-rooms/r1/work?tab=a"});
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(*opened, "/app/project-room-work?roomId=r1&tab=a");
    // Centred on RIGHT: x is 1920 + (2560 - 1300) / 2 = 2550 and y is (1440 - 860) / 2 = 290.
    EXPECT_EQ(app_.window_record("main")->position, (platform::PhysicalPosition{2550, 290}));
    EXPECT_EQ(app_.window_record("main")->url, "/app/project-room-work?roomId=r1&tab=a");
    EXPECT_TRUE(app_.window_record("main")->visible);
    // Navigation comes last, after the window has been placed and shown.
    EXPECT_EQ(ops().back(), "navigate");
    // No page text goes into a script.
    EXPECT_TRUE(app_.window_record("main")->scripts.empty());

    // A window larger than the monitor sits at its corner.
    ASSERT_TRUE(app_.get_window("main")->set_size(platform::PhysicalSize{3000, 900}).ok());
    ASSERT_TRUE(open_main_window_route(app_, *monitors_, {"/app"}).ok());
    // Only the width is too large here. Its offset is held at 0 instead of going negative, while
    // the height is still centred: (1440 - 900) / 2 = 270.
    EXPECT_EQ(app_.window_record("main")->position, (platform::PhysicalPosition{1920, 270}));

    // Refusals come before the window is touched; a failed placement loads nothing.
    app_.clear_operations();
    EXPECT_EQ(open_main_window_route(app_, *monitors_, {"/apps"}).error(), under_app);
    EXPECT_TRUE(ops().empty());
    app_.fail_operation("set_position", "cannot move");
    EXPECT_EQ(open_main_window_route(app_, *monitors_, {"/app/tasks"}).error(), "cannot move");
    EXPECT_EQ(app_.window_record("main")->url, "/app");
    app_.clear_failures();
    app_.fail_operation("navigate", "page gone");
    EXPECT_EQ(open_main_window_route(app_, *monitors_, {"/app/tasks"}).error(), "page gone");
    // The navigate failure is still armed, yet the lock error is reported, so the preference is
    // read before navigation.
    monitors_->poison_for_test();
    EXPECT_EQ(open_main_window_route(app_, *monitors_, {"/app/tasks"}).error(),
              "app monitor state lock failed");
    ASSERT_TRUE(app_.get_window("main")->destroy().ok());
    // The monitor store is still poisoned at this point. The chat error shows that the route is
    // checked before the window is looked up, and the next line shows that the lookup comes before
    // the store is locked.
    EXPECT_EQ(open_main_window_route(app_, *monitors_, {"/app/chat"}).error(), chat);
    EXPECT_EQ(open_main_window_route(app_, *monitors_, {"/app/tasks"}).error(), "main window not found");
}

TEST_F(MainWindowCommands, ShowNavigatesOnlyForTheExactSettingsRoute) {
    // The route is compared exactly, without the trimming that resolve_main_window_route does.
    // Other text is no error: the window is shown and its page stays.
    for (const char* route : {"Settings", " settings", "settings "}) {
        ASSERT_TRUE(show_main_window(app_, MainWindowShowInput{route}).ok());
        EXPECT_TRUE(app_.window_record("main")->scripts.empty()) << route;
    }
    ASSERT_TRUE(show_main_window(app_, std::nullopt).ok());
    ASSERT_TRUE(show_main_window(app_, MainWindowShowInput{std::nullopt}).ok());
    EXPECT_TRUE(app_.window_record("main")->scripts.empty());
    app_.clear_operations();
    ASSERT_TRUE(show_main_window(app_, MainWindowShowInput{"settings"}).ok());
    EXPECT_EQ(app_.window_record("main")->scripts,
              (std::vector<std::string>{"window.location.assign(\"/app/settings\")"}));
    // The script runs before the window is brought up, which is why a failed eval below leaves it
    // hidden.
    EXPECT_EQ(ops(), (std::vector<std::string>{"eval", "unminimize", "show", "set_focus"}));
    // A failed navigation leaves the window as it was.
    ASSERT_TRUE(app_.get_window("main")->hide().ok());
    app_.fail_operation("eval", "no page");
    EXPECT_EQ(show_main_window(app_, MainWindowShowInput{"settings"}).error(), "no page");
    EXPECT_FALSE(app_.window_record("main")->visible);
}

// Rebuilds the expected disc from one width per row and compares it pixel by pixel. The buffer
// holds 16 x 16 pixels of four bytes, hence 1024.
TEST(MainWindowBadge, TheDiscImage) {
    const platform::Icon icon = app_badge_icon();
    ASSERT_EQ(icon.width, 16u);
    ASSERT_EQ(icon.height, 16u);
    ASSERT_EQ(icon.rgba.size(), 1024u);
    // Opaque pixels per row, centred: the outermost rows and columns stay transparent.
    const int widths[16] = {0, 6, 8, 10, 12, 14, 14, 14, 14, 14, 14, 12, 10, 8, 6, 0};
    int opaque = 0;
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column) {
            const std::size_t at = static_cast<std::size_t>(row * 16 + column) * 4;
            // A row of width 6 covers columns 5 to 10, three on either side of the middle at 8.
            const bool inside = column >= 8 - widths[row] / 2 && column < 8 + widths[row] / 2;
            const std::vector<std::uint8_t> pixel(icon.rgba.begin() + at, icon.rgba.begin() + at + 4);
            const std::vector<std::uint8_t> expected =
                inside ? std::vector<std::uint8_t>{0xE8, 0x98, 0x98, 0xFF} : std::vector<std::uint8_t>(4, 0);
            EXPECT_EQ(pixel, expected) << row << "," << column;
            opaque += inside ? 1 : 0;
        }
    // The sum of the row widths: 36 above, 84 in the six full rows and 36 below.
    EXPECT_EQ(opaque, 156);
}

// The count is not drawn: 1 and 99 give the same disc, and anything below 1 removes it.
TEST_F(MainWindowCommands, BadgeCountSetsTheSameDiscAndClearsBelowOne) {
    set_app_badge_count(app_, 1);
    EXPECT_EQ(app_.window_record("main")->overlay_icon, app_badge_icon());
    set_app_badge_count(app_, 99);
    EXPECT_EQ(app_.window_record("main")->overlay_icon, app_badge_icon());
    set_app_badge_count(app_, 0);
    EXPECT_EQ(app_.window_record("main")->overlay_icon, std::nullopt);
    // The largest count puts the disc back, so the clearing by -5 on the next line has something
    // to remove.
    set_app_badge_count(app_, std::numeric_limits<std::int64_t>::max());
    set_app_badge_count(app_, -5);
    EXPECT_EQ(app_.window_record("main")->overlay_icon, std::nullopt);
    // A refused icon costs only the badge.
    app_.fail_operation("set_overlay_icon", "refused");
    set_app_badge_count(app_, 3);
    EXPECT_EQ(app_.window_record("main")->overlay_icon, std::nullopt);
    app_.clear_failures();

    // Without "main" the first window of the application carries it; without any, nothing happens.
    ASSERT_TRUE(app_.get_window("main")->destroy().ok());
    platform::WindowSpec other;
    other.label = "teroa-widget-bar";
    ASSERT_TRUE(app_.create_window(other).ok());
    set_app_badge_count(app_, 2);
    EXPECT_EQ(app_.window_record("teroa-widget-bar")->overlay_icon, app_badge_icon());
    ASSERT_TRUE(app_.get_window("teroa-widget-bar")->destroy().ok());
    // No window is left to carry a badge here, and the call has to return normally.
    set_app_badge_count(app_, 2);
}

}  // namespace
}  // namespace teroa::windows
