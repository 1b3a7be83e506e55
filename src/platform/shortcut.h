#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace teroa::platform {

enum class ShortcutState { pressed, released };

// One handler for every registered accelerator ("CommandOrControl+Shift+B"); it runs on the loop.
using ShortcutHandler = std::function<void(const std::string& accelerator, ShortcutState state)>;

class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;
    virtual void set_handler(ShortcutHandler handler) = 0;
    virtual Status register_shortcut(std::string_view accelerator) = 0;
    virtual Status unregister_shortcut(std::string_view accelerator) = 0;
    virtual bool is_registered(std::string_view accelerator) = 0;
};

}  // namespace teroa::platform
