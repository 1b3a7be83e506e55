#pragma once

#include <memory>
#include <string>

#include "core/guarded.h"

namespace teroa::windows {

inline constexpr const char* primary_monitor_id = "primary";
inline constexpr const char* monitor_state_lock_failed = "app monitor state lock failed";

// The preferred monitor of the main window and the widget; "primary" stands for the primary one.
struct AppMonitorPreferenceStore {
    std::string preferred_monitor_id = primary_monitor_id;
};

using SharedMonitorPreferenceStore = Guarded<AppMonitorPreferenceStore>;

inline std::shared_ptr<SharedMonitorPreferenceStore> make_shared_monitor_preference_store() {
    return std::make_shared<SharedMonitorPreferenceStore>(monitor_state_lock_failed);
}

}  // namespace teroa::windows
