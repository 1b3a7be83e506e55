/*
 * Turns an accelerator text into modifier bits and one keysym name. The parser splits the text at
 * "+", trims each part and looks it up first as a modifier, then as a key. Modifiers must come
 * before the key, and exactly one key is required; the first part that breaks a rule ends the
 * parse with an error quoting the trimmed text. The lookup tables are spelled in lower case, so
 * names are lowered before they are compared.
 */
#include "platform/accelerator.h"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace teroa::platform {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, which a plain char can hold for bytes outside
    // ASCII, hence the cast to unsigned char.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Expects `name` in lower case already, and writes `modifier` only when it returns true.
bool modifier_of(const std::string& name, unsigned& modifier) {
    static const std::array<std::pair<const char*, unsigned>, 12> names{{
        {"commandorcontrol", modifier_control},
        {"cmdorctrl", modifier_control},
        {"commandorctrl", modifier_control},
        {"cmdorcontrol", modifier_control},
        {"control", modifier_control},
        {"ctrl", modifier_control},
        {"shift", modifier_shift},
        {"alt", modifier_alt},
        {"option", modifier_alt},
        {"command", modifier_super},
        {"cmd", modifier_super},
        {"super", modifier_super},
    }};
    for (const auto& [candidate, value] : names) {
        if (name == candidate) {
            modifier = value;
            return true;
        }
    }
    if (name == "meta") {
        modifier = modifier_super;
        return true;
    }
    return false;
}

// The keysym name of a key part, or empty when it names no key.
std::string keysym_of(std::string_view part) {
    // A single character is taken as the key itself: "B" gives "b", "!" gives "exclam" without
    // adding Shift. One that is not in the table, such as a double quote, gives the empty name.
    if (part.size() == 1) {
        unsigned char c = static_cast<unsigned char>(part[0]);
        if (std::isalpha(c)) return std::string(1, static_cast<char>(std::tolower(c)));
        if (std::isdigit(c)) return std::string(1, static_cast<char>(c));
        static const std::array<std::pair<char, const char*>, 23> punctuation{{
            {'+', "plus"},       {',', "comma"},       {'.', "period"},      {'/', "slash"},
            {';', "semicolon"},  {'\'', "apostrophe"}, {'[', "bracketleft"}, {']', "bracketright"},
            {'\\', "backslash"}, {'-', "minus"},       {'=', "equal"},       {'`', "grave"},
            {'!', "exclam"},     {'@', "at"},          {'#', "numbersign"},  {'$', "dollar"},
            {'%', "percent"},    {'^', "asciicircum"}, {'&', "ampersand"},   {'*', "asterisk"},
            {'(', "parenleft"},  {')', "parenright"},  {'~', "asciitilde"},
        }};
        for (const auto& [ch, name] : punctuation)
            if (ch == part[0]) return name;
        return {};
    }
    std::string name = lower(part);
    // Only an "f" followed by nothing but digits is a function key; other names starting with "f"
    // go on to the table below.
    if (name.size() >= 2 && name[0] == 'f') {
        bool digits = true;
        for (std::size_t i = 1; i < name.size(); ++i)
            digits = digits && std::isdigit(static_cast<unsigned char>(name[i]));
        if (digits) {
            int number = std::stoi(name.substr(1));
            // Rebuilt from the number, so "f05" gives "F5"; "f0" and "f25" are out of range and
            // name no key.
            if (number >= 1 && number <= 24) return "F" + std::to_string(number);
            return {};
        }
    }
    static const std::array<std::pair<const char*, const char*>, 27> named{{
        {"space", "space"},
        {"enter", "Return"},
        {"return", "Return"},
        {"tab", "Tab"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "Page_Up"},
        {"pagedown", "Page_Down"},
        {"up", "Up"},
        {"down", "Down"},
        {"left", "Left"},
        {"right", "Right"},
        {"arrowup", "Up"},
        {"arrowdown", "Down"},
        {"arrowleft", "Left"},
        {"arrowright", "Right"},
        {"plus", "plus"},
        {"printscreen", "Print"},
        {"numlock", "Num_Lock"},
        {"scrolllock", "Scroll_Lock"},
        {"capslock", "Caps_Lock"},
        {"pause", "Pause"},
    }};
    for (const auto& [candidate, keysym] : named)
        if (name == candidate) return keysym;
    return {};
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
    std::string whole(trim(text));
    if (whole.empty()) return fail("invalid accelerator \"\": no key");
    // "+" is also a key: a trailing "++" is the plus key after a modifier.
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        char c = whole[i];
        // A "+" separates parts unless it is the last character and nothing but blanks precede it
        // in its part. "Ctrl++" splits at the first "+" and keeps the second, giving "Ctrl" and
        // "+"; a lone "+" is the plus key. In "Ctrl++B" the second "+" is not last, so it leaves
        // an empty part, which is refused below.
        if (c == '+' && !(trim(current).empty() && (i + 1 == whole.size()))) {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // Pushed even when empty, so that "Ctrl+" fails as an empty part instead of passing as "Ctrl".
    parts.push_back(current);

    // "CommandOrControl+Shift+B" ends with modifiers 1 | 2 = 3 and keysym "b".
    Accelerator accelerator;
    bool have_key = false;
    for (const std::string& raw : parts) {
        std::string_view part = trim(raw);
        if (part.empty()) return fail("invalid accelerator \"" + whole + "\": empty part");
        unsigned modifier = 0;
        if (modifier_of(lower(part), modifier)) {
            if (have_key) return fail("invalid accelerator \"" + whole + "\": modifier after the key");
            // Naming a modifier twice changes nothing: "Ctrl+Control+B" equals "Ctrl+B".
            accelerator.modifiers |= modifier;
            continue;
        }
        if (have_key) return fail("invalid accelerator \"" + whole + "\": more than one key");
        std::string keysym = keysym_of(part);
        if (keysym.empty())
            return fail("invalid accelerator \"" + whole + "\": unknown key \"" + std::string(part) + "\"");
        accelerator.keysym = std::move(keysym);
        have_key = true;
    }
    // Reached with modifiers alone, as in "Ctrl+Shift".
    if (!have_key) return fail("invalid accelerator \"" + whole + "\": no key");
    return accelerator;
}

}  // namespace teroa::platform
