#pragma once

#include "platform/dialogs.h"
#include "platform/notifications.h"
#include "platform/tray.h"

namespace teroa::platform::gtk {

class GtkApp;

// The folder picker (GtkFileChooserNative, on the loop) and desktop notifications over the session
// bus.
class GtkFacilities final : public Dialogs, public Notifications {
public:
    explicit GtkFacilities(GtkApp& app) : app_(app) {}

    void pick_folder(std::string title,
                     std::function<void(std::optional<std::filesystem::path>)> done) override;
    Status notify(std::string_view title, std::string_view body) override;

private:
    GtkApp& app_;
};

// A StatusNotifierItem with a D-Bus menu when a watcher runs on the session bus, else an XEmbed
// status icon (shown once a tray manager appears). Loop thread only.
Result<std::shared_ptr<TrayIcon>> create_tray_icon(TraySpec spec);

}  // namespace teroa::platform::gtk
