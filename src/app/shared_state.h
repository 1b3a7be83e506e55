#pragma once

#include <memory>
#include <optional>

#include "core/guarded.h"
#include "platform/tray.h"

namespace teroa::app {

inline constexpr const char* tray_state_lock_failed = "app tray state lock failed";

// The built tray icon, kept for the life of the process.
using AppTrayState = Guarded<std::shared_ptr<platform::TrayIcon>>;

inline std::shared_ptr<AppTrayState> make_tray_state() {
    return std::make_shared<AppTrayState>(tray_state_lock_failed);
}

}  // namespace teroa::app
