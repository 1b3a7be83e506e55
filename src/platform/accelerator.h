#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

// Accelerator texts of the "CommandOrControl+Shift+B" form: modifiers and one key joined by "+".
namespace teroa::platform {

enum AcceleratorModifier : unsigned {
    modifier_control = 1u << 0,
    modifier_shift = 1u << 1,
    modifier_alt = 1u << 2,
    modifier_super = 1u << 3,
};

struct Accelerator {
    unsigned modifiers = 0;
    std::string keysym;  // the X keysym name of the key: "b", "F5", "space", "Return"
    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Modifier and key names are matched without regard to letter case; blanks around each part are
// dropped. On this platform CommandOrControl and Command both stand for Control/Super as the
// desktop knows them: CommandOrControl is Control, Command/Super/Meta is the Super key.
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace teroa::platform
