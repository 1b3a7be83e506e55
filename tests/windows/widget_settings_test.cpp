/*
 * Checks the commands that change one setting of a widget window, from its mode to the shortcut,
 * and the decoding of their inputs. A command works on one target state, and naming a target also
 * makes it the active bubble; beyond that the commands differ in whether they save, touch an open
 * window or send events, and the tests pin down those differences. The shortcut input names no
 * bubble, so its text goes to the state targeted last. The order of calls inside a test therefore
 * matters, as even the getter moves the target.
 */
#include <gtest/gtest.h>

#include "support/db_test_helpers.h"
#include "windows/widget_command_fixture.h"
#include "windows/widget_settings.h"

// Inputs name only the fields a case sets; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace teroa::windows {
namespace {

using testing::WidgetCommandTest;

class WidgetSettingsTest : public WidgetCommandTest {
protected:
    // Fills in two fields and leaves the room and the clear flag unset, as when a page leaves them
    // out.
    WidgetWindowModeInput mode_input(std::string bubble, std::string mode) {
        WidgetWindowModeInput input;
        input.bubble_type = std::move(bubble);
        input.mode = std::move(mode);
        return input;
    }
    // Lists the recorded shortcut operations in call order, so that one comparison checks both
    // their order and that no others were made.
    std::vector<std::string> shortcut_ops() const {
        std::vector<std::string> out;
        for (const auto& op : app_->operations_on("shortcut"))
            out.push_back(op.name + " " + op.detail);
        return out;
    }
};

TEST_F(WidgetSettingsTest, ModeChangesTheStateAndAppliesItWithoutCreatingABubbleWindow) {
    struct Case {
        const char* name;
        std::string key;
        std::string mode;
        bool on_top_before;
        std::string mode_after;
        bool visible;
        bool on_top;
        bool bar_opened;
    };
    const std::vector<Case> cases = {
        {"ghost goes on top", "chat", "GHOST", false, "GHOST", true, true, false},
        {"lower-case minimized", "chat", "minimized", false, "DEFAULT", true, false, false},
        {"minimised bubble", "todo", "MINIMIZED", false, "MINIMIZED", false, false, true},
        {"minimised bar stays shown", "bar", "MINIMIZED", false, "MINIMIZED", true, true, false},
        {"minimised menu hidden", "menu", "MINIMIZED", false, "MINIMIZED", false, true, false},
        {"on top kept", "todo", "DEFAULT", true, "DEFAULT", true, true, false},
        {"off stays off", "todo", "DEFAULT", false, "DEFAULT", true, false, false},
    };
    for (const Case& c : cases) {
        for (const std::string& label : app().window_labels())
            if (auto w = app().get_window(label)) (void)w->destroy();
        (*store_->lock())->states.clear();
        // Both flags start true, so finding them false below shows that a mode change resets them.
        with_state(c.key, [&](WidgetWindowState& s) {
            s.always_on_top = c.on_top_before;
            s.click_through = true;
            s.dock_orb_visible = true;
        });
        auto changed = set_widget_window_mode(app(), *monitors_, *store_, mode_input(c.key, c.mode));
        ASSERT_TRUE(changed.ok()) << c.name << ": " << changed.error();
        EXPECT_EQ(changed->mode, c.mode_after) << c.name;
        EXPECT_EQ(changed->window_visible, c.visible) << c.name;
        EXPECT_EQ(changed->always_on_top, c.on_top) << c.name;
        EXPECT_FALSE(changed->click_through) << c.name;
        EXPECT_FALSE(changed->dock_orb_visible) << c.name;
        EXPECT_EQ(has_window("bar"), c.bar_opened) << c.name;
        if (c.key != "bar") {
            EXPECT_FALSE(has_window(c.key)) << c.name;
        }
        EXPECT_EQ(state_of(c.key), *changed) << c.name;
    }
}

TEST_F(WidgetSettingsTest, ModeTellsTheWindowAndRefreshesTheBar) {
    with_state("bar", [](WidgetWindowState& s) { s.window_visible = true; });
    auto changed = set_widget_window_mode(app(), *monitors_, *store_, mode_input("chat", "GHOST"));
    ASSERT_TRUE(changed.ok()) << changed.error();
    // The state event is addressed to chat's label although a mode change opens no chat window.
    // The refresh follows because the bar's state is visible.
    EXPECT_EQ(sent(), (std::vector<std::string>{"teroa-widget-window-state-changed -> teroa-widget-chat",
                                                "teroa-widget-bar-items-changed -> teroa-widget-bar"}));
    EXPECT_NE(layout_text_on_disk().find(R"("mode": "GHOST")"), std::string::npos);
}

TEST_F(WidgetSettingsTest, ModeRoomRules) {
    struct Case {
        std::optional<std::string> room;
        std::optional<bool> clear;
        std::optional<std::string> after;
    };
    // A non-blank room is trimmed and wins over the clear flag. A blank one counts as absent, and
    // then the flag decides between no room and the old r-1.
    for (const Case& c : std::vector<Case>{{"  ", true, {}},
                                           {"  ", false, "r-1"},
                                           {std::nullopt, std::nullopt, "r-1"},
                                           {" r-2 ", true, "r-2"}}) {
        // Put back on each pass, since the first case clears the room and would leave the second
        // nothing to keep.
        with_state("memo", [](WidgetWindowState& s) { s.selected_room_id = "r-1"; });
        WidgetWindowModeInput input = mode_input("memo", "DEFAULT");
        input.selected_room_id = c.room;
        input.clear_selected_room_id = c.clear;
        auto changed = set_widget_window_mode(app(), *monitors_, *store_, input);
        ASSERT_TRUE(changed.ok()) << changed.error();
        EXPECT_EQ(changed->selected_room_id, c.after) << c.room.value_or("none");
    }
}

TEST_F(WidgetSettingsTest, DockOrbSetsOrFlipsAndIsOnlyStored) {
    (*store_->lock())->active_bubble = "chat";
    // Without input the active bubble's flag is flipped: false to true here, back to false on the
    // second call.
    auto first = toggle_widget_dock_orb(app(), *store_, std::nullopt);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first->dock_orb_visible);
    EXPECT_EQ(first->active_bubble, "chat");
    EXPECT_FALSE(toggle_widget_dock_orb(app(), *store_, std::nullopt)->dock_orb_visible);
    // The second flip left the flag false, so it is set again to give the next call something to
    // change.
    with_state("chat", [](WidgetWindowState& s) { s.dock_orb_visible = true; });
    EXPECT_FALSE(
        toggle_widget_dock_orb(app(), *store_, WidgetBooleanInput{.enabled = false})->dock_orb_visible);
    EXPECT_TRUE(app().window_labels().empty());
    EXPECT_TRUE(sent().empty());
    EXPECT_NE(layout_text_on_disk().find(R"("dockOrbVisible": false)"), std::string::npos);
}

TEST_F(WidgetSettingsTest, OnTopAndClickThroughReachAnOpenWindow) {
    WidgetWindowState memo = with_state("memo", [](WidgetWindowState& s) { s.window_visible = true; });
    // The setters below apply to a window only if there is one, so memo gets its window first.
    ASSERT_TRUE(open_widget_window_instance(app(), *monitors_, memo).ok());
    auto on_top =
        set_widget_always_on_top(app(), *monitors_, *store_, {.bubble_type = "memo", .enabled = true});
    ASSERT_TRUE(on_top.ok()) << on_top.error();
    EXPECT_TRUE(on_top->always_on_top);
    EXPECT_TRUE(app().window_record("teroa-widget-memo")->always_on_top);
    auto through =
        set_widget_click_through(app(), *monitors_, *store_, {.bubble_type = "memo", .enabled = true});
    ASSERT_TRUE(through.ok()) << through.error();
    // Click-through reaches the window as ignoring cursor events. Unlike a mode change, neither
    // setter sends the page an event.
    EXPECT_TRUE(app().window_record("teroa-widget-memo")->ignore_cursor_events);
    EXPECT_TRUE(sent().empty());

    // Without a window the state is only stored; an application failure is the reply.
    auto alone =
        set_widget_always_on_top(app(), *monitors_, *store_, {.bubble_type = "chat", .enabled = true});
    ASSERT_TRUE(alone.ok());
    EXPECT_TRUE(state_of("chat").always_on_top);
    app().fail_operation("set_always_on_top", "refused", "teroa-widget-memo");
    auto failed =
        set_widget_always_on_top(app(), *monitors_, *store_, {.bubble_type = "memo", .enabled = false});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "refused");
    // The call before the failed one targeted chat, so memo on disk comes from the failed call: it
    // saves first and asks the window afterwards, and the refusal undoes nothing.
    EXPECT_NE(layout_text_on_disk().find(R"("activeBubble": "memo")"), std::string::npos);
}

TEST_F(WidgetSettingsTest, TrayFloatsAndGetOnlyTarget) {
    auto tray = update_widget_tray_state(app(), *store_, {.bubble_type = "todo", .enabled = false});
    ASSERT_TRUE(tray.ok());
    EXPECT_FALSE(tray->tray_visible);
    // Taken after the tray change, which does save, as the mark for the calls below, which must
    // leave the file alone.
    const std::string saved = layout_text_on_disk();

    ASSERT_TRUE(set_widget_floats_over_fullscreen(*store_, {.bubble_type = "chat", .enabled = true}).ok());
    EXPECT_EQ(store_copy().active_bubble, "chat");
    // The call makes chat active and creates its state, which equals a new one: enabled leaves no
    // trace in it.
    EXPECT_EQ(state_of("chat"), new_widget_window_state("chat", std::string("chat")));

    auto active = get_widget_window_state(*store_, std::nullopt);
    ASSERT_TRUE(active.ok());
    EXPECT_EQ(active->active_bubble, "chat");
    // Here a window id can choose the target, after trimming, whereas for an open it does not.
    // Reading a state this way also makes it active.
    auto memo = get_widget_window_state(*store_, WidgetWindowTargetInput{.window_id = "  memo  "});
    ASSERT_TRUE(memo.ok());
    EXPECT_EQ(memo->active_bubble, "memo");
    EXPECT_EQ(store_copy().active_bubble, "memo");
    EXPECT_EQ(layout_text_on_disk(), saved);  // neither saves
    EXPECT_TRUE(app().window_labels().empty());
}

TEST_F(WidgetSettingsTest, RegisterShortcutFlows) {
    (*store_->lock())->active_bubble = "todo";
    // Blank text is refused before the facility is asked for anything.
    auto empty = register_widget_shortcut(app(), *store_, {" \t "});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "widget shortcut cannot be empty");

    // Padded: the facility gets the trimmed text, the state keeps the spaces.
    auto first = register_widget_shortcut(app(), *store_, {"  Ctrl+Shift+B "});
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->shortcut, "  Ctrl+Shift+B ");
    EXPECT_EQ(app().registered_shortcuts(), (std::set<std::string>{"Ctrl+Shift+B"}));
    EXPECT_NE(layout_text_on_disk().find(R"("shortcut": "  Ctrl+Shift+B ")"), std::string::npos);

    // The same again: nothing unregistered or registered.
    app().clear_operations();
    // The comparison uses the trimmed text, so this equals the shortcut already held. The state
    // still takes the new spelling, without the spaces.
    ASSERT_TRUE(register_widget_shortcut(app(), *store_, {"Ctrl+Shift+B"}).ok());
    EXPECT_TRUE(shortcut_ops().empty());
    EXPECT_EQ(state_of("todo").shortcut, "Ctrl+Shift+B");

    // An empty text leaves the registration alone.
    ASSERT_FALSE(register_widget_shortcut(app(), *store_, {"  "}).ok());
    EXPECT_EQ(app().registered_shortcuts(), (std::set<std::string>{"Ctrl+Shift+B"}));

    // Another one replaces it, into the state that was targeted last.
    ASSERT_TRUE(get_widget_window_state(*store_, WidgetWindowTargetInput{.bubble_type = "memo"}).ok());
    auto second = register_widget_shortcut(app(), *store_, {"Alt+M"});
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(shortcut_ops(),
              (std::vector<std::string>{"unregister_shortcut Ctrl+Shift+B", "register_shortcut Alt+M"}));
    EXPECT_EQ(state_of("memo").shortcut, "Alt+M");
    EXPECT_EQ(state_of("todo").shortcut, "Ctrl+Shift+B");

    // Refused: the old one is gone, none is left and the store is untouched.
    const WidgetWindowStore before = store_copy();
    app().fail_operation("register_shortcut", "grab refused", "shortcut");
    auto refused = register_widget_shortcut(app(), *store_, {"Alt+X"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "failed to register widget shortcut: grab refused");
    EXPECT_TRUE(app().registered_shortcuts().empty());
    EXPECT_EQ(store_copy(), before);

    // With nothing held, the next success has nothing to unregister.
    app().clear_failures();
    app().clear_operations();
    // Alt+M was the one held before the refusal. Were it still remembered as held, this call would
    // see no change and register nothing.
    ASSERT_TRUE(register_widget_shortcut(app(), *store_, {"Alt+M"}).ok());
    EXPECT_EQ(shortcut_ops(), (std::vector<std::string>{"register_shortcut Alt+M"}));
}

TEST_F(WidgetSettingsTest, RegisteredButDroppedBehindOurBackIsRegisteredAgain) {
    ASSERT_TRUE(register_widget_shortcut(app(), *store_, {"Alt+M"}).ok());
    // Goes straight to the facility, past the command, which still remembers Alt+M as its own. The
    // next call must therefore look at what is really registered, not just at that memory.
    ASSERT_TRUE(app().shortcuts().unregister_shortcut("Alt+M").ok());
    ASSERT_TRUE(register_widget_shortcut(app(), *store_, {"Alt+M"}).ok());
    EXPECT_EQ(app().registered_shortcuts(), (std::set<std::string>{"Alt+M"}));
}

TEST_F(WidgetSettingsTest, InputsDecodeInBothFormsWithTheReaderTexts) {
    using teroa::testing::decode_page_input;
    // The array form gives the fields by position and needs all three, so the last is written out
    // as null; the object form goes by name.
    auto boolean = decode_page_input<WidgetBooleanInput>(R"(["chat", true, null])");
    ASSERT_TRUE(boolean.ok()) << boolean.error();
    EXPECT_EQ(boolean->bubble_type, "chat");
    EXPECT_TRUE(boolean->enabled);
    struct Case {
        std::string json;
        std::string error_end;
    };
    // Two elements are too few even though the third may be null, and four are too many. In the
    // object form a missing enabled is an error and has no default.
    const std::vector<Case> bad = {
        {R"({"bubbleType": "chat"})", "missing field `enabled`"},
        {R"(["chat", true])", "invalid length 2, expected struct WidgetBooleanInput with 3 elements"},
        {R"(["chat", true, null, 1])", "invalid length 4, expected fewer elements in array"},
        {R"({"enabled": "yes"})", "expected a boolean"},
    };
    for (const Case& c : bad) {
        auto decoded = decode_page_input<WidgetBooleanInput>(c.json);
        ASSERT_FALSE(decoded.ok()) << c.json;
        // The text is searched for anywhere in the error, so wording around it does not matter.
        EXPECT_NE(decoded.error().find(c.error_end), std::string::npos) << decoded.error();
    }
    auto mode = decode_page_input<WidgetWindowModeInput>(R"({"bubbleType": "memo"})");
    ASSERT_FALSE(mode.ok());
    EXPECT_NE(mode.error().find("missing field `mode`"), std::string::npos);
    // null does not stand for an empty shortcut; the field needs a text.
    auto shortcut = decode_page_input<WidgetShortcutInput>(R"({"shortcut": null})");
    ASSERT_FALSE(shortcut.ok());
    auto short_array = decode_page_input<WidgetShortcutInput>("[]");
    ASSERT_FALSE(short_array.ok());
    EXPECT_NE(short_array.error().find("struct WidgetShortcutInput with 1 element"), std::string::npos);
}

}  // namespace
}  // namespace teroa::windows
