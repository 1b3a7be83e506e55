#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace teroa::platform {

struct TrayMenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
    std::optional<std::string> accelerator;
};

struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    enum class Button { left, right, middle };
    enum class ButtonState { down, up };
    Kind kind = Kind::click;
    Button button = Button::left;
    ButtonState state = ButtonState::up;
};

struct TraySpec {
    std::string id;
    std::string tooltip;
    std::optional<Icon> icon;
    std::vector<TrayMenuItem> menu;
    bool menu_on_left_click = false;
    // Both run on the event loop; the menu handler gets the chosen item's id.
    std::function<void(const std::string& item_id)> on_menu_event;
    std::function<void(const TrayIconEvent&)> on_icon_event;
};

// The built icon; it stays in the notification area as long as the handle lives.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual const std::string& id() const = 0;
    // Whether the desktop shows the icon now: a StatusNotifierWatcher took the item, or a system
    // tray embedded the XEmbed icon. It changes as panels come and go. Any thread.
    virtual bool shown() const = 0;
};

}  // namespace teroa::platform
