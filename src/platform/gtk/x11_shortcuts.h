#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/accelerator.h"
#include "platform/shortcut.h"

namespace teroa::platform::gtk {

class GtkApp;

// Global shortcuts as passive key grabs on the root window. Each accelerator is grabbed four
// times (with and without NumLock and CapsLock) so that the lock keys do not hide a press.
class X11Shortcuts final : public GlobalShortcuts {
public:
    explicit X11Shortcuts(GtkApp& app);
    ~X11Shortcuts() override;

    void set_handler(ShortcutHandler handler) override;
    Status register_shortcut(std::string_view accelerator) override;
    Status unregister_shortcut(std::string_view accelerator) override;
    bool is_registered(std::string_view accelerator) override;

    // Loop thread: a key event from the root window.
    bool handle_key(unsigned keycode, unsigned state, bool pressed);

private:
    struct Grab {
        std::string text;
        Accelerator accelerator;
        unsigned keycode = 0;
        unsigned modifiers = 0;  // X modifier mask
    };
    Status grab(std::string text);
    Status ungrab(std::string_view text);
    unsigned lock_masks() const;

    GtkApp& app_;
    bool filter_installed_ = false;
    std::mutex handler_mutex_;
    ShortcutHandler handler_;
    std::vector<Grab> grabs_;  // loop thread only
    std::string held_;         // the accelerator whose key is down, loop thread only
};

}  // namespace teroa::platform::gtk
