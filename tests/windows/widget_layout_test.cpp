/*
 * Checks how the widget layout is written to disk and, in more detail, how a saved text is read
 * and turned back into a store. The fixture tests go through the app's config folder and cover
 * file errors, while the loading tests build texts in memory. Those run in two stages:
 * `parse_widget_layout` accepts or refuses the text, and `widget_store_from_layout` then repairs
 * what was accepted, by moving the bar, joining repeated entries and correcting modes and flags. A
 * last test covers closing the widget windows.
 */
#include "windows/widget_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <limits>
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
        // The config folder is a subfolder that is not created here, so that saving has to make it
        // and a test can put something else in its place.
        config.config_dir = dir_ / "config";
        app_ = std::make_unique<platform::headless::HeadlessApp>(config);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Gives an empty text when there is no file.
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
    // With a plain file under the folder's name, the folder cannot be created. The operating
    // system's own message then has to appear in the error.
    std::ofstream(dir_ / "config") << "a file in the folder's place";
    Status written = persist_widget_store(*app_, *shared);
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("(os error "), std::string::npos) << written.error();
    shared->poison_for_test();
    EXPECT_EQ(persist_widget_store(*app_, *shared).error(), "widget state lock failed");
}

TEST_F(WidgetLayoutTest, LoadWithoutFileGivesTheDefaultStore) {
    // A missing file is the normal first start and not an error.
    EXPECT_EQ(*load_widget_window_layout(*app_), create_default_widget_store());
}

TEST_F(WidgetLayoutTest, DefaultStoreSavesByteForByteAsTheGoldenFile) {
    std::ifstream golden(
        std::filesystem::path(TEROA_FIXTURES_DIR) / "windows" / "default-widget-window-layout.json",
        std::ios::binary);
    std::stringstream expected;
    expected << golden.rdbuf();
    // An unreadable golden file would give an empty text, so that is ruled out before the
    // comparison.
    ASSERT_FALSE(expected.str().empty());
    auto shared = make_shared_widget_store(create_default_widget_store());
    ASSERT_TRUE(persist_widget_store(*app_, *shared).ok());
    EXPECT_EQ(file_text(), expected.str());
}

TEST_F(WidgetLayoutTest, LoadFailuresCarryTheReadersTextAndNothingIsWritten) {
    std::filesystem::create_directories(dir_ / "config");
    const auto path = dir_ / "config" / "widget-window-layout.json";
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before the load. The byte ff cannot occur in UTF-8, and the error comes from decoding and
    // not from the JSON reader.
    std::ofstream(path, std::ios::binary) << "{\"activeBubble\":\"todo\",\"bubbles\":[\xff]}";
    EXPECT_EQ(load_widget_window_layout(*app_).error(), "stream did not contain valid UTF-8");
    std::ofstream(path, std::ios::binary) << " \n ";
    EXPECT_EQ(load_widget_window_layout(*app_).error(), "EOF while parsing a value at line 1 column 0");
    // A layout that cannot be read stays on disk as it was and is not replaced by the default one.
    EXPECT_EQ(file_text(), " \n ");
    app_->fail_operation("config_dir", "no home");
    EXPECT_EQ(load_widget_window_layout(*app_).error(), "app_config_dir resolve failed: no home");
}

// A compact state text with the fields a case needs.
std::string state_text(const std::string& bubble, bool visible, std::int32_t x, std::int32_t y,
                       const std::string& mode = "DEFAULT") {
    WidgetWindowState state = new_widget_window_state(bubble, bubble);
    state.window_visible = visible;
    state.position = {x, y};
    state.mode = mode;
    return widget_state_json(state);
}

// `states` are finished JSON texts and go in as they are, repeated entries included. An empty
// `height` leaves the field out altogether.
std::string layout_text(const std::string& active, const std::string& height,
                        const std::vector<std::string>& states) {
    std::string text = "{\"activeBubble\":\"" + active + "\"";
    if (!height.empty()) text += ",\"barLayoutHeight\":" + height;
    text += ",\"bubbles\":[";
    for (std::size_t i = 0; i < states.size(); ++i)
        text += (i ? "," : "") + states[i];
    return text + "]}";
}

// On a refused text this notes the failure and returns an empty store, so a caller that compares
// two loads needs to know that the first one worked.
WidgetWindowStore load_text(const std::string& text) {
    Result<StoredWidgetWindowLayout> layout = parse_widget_layout(text);
    EXPECT_TRUE(layout.ok()) << layout.error() << "\n" << text;
    return layout.ok() ? widget_store_from_layout(*layout) : WidgetWindowStore{};
}

constexpr std::int32_t unplaced = std::numeric_limits<std::int32_t>::min();

TEST(WidgetLayoutLoad, TheBarMovesByTheDifferenceOfItsSavedLayoutHeight) {
    struct Case {
        const char* height;  // empty: a file from before the height was saved
        std::int32_t y;
        std::int32_t expected_y;
    };
    // y moves by the saved height minus 640, and a missing or null height counts as 220: 500 + 220
    // - 640 = 80. A moved y stops at 0, so 300 gives 0 and not -120, and at the largest 32-bit
    // value. When the height is already 640 nothing moves, and even -5 stays. The result is a
    // whole number: 660.4 moves 100 to 120.
    for (const Case& c : {Case{"", 500, 80}, Case{"", 300, 0}, Case{"", 420, 0}, Case{"", unplaced, unplaced},
                          Case{"null", 500, 80}, Case{"640", 500, 500}, Case{"640.0", -5, -5},
                          Case{"220", 500, 80}, Case{"660", 100, 120}, Case{"660.4", 100, 120},
                          Case{"1e300", 5, 2147483647}, Case{"-1e300", 5, 0}}) {
        WidgetWindowStore store = load_text(layout_text(
            "bar", c.height, {state_text("bar", true, 7, c.y), state_text("chat", true, 7, 500)}));
        EXPECT_EQ(store.states.at("bar").position, (WidgetWindowPosition{7, c.expected_y}))
            << c.height << " " << c.y;
        // Only the bar depends on the layout height; other bubbles keep their y whatever the file
        // says.
        EXPECT_EQ(store.states.at("chat").position.y, 500) << c.height;
    }
    // An unplaced x leaves the bar unplaced, so its y is not moved either.
    EXPECT_EQ(load_text(layout_text("bar", "", {state_text("bar", true, unplaced, 500)}))
                  .states.at("bar")
                  .position.y,
              500);
}

TEST(WidgetLayoutLoad, RepeatedEntriesKeepOneWholeState) {
    struct Case {
        const char* what;
        bool first_visible;
        std::int32_t first_x;
        bool second_visible;
        std::int32_t second_x;
        std::int32_t kept_x;
    };
    // A visible entry beats a hidden one. Between two equally visible entries a placed one beats
    // an unplaced one, and otherwise the first stays. The x values differ within each case, so x
    // alone tells which entry was kept.
    for (const Case& c : {Case{"only the second visible", false, 10, true, 20, 20},
                          Case{"only the first visible", true, 10, false, 20, 10},
                          Case{"hidden, first unplaced", false, unplaced, false, 20, 20},
                          Case{"hidden, both placed", false, 10, false, 20, 10},
                          Case{"visible, first unplaced", true, unplaced, true, 20, 20},
                          Case{"hidden, second unplaced", false, 10, false, unplaced, 10}}) {
        // GHOST is given to the first entry only, so that a mode mixed in from the other entry
        // would be noticed.
        std::string first = state_text("timer", c.first_visible, c.first_x, 1, "GHOST");
        std::string second = state_text("timer", c.second_visible, c.second_x, 2);
        WidgetWindowStore store = load_text(layout_text("timer", "640", {first, second}));
        ASSERT_EQ(store.states.size(), 1u) << c.what;
        const WidgetWindowState& kept = store.states.at("timer");
        EXPECT_EQ(kept.position.x, c.kept_x) << c.what;
        // Fields are never merged: the mode comes with the state that stays.
        EXPECT_EQ(kept.mode, c.kept_x == c.first_x ? "GHOST" : "DEFAULT") << c.what;
    }
}

TEST(WidgetLayoutLoad, NormalisesTypesModesAndTheFlagsTheyImply) {
    WidgetWindowState ghost = new_widget_window_state("memo");
    ghost.mode = "GHOST";
    ghost.click_through = true;
    // Two repairs in one state: the window id becomes the bubble type, and the lower-case mode,
    // which matches no known one, becomes DEFAULT.
    WidgetWindowState custom = new_widget_window_state("chat", "custom");
    custom.mode = "minimized";
    custom.window_visible = true;
    WidgetWindowState capital = new_widget_window_state("Timer");
    capital.window_visible = true;
    // A minimized menu is loaded hidden even if it was saved visible, and it is put back on top.
    // The bar below has the same mode and flag but stays visible.
    WidgetWindowState menu = new_widget_window_state("menu");
    menu.mode = "MINIMIZED";
    menu.window_visible = true;
    menu.always_on_top = false;
    WidgetWindowState bar = new_widget_window_state("bar");
    bar.mode = "MINIMIZED";
    bar.window_visible = true;
    WidgetWindowState agent = new_widget_window_state("agent");
    agent.always_on_top = false;
    // A height of 640 keeps the bar's shift out of this test. No entry is for schedule, the active
    // bubble, so the loader has to add one.
    StoredWidgetWindowLayout layout{"schedule", 640.0, {ghost, custom, capital, menu, bar, agent}};
    WidgetWindowStore store = widget_store_from_layout(layout);

    // The click-through flag saved with the ghost memo does not survive loading.
    EXPECT_FALSE(store.states.at("memo").click_through);
    EXPECT_EQ(store.states.at("chat").mode, "DEFAULT");
    EXPECT_EQ(store.states.at("chat").window_id, "chat");
    EXPECT_FALSE(store.states.at("chat").always_on_top);
    EXPECT_TRUE(store.states.at("todo").window_visible);  // "Timer" is no bubble type
    EXPECT_FALSE(store.states.at("menu").window_visible);
    EXPECT_TRUE(store.states.at("menu").always_on_top);
    EXPECT_TRUE(store.states.at("bar").window_visible);
    EXPECT_TRUE(store.states.at("agent").always_on_top);
    // The active bubble gets a state of its own when the file has none.
    EXPECT_EQ(store.active_bubble, "schedule");
    EXPECT_EQ(store.states.at("schedule"), new_widget_window_state("schedule", "schedule"));
}

TEST(WidgetLayoutLoad, ReadingRulesOfTheText) {
    const std::string plain = layout_text("chat", "640.0", {state_text("chat", true, 1, 2)});
    const WidgetWindowStore expected = load_text(plain);
    // Makes sure that the plain text really loaded. If it had been refused, the comparisons below
    // could pass on two empty stores.
    ASSERT_EQ(expected.active_bubble, "chat");
    // Byte-order marks first, then Unicode white space at both ends.
    EXPECT_EQ(load_text("\xEF\xBB\xBF\xEF\xBB\xBF \n\t" + plain + "\r\n\xE3\x80\x80"), expected);
    EXPECT_EQ(load_text("\xE3\x80\x80" + plain), expected);

    // Optional fields may be missing or null; the shortcut is not filled in.
    const WidgetWindowStore sparse = load_text(
        R"({"bubbles":[{"windowVisible":true,"trayVisible":false,"position":{"y":2,"x":1,"z":0},"mode":"DEFAULT",)"
        R"("dockOrbVisible":true,"clickThrough":false,"alwaysOnTop":false,"activeBubble":"todo","monitorId":null,)"
        R"("extra":[{"deep":1}]}],"activeBubble":"todo"})");
    const WidgetWindowState& todo = sparse.states.at("todo");
    EXPECT_EQ(todo.shortcut, std::nullopt);
    EXPECT_EQ(todo.monitor_id, std::nullopt);
    // The text has no window id, so this value comes from the bubble type.
    EXPECT_EQ(todo.window_id, "todo");
    EXPECT_EQ(todo.position, (WidgetWindowPosition{1, 2}));
    EXPECT_TRUE(todo.dock_orb_visible);

    // The array forms of all three records.
    const WidgetWindowStore arrays = load_text(
        R"(["memo",null,[["memo",false,false,false,"GHOST","DP-1",[3,4],"r-1",null,true,"x",true]]])");
    const WidgetWindowState& memo = arrays.states.at("memo");
    EXPECT_EQ(memo.position, (WidgetWindowPosition{3, 4}));
    EXPECT_EQ(memo.monitor_id, "DP-1");
    EXPECT_EQ(memo.selected_room_id, "r-1");
    EXPECT_EQ(memo.mode, "GHOST");
}

TEST(WidgetLayoutLoad, RefusedTextsNameTheFaultAndWhereTheReaderStood) {
    std::ifstream golden(
        std::filesystem::path(TEROA_FIXTURES_DIR) / "windows" / "default-widget-window-layout.json",
        std::ios::binary);
    std::stringstream pretty;
    pretty << golden.rdbuf();
    std::string without_position = pretty.str();
    // The search texts include the indentation, so the cut runs from the start of one key's line
    // to the start of the next. It takes the whole position with it and leaves valid JSON.
    const std::size_t from = without_position.find("      \"position\"");
    const std::size_t to = without_position.find("      \"selectedRoomId\"");
    without_position.erase(from, to - from);

    struct Case {
        std::string text;
        std::string error;
    };
    // The column is where the reader stood when it noticed the fault, counted from 1. A missing
    // field is noticed at the closing brace, column 2 of `{}`, and a repeated key at its closing
    // quote, column 37. An empty text gives column 0. 2147483648 is one more than a 32-bit
    // coordinate can hold. List records are refused both when they are too short and when they are
    // too long.
    const std::vector<Case> cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{}", "missing field `activeBubble` at line 1 column 2"},
        {without_position, "missing field `position` at line 17 column 5"},
        {R"({"activeBubble":"todo","activeBubble":"chat","bubbles":[]})",
         "duplicate field `activeBubble` at line 1 column 37"},
        {R"({"activeBubble":5,"bubbles":[]})",
         "invalid type: integer `5`, expected a string at line 1 column 17"},
        {R"({"activeBubble":"todo","bubbles":{}})",
         "invalid type: map, expected a sequence at line 1 column 35"},
        {R"({"activeBubble":"todo","barLayoutHeight":"640","bubbles":[]})",
         "invalid type: string \"640\", expected f64 at line 1 column 46"},
        {R"("todo")",
         "invalid type: string \"todo\", expected struct StoredWidgetWindowLayout at line 1 column 6"},
        {R"(["todo",null])",
         "invalid length 2, expected struct StoredWidgetWindowLayout with 3 elements at line 1 column 13"},
        {R"(["todo",null,[],1])", "invalid length 4, expected fewer elements in array at line 1 column 18"},
        {R"(["todo",null,[["todo"]]])",
         "invalid length 1, expected struct WidgetWindowState with 12 elements at line 1 column 22"},
        {R"(["todo",null,[["todo",false,false,false,"DEFAULT",null,[1],null,null,true,null,false]]])",
         "invalid length 1, expected struct WidgetWindowPosition with 2 elements at line 1 column 58"},
        {R"(["todo",null,[["todo",false,false,false,"DEFAULT",null,{"x":2147483648,"y":0},null,null,true,null,false]]])",
         "invalid value: integer `2147483648`, expected i32 at line 1 column 70"},
        {R"(["todo",null,[["todo",false,false,false,"DEFAULT",null,{"x":1.5,"y":0},null,null,true,null,false]]])",
         "invalid type: floating point `1.5`, expected i32 at line 1 column 63"},
        {R"({"activeBubble":"todo","bubbles":[{"activeBubble":"todo"}]})",
         "missing field `alwaysOnTop` at line 1 column 57"},
        {R"({"activeBubble":"todo","bubbles":[]} x)", "trailing characters at line 1 column 38"},
    };
    for (const Case& c : cases) {
        Result<StoredWidgetWindowLayout> parsed = parse_widget_layout(c.text);
        // Stops at the first text that is wrongly accepted, because there is no error to compare
        // then.
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
}

TEST(WidgetSurfaces, CloseAllTakesWidgetWindowsAndTheOverlayOnly) {
    platform::headless::HeadlessApp app;
    // `teroa-widget` lacks the dash and type of a widget label, so it has to be left open like the
    // main window.
    for (const char* label :
         {"main", "teroa-widget-bar", "teroa-widget-todo", "onboarding-overlay", "teroa-widget"}) {
        platform::WindowSpec spec;
        spec.label = label;
        ASSERT_TRUE(app.create_window(spec).ok());
    }
    // The failure is tied to one label, so destroying the other windows still works.
    app.fail_operation("destroy", "stuck", "teroa-widget-todo");
    // The window that would not go still counts: the count is of windows acted on.
    EXPECT_EQ(close_all_widget_surfaces(app), 3u);
    EXPECT_EQ(app.window_labels(), (std::vector<std::string>{"main", "teroa-widget", "teroa-widget-todo"}));
}

}  // namespace
}  // namespace teroa::windows
