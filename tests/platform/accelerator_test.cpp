/*
 * Feeds shortcut texts to parse_accelerator and checks either the modifier mask and key name that
 * come back or the exact error text. Two tables hold the accepted and the refused texts, and a
 * last test compares parsed values with each other. Modifiers are or-ed into one mask, so their
 * order in the text leaves no trace, while the key has to be the last part.
 */
#include "platform/accelerator.h"

#include <gtest/gtest.h>

namespace teroa::platform {
namespace {

TEST(Accelerator, ParsesModifiersAndKeyInAnyCase) {
    struct Case {
        const char* text;
        unsigned modifiers;
        const char* keysym;
    };
    // A plus sign both separates parts and can be the key. "Control++" ends in a second plus,
    // which is read as the key "plus", whereas in "Ctrl++B" a key still follows, so the gap counts
    // as an empty part.
    const Case cases[] = {
        {"CommandOrControl+Shift+B", modifier_control | modifier_shift, "b"},
        {"cmdorctrl+shift+b", modifier_control | modifier_shift, "b"},
        {" Ctrl + Alt + F5 ", modifier_control | modifier_alt, "F5"},
        {"Super+Space", modifier_super, "space"},
        {"Shift+ArrowUp", modifier_shift, "Up"},
        {"Control+Plus", modifier_control, "plus"},
        {"Control++", modifier_control, "plus"},
        {"Alt+,", modifier_alt, "comma"},
        {"F12", 0, "F12"},
        {"Option+Enter", modifier_alt, "Return"},
        {"Meta+7", modifier_super, "7"},
    };
    for (const Case& c : cases) {
        Result<Accelerator> parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(parsed->keysym, c.keysym) << c.text;
    }
}

TEST(Accelerator, RefusesTextsThatNameNoSingleKey) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Blanks around the text are dropped before it is quoted, so three spaces give the same
    // message as an empty text.
    const Case cases[] = {
        {"", "invalid accelerator \"\": no key"},
        {"   ", "invalid accelerator \"\": no key"},
        {"Ctrl+Shift", "invalid accelerator \"Ctrl+Shift\": no key"},
        {"Ctrl+A+B", "invalid accelerator \"Ctrl+A+B\": more than one key"},
        {"A+Ctrl", "invalid accelerator \"A+Ctrl\": modifier after the key"},
        {"Ctrl+Hyper", "invalid accelerator \"Ctrl+Hyper\": unknown key \"Hyper\""},
        {"Ctrl++B", "invalid accelerator \"Ctrl++B\": empty part"},
        {"Ctrl+F25", "invalid accelerator \"Ctrl+F25\": unknown key \"F25\""},
    };
    for (const Case& c : cases) {
        Result<Accelerator> parsed = parse_accelerator(c.text);
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
}

TEST(Accelerator, SpellingsOfOneCombinationAreEqual) {
    EXPECT_EQ(*parse_accelerator("CommandOrControl+Shift+B"), *parse_accelerator("shift+ctrl+b"));
    EXPECT_FALSE(*parse_accelerator("Ctrl+B") == *parse_accelerator("Ctrl+Shift+B"));
}

}  // namespace
}  // namespace teroa::platform
