/*
 * Pins the rules for widget state that need no window: text is normalised to a known bubble type,
 * mode or id, a store keyed by bubble type is activated and extended, and states are sorted and
 * written as JSON. Table-driven tests stream the input into the failure message, so a broken row
 * can be told from its neighbours. Each test builds its own store or states, so none depends on
 * another having run.
 */
#include "windows/widget_state.h"

#include <gtest/gtest.h>

namespace teroa::windows {
namespace {

using Opt = std::optional<std::string>;

TEST(WidgetState, NormalizeBubbleTypeIsExactAndFallsBackToTodo) {
    struct Case {
        Opt input;
        const char* expected;
    };
    const Case cases[] = {
        {std::nullopt, "todo"},   {"", "todo"},
        {"todo", "todo"},         {"Agent", "todo"},
        {" agent", "todo"},       {"agent ", "todo"},
        {"agent", "agent"},       {"menu", "menu"},
        {"bar", "bar"},           {"chat", "chat"},
        {"memo", "memo"},         {"timer", "timer"},
        {"alert", "alert"},       {"schedule", "schedule"},
        {"resource", "resource"}, {"Chat", "todo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalize_bubble_type(c.input), c.expected) << c.input.value_or("<none>");
}

// Unlike optional ids, modes are not trimmed before the comparison, so " GHOST" gives "DEFAULT"
// and not "GHOST".
TEST(WidgetState, NormalizeModeKeepsOnlyTheThreeExactModes) {
    const std::pair<const char*, const char*> cases[] = {
        {"MINIMIZED", "MINIMIZED"}, {"GHOST", "GHOST"},    {"TRANSLUCENT", "TRANSLUCENT"},
        {"DEFAULT", "DEFAULT"},     {"", "DEFAULT"},       {"minimized", "DEFAULT"},
        {"Ghost", "DEFAULT"},       {" GHOST", "DEFAULT"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(normalize_widget_mode(input), expected) << input;
}

// The result is not yet normalised: " chat " comes back with its blanks. The active bubble is
// "timer" in all rows, so an expected "timer" means that neither optional argument decided.
TEST(WidgetState, ResolveTargetPrefersBubbleTypeThenNonBlankWindowIdThenActive) {
    struct Case {
        Opt bubble_type;
        Opt window_id;
        const char* expected;
    };
    const Case cases[] = {
        {"", "chat", ""},                    // a present bubbleType wins, even empty
        {" chat ", std::nullopt, " chat "},  // and is not trimmed
        {std::nullopt, "  memo  ", "memo"},  // a window id is trimmed
        {std::nullopt, "   ", "timer"},      // a blank window id falls back to the active bubble
        {std::nullopt, "\u3000", "timer"},   // Unicode white space counts as blank
        {std::nullopt, std::nullopt, "timer"},
        {"agent", "memo", "agent"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_widget_target("timer", c.bubble_type, c.window_id), c.expected)
            << c.bubble_type.value_or("<none>") << "/" << c.window_id.value_or("<none>");
}

TEST(WidgetState, ActivateTargetOnFreshStoreTargetsTodoWithoutCreating) {
    WidgetWindowStore store = create_default_widget_store();
    WidgetWindowState& state = activate_widget_target(store, std::string(""), std::nullopt);
    EXPECT_EQ(state.active_bubble, "todo");
    EXPECT_EQ(state.window_id, std::nullopt);  // the first "todo" state keeps having none
    EXPECT_EQ(store.states.size(), 1u);
    EXPECT_EQ(store.active_bubble, "todo");
}

TEST(WidgetState, ActivateTargetCreatesStateKeyedAndIdentifiedByBubbleType) {
    WidgetWindowStore store = create_default_widget_store();
    // The type beats the window id, and "something-else" is dropped entirely: the new state uses
    // its type both as map key and as window id.
    WidgetWindowState& state =
        activate_widget_target(store, std::string("timer"), std::string("something-else"));
    EXPECT_EQ(state.active_bubble, "timer");
    EXPECT_EQ(state.window_id, Opt("timer"));
    EXPECT_EQ(store.active_bubble, "timer");
    ASSERT_EQ(store.states.size(), 2u);
    // A later call without a target goes to the active bubble, and an unknown id to "todo".
    EXPECT_EQ(&activate_widget_target(store, std::nullopt, std::nullopt), &store.states.at("timer"));
    // The id is trimmed to "Chat" first and still misses "chat" by its capital. The store's active
    // bubble moves away from "timer" along with the returned state.
    EXPECT_EQ(activate_widget_target(store, std::nullopt, std::string(" Chat ")).active_bubble, "todo");
    EXPECT_EQ(store.active_bubble, "todo");
}

TEST(WidgetState, NewStatesCarryTheirDefaults) {
    for (std::string_view id : widget_ids) {
        WidgetWindowState state = new_widget_window_state(id);
        // These three start above other windows; a type added to widget_ids is expected to start
        // without it unless it is listed here too.
        const bool on_top = id == "agent" || id == "menu" || id == "bar";
        EXPECT_EQ(state.always_on_top, on_top) << id;
        EXPECT_TRUE(state.tray_visible);
        EXPECT_FALSE(state.window_visible);
        EXPECT_FALSE(state.click_through);
        EXPECT_FALSE(state.dock_orb_visible);
        EXPECT_EQ(state.mode, "DEFAULT");
        // Unplaced is a sentinel and not an absent value: the JSON test below shows both
        // coordinates as -2147483648, the smallest 32-bit integer.
        EXPECT_FALSE(state.position.placed());
        EXPECT_EQ(state.shortcut, Opt("CommandOrControl+Shift+B"));
    }
    // The bubble type is stored unchanged, without normalisation.
    EXPECT_EQ(new_widget_window_state("Weird", std::string("w")).active_bubble, "Weird");
}

// Absent, empty and blank ids collapse into nullopt, so code that receives the result has a single
// case to test for. Tabs are trimmed as well as spaces.
TEST(WidgetState, NormalizeOptionalIdTrimsAndDropsBlank) {
    EXPECT_EQ(normalize_optional_id(std::nullopt), std::nullopt);
    EXPECT_EQ(normalize_optional_id(std::string("  ")), std::nullopt);
    EXPECT_EQ(normalize_optional_id(std::string("")), std::nullopt);
    EXPECT_EQ(normalize_optional_id(std::string(" room-1\t")), Opt("room-1"));
}

TEST(WidgetState, BubbleTypeFromLabel) {
    const std::pair<const char*, Opt> cases[] = {
        {"teroa-widget-bar", "bar"},     {"teroa-widget-menu", "menu"},
        {"teroa-widget-agent", "agent"}, {"teroa-widget-", "todo"},
        {"teroa-widget-xyz", "todo"},    {"teroa-widget-Agent", "todo"},
        {"teroa-widget", std::nullopt},  {"teroa-widget_bar", std::nullopt},
        {"main", std::nullopt},          {"onboarding-overlay", std::nullopt},
    };
    for (const auto& [label, expected] : cases)
        EXPECT_EQ(bubble_type_from_label(label), expected) << label;
    EXPECT_EQ(widget_window_label("menu"), "teroa-widget-menu");
}

TEST(WidgetState, BubbleOrderIndex) {
    const std::pair<const char*, double> cases[] = {
        {"todo", 0},     {"agent", 1}, {"chat", 2}, {"timer", 3}, {"memo", 4},  {"schedule", 5},
        {"resource", 6}, {"alert", 7}, {"bar", 0},  {"menu", 0},  {"Agent", 0}, {"", 0},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(bubble_order_index(id), expected) << id;
}

TEST(WidgetState, WindowKeyOrderIsByteOrderAndStable) {
    WidgetWindowState todo = new_widget_window_state("todo");  // no window id: sorts by bubble type
    WidgetWindowState bar = new_widget_window_state("bar", std::string("bar"));
    WidgetWindowState alert = new_widget_window_state("alert", std::string("alert"));
    WidgetWindowState agent = new_widget_window_state("agent", std::string("agent"));
    // The first byte is 0xC3. Compared as a signed char it would be negative and sort before the
    // ASCII keys, so this state checks that bytes are compared as unsigned.
    WidgetWindowState high = new_widget_window_state("x", std::string("\xc3\xa9"));  // above every ASCII key
    // This state and the next share the key "a" and enter the vector in this order. A sort that is
    // not stable could put "chat/a" ahead of "memo/a".
    WidgetWindowState first_a = new_widget_window_state("memo", std::string("a"));
    WidgetWindowState second_a = new_widget_window_state("chat", std::string("a"));
    WidgetWindowState prefix = new_widget_window_state("x", std::string("ag"));
    std::vector<WidgetWindowState> states = {high, todo, bar, first_a, alert, second_a, agent, prefix};
    sort_by_window_key(states);
    // The bubble type is recorded beside the key because the key alone could not tell the two "a"
    // states apart.
    std::vector<std::string> order;
    for (const auto& s : states)
        order.push_back(s.active_bubble + "/" + std::string(window_key(s)));
    EXPECT_EQ(order, (std::vector<std::string>{"memo/a", "chat/a", "x/ag", "agent/agent", "alert/alert",
                                               "bar/bar", "todo/todo", "x/\xc3\xa9"}));
}

// Keys come in alphabetical order and absent optionals are written as null instead of being left
// out, so the text is fixed byte for byte.
TEST(WidgetState, CompactJsonOfTheDefaultState) {
    WidgetWindowStore store = create_default_widget_store();
    EXPECT_EQ(widget_state_json(store.states.at("todo")),
              R"({"activeBubble":"todo","alwaysOnTop":false,"clickThrough":false,"dockOrbVisible":false,)"
              R"("mode":"DEFAULT","monitorId":null,"position":{"x":-2147483648,"y":-2147483648},)"
              R"("selectedRoomId":null,"shortcut":"CommandOrControl+Shift+B","trayVisible":true,)"
              R"("windowId":null,"windowVisible":false})");
}

TEST(WidgetState, IndentedJsonKeepsKeyOrderAndEscapes) {
    WidgetWindowState state = new_widget_window_state("chat", std::string("chat"));
    // The quotes inside the id must come out escaped, which the doubled backslashes in the
    // expected literal stand for.
    state.selected_room_id = "room \"7\"";
    state.position = {12, -3};
    EXPECT_EQ(widget_state_json_indented(state),
              "{\n"
              "  \"activeBubble\": \"chat\",\n"
              "  \"alwaysOnTop\": false,\n"
              "  \"clickThrough\": false,\n"
              "  \"dockOrbVisible\": false,\n"
              "  \"mode\": \"DEFAULT\",\n"
              "  \"monitorId\": null,\n"
              "  \"position\": {\n"
              "    \"x\": 12,\n"
              "    \"y\": -3\n"
              "  },\n"
              "  \"selectedRoomId\": \"room \\\"7\\\"\",\n"
              "  \"shortcut\": \"CommandOrControl+Shift+B\",\n"
              "  \"trayVisible\": true,\n"
              "  \"windowId\": \"chat\",\n"
              "  \"windowVisible\": false\n"
              "}");
}

// A poisoned store reports through the result of lock(), so a caller has to check ok() before it
// reaches for the states.
TEST(WidgetState, PoisonedStoreGivesItsText) {
    auto shared = make_shared_widget_store(create_default_widget_store());
    shared->poison_for_test();
    auto locked = shared->lock();
    ASSERT_FALSE(locked.ok());
    EXPECT_EQ(locked.error(), "widget state lock failed");
}

}  // namespace
}  // namespace teroa::windows
