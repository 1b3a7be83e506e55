/*
 * Drives the shell's widget placement commands by name, as a page would, and checks their replies,
 * the window positions they leave and the saves of the layout file. The fixture's app carries the
 * state between calls: a test gives it monitors, a cursor and windows, then passes a command, its
 * arguments and the label of the calling window. The long drag checks geometry and counts saves
 * through an inotify watch, which has to exist before the first drag. The table of inputs runs its
 * rows in order against one app, so a window opened by one row is still there after the loop.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "app/command_table.h"
#include "app/shell_fixture.h"
#include "core/json.h"
#include "windows/widget_layout.h"

namespace teroa::app {
namespace {

using testing::ShellTest;

// Monitors start at y 0 and differ in x, so they stand side by side. The height is unsigned and
// must be at least 40, or the work area's height wraps around.
platform::Monitor screen(std::string name, std::int32_t x, std::uint32_t w, std::uint32_t h) {
    platform::Monitor m;
    m.name = std::move(name);
    m.position = {x, 0};
    m.size = {w, h};
    m.work_area = {{x, 0}, {w, h - 40}};  // a taskbar along the bottom
    return m;
}

// Counts the layout file's replacements: every save renames a finished temporary file over it.
class LayoutWriteCounter {
public:
    // The directory must exist before it can be watched. The watch is on the directory, not the
    // file, because a rename puts a new inode under the name and a watch on the old file would
    // miss it. Without IN_NONBLOCK the last read in count() would wait forever.
    explicit LayoutWriteCounter(const std::filesystem::path& dir) {
        std::filesystem::create_directories(dir);
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) watch_ = inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~LayoutWriteCounter() {
        if (fd_ >= 0) close(fd_);
    }
    // Ask before counting: without a watch, count() would return 0 as if nothing had been saved.
    bool ready() const { return fd_ >= 0 && watch_ >= 0; }
    // Reads what has arrived so far and returns the running count.
    int count() {
        // The kernel writes inotify_event structs into this buffer, so it needs their alignment.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            // Once the queue is empty the non-blocking read returns -1, which ends the loop; the
            // total stays in writes_ for the next call.
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Close-after-write events arrive too but are not counted, so a save that writes a
                // temporary file and renames it counts once. The length check matters because an
                // event without a name has no string to compare.
                if ((event->mask & IN_MOVED_TO) && event->len > 0 &&
                    std::strcmp(event->name, windows::widget_layout_file_name) == 0)
                    ++writes_;
                if (event->mask & IN_Q_OVERFLOW) overflowed_ = true;
                // Events vary in size: len covers the name with its padding, so the next event
                // starts right after it.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return writes_;
    }
    bool overflowed() const { return overflowed_; }

private:
    int fd_ = -1;
    int watch_ = -1;
    int writes_ = 0;
    bool overflowed_ = false;
};

// The page's own cursor fields are decoded and never used: the desktop's pointer counts.
json::Value drag_args(json::Value cursor_x, json::Value cursor_y = -1e6) {
    // The sizes here fix the numbers in the drag test: a nav 200 wide centred in a root 640 wide
    // starts at (640 - 200) / 2 = 220.
    return json::Object{{"input", json::Object{{"cursorX", std::move(cursor_x)},
                                               {"cursorY", std::move(cursor_y)},
                                               {"grabX", 10},
                                               {"grabY", 6},
                                               {"navHeight", 40},
                                               {"navWidth", 200},
                                               {"rootHeight", 640},
                                               {"rootWidth", 640}}}};
}

class WidgetPlacementCommandsTest : public ShellTest {
protected:
    // Returns null when the window cannot be made, so callers assert on the result before they use
    // the label.
    std::shared_ptr<platform::Window> window(const std::string& label) {
        platform::WindowSpec spec;
        spec.label = label;
        auto made = app().create_window(spec);
        return made.ok() ? *made : nullptr;
    }
};

TEST(WidgetPlacementRouting, EveryPlacementCommandHasABody) {
    for (const char* name :
         {"arrange_widget_windows", "move_widget_windows_to_monitor", "set_widget_window_position",
          "drag_widget_bar_window", "set_widget_bar_preview_placement", "open_onboarding_overlay",
          "close_onboarding_overlay"}) {
        const CommandSpec* spec = find_command(name);
        // Stops the test here, since the next check dereferences the pointer.
        ASSERT_NE(spec, nullptr) << name;
        EXPECT_NE(spec->wrapper, nullptr) << name;
    }
}

TEST_F(WidgetPlacementCommandsTest, DragOfSixHundredFramesStaysInTheWorkAreaAndSavesOncePerFrame) {
    ASSERT_TRUE(start().ok());
    app().set_monitors({screen("A", 0, 1920, 1080), screen("B", 1920, 1280, 1024)}, 0);
    ASSERT_TRUE(window("teroa-widget-bar"));
    // Created after start() and the window, so saves made by the setup are not counted.
    LayoutWriteCounter writes(config_dir());
    ASSERT_TRUE(writes.ready());

    constexpr int frames = 600;
    int below = 0;
    for (int frame = 0; frame < frames; ++frame) {
        // A pointer that sweeps across both monitors and well past every edge.
        const double t = frame / static_cast<double>(frames);
        // x runs from -600 to 3792 in steps of about 7 px, while y swings between about -360 and
        // 1440 in nearly two waves, so both leave the screens on either side.
        const auto x = static_cast<std::int32_t>(-600 + 4400 * t);
        const auto y = static_cast<std::int32_t>(540 + 900 * std::sin(t * 12.0));
        app().set_cursor({x, y});
        platform::CallOutcome reply = app().call("drag_widget_bar_window", drag_args(x), "teroa-widget-bar");
        ASSERT_TRUE(reply.ok) << frame << ": " << reply.body;
        if (reply.body.find(R"("placement":"below")") != std::string::npos) ++below;

        // The nav (200 x 40 in a 640 x 640 window, 4 px from the top or the bottom) stays 4 px inside
        // the work area of the monitor the pointer is on, or nearest to.
        const platform::PhysicalPosition at = app().window_record("teroa-widget-bar")->position;
        const bool on_b = reply.body.find(R"("monitorId":"B")") != std::string::npos;
        ASSERT_TRUE(on_b || reply.body.find(R"("monitorId":"A")") != std::string::npos) << reply.body;
        const bool inside_a = x >= 0 && x <= 1920 && y >= 0 && y <= 1080;
        const bool inside_b = x >= 1920 && x <= 3200 && y >= 0 && y <= 1024;
        // On the shared edge x = 1920 either monitor is right, and outside both the nearest one
        // counts, so the choice is checked only when exactly one monitor contains the pointer.
        if (inside_a != inside_b) {
            ASSERT_EQ(on_b, inside_b) << frame << ": " << x << "," << y;
        }
        const int left = on_b ? 1920 : 0;
        const int width = on_b ? 1280 : 1920;
        const int height = (on_b ? 1024 : 1080) - 40;
        const int nav_left = at.x + 220;
        const bool opens_below = reply.body.find(R"("placement":"below")") != std::string::npos;
        // Opening below, the nav is at the window's top; otherwise it is at 640 - 40 - 4 = 596.
        // The window itself may therefore leave the screen: with at.y = -592 the nav's top is
        // still 4.
        const int nav_top = opens_below ? at.y + 4 : at.y + 596;
        ASSERT_GE(nav_left, left + 4) << frame;
        // On B the right limit is 1920 + 1280 - 4 = 3196, so nav_left may be at most 2996.
        ASSERT_LE(nav_left + 200, left + width - 4) << frame;
        ASSERT_GE(nav_top, 4) << frame;
        ASSERT_LE(nav_top + 40, height - 4) << frame;
    }
    // Both placements must occur, or one branch of the nav_top sum would go untested.
    EXPECT_GT(below, 0);
    EXPECT_LT(below, frames);
    // One save per frame, never more; the queue of the watch never overflowed.
    EXPECT_EQ(writes.count(), frames);
    // The flag is set while count() reads, so it means something only after that call.
    EXPECT_FALSE(writes.overflowed());
}

TEST_F(WidgetPlacementCommandsTest, InputsAreDecodedAsThePagesSendThem) {
    ASSERT_TRUE(start().ok());
    ASSERT_TRUE(window("teroa-widget-bar"));
    struct Case {
        const char* command;
        json::Value args;
        const char* label;
        bool ok;
        const char* body;  // the reply's start, or the error text
    };
    // Array inputs fill the fields by position, and null stands for an optional one. The page's
    // cursor may be null or absent, yet a string there is still an error. Closing the overlay
    // comes before opening it, which shows that closing works with none opened by the table and
    // leaves one for the check after the loop.
    const Case cases[] = {
        {"arrange_widget_windows", json::Object{}, "main", true, "[]"},
        {"arrange_widget_windows", json::Object{{"input", json::Array{}}}, "main", true, "[]"},
        {"arrange_widget_windows", json::Object{{"input", json::Array{"row", "board"}}}, "main", false,
         "invalid args `input` for command `arrange_widget_windows`: invalid length 2, expected fewer "
         "elements in "
         "array"},
        {"arrange_widget_windows", json::Object{{"input", json::Object{{"layout", 3}}}}, "main", false,
         "invalid args `input` for command `arrange_widget_windows`: invalid type: integer `3`, expected a "
         "string"},
        {"set_widget_window_position",
         json::Object{{"input", json::Object{{"bubbleType", "memo"}, {"x", 1.5}, {"y", 2}}}}, "main", false,
         "invalid args `input` for command `set_widget_window_position`: invalid type: floating point `1.5`, "
         "expected i32"},
        {"set_widget_window_position",
         json::Object{{"input", json::Object{{"bubbleType", "memo"}, {"y", 2}}}}, "main", false,
         "invalid args `input` for command `set_widget_window_position`: missing field `x`"},
        {"set_widget_window_position", json::Object{{"input", json::Array{"memo", nullptr, 7, 8}}}, "main",
         true, R"({"activeBubble":"memo")"},
        {"drag_widget_bar_window", drag_args(1), "main", false,
         "drag_widget_bar_window can only be called from a widget window"},
        {"drag_widget_bar_window", drag_args(1, "300"), "teroa-widget-bar", false,
         "invalid args `input` for command `drag_widget_bar_window`: invalid type: string \"300\", expected "
         "f64"},
        {"drag_widget_bar_window",
         json::Object{{"input", json::Array{nullptr, nullptr, 10, 6, 40, 200, nullptr, 640, 640}}},
         "teroa-widget-bar", true, R"({"placement":)"},
        {"drag_widget_bar_window", json::Object{{"input", json::Object{{"grabX", 1}, {"grabY", 1}}}},
         "teroa-widget-bar", false,
         "invalid args `input` for command `drag_widget_bar_window`: missing field `navHeight`"},
        {"set_widget_bar_preview_placement",
         json::Object{
             {"input", json::Object{{"currentOffsetTop", 0}, {"navHeight", 40}, {"nextOffsetTop", 0}}}},
         "teroa-widget-bar", false,
         "invalid args `input` for command `set_widget_bar_preview_placement`: missing field `placement`"},
        {"set_widget_bar_preview_placement", json::Object{{"input", json::Array{0, 40, 0, "above"}}},
         "teroa-widget-bar", true, R"({"placement":"above","state":{"activeBubble":"bar")"},
        {"move_widget_windows_to_monitor", json::Object{{"input", json::Array{"Primary"}}}, "main", false,
         "unknown monitor id: Primary"},
        {"close_onboarding_overlay", json::Object{}, "main", true, "null"},
        {"open_onboarding_overlay", json::Object{}, "main", true, "null"},
    };
    for (const Case& c : cases) {
        platform::CallOutcome reply = app().call(c.command, c.args, c.label);
        EXPECT_EQ(reply.ok, c.ok) << c.command << ": " << reply.body;
        // A success is compared by its start, since rfind from position 0 matches only there; an
        // error text must match in full.
        if (c.ok)
            EXPECT_EQ(reply.body.rfind(c.body, 0), 0u) << c.command << ": " << reply.body;
        else
            EXPECT_EQ(reply.body, c.body) << c.command;
    }
    EXPECT_TRUE(app().window_record("onboarding-overlay").has_value());
    // The overlay's close request passes the run-event handler, which keeps only "main".
    ASSERT_TRUE(app().call("close_onboarding_overlay").ok);
    // Let the close request go through the event handler before looking for the window.
    app().pump();
    EXPECT_FALSE(app().window_record("onboarding-overlay").has_value());
}

}  // namespace
}  // namespace teroa::app
