#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_preference.h"
#include "windows/widget_state.h"

// A page reports that it has loaded. A widget window may be shown from then on; a test switch
// opens all eight bubbles at once instead.
namespace teroa::windows {

inline constexpr const char* app_ready_reply = "teroa-tauri-ready";
inline constexpr const char* widget_qa_all_variable = "TEROA_TAURI_WIDGET_QA_ALL";

struct AppReadyInput {
    std::optional<bool> qa_all_widgets;
    std::optional<std::string> selected_room_id;
    std::optional<bool> surface_ready_only;  // accepted; changes nothing
    static constexpr std::string_view record_name = "AppReadyInput";
    static constexpr auto fields() {
        using I = AppReadyInput;
        return std::tuple{record::field("qaAllWidgets", &I::qa_all_widgets),
                          record::field("selectedRoomId", &I::selected_room_id),
                          record::field("surfaceReadyOnly", &I::surface_ready_only)};
    }
};

// Whether the environment allows the test opening: the variable is exactly 1, yes, YES, true or
// TRUE.
bool widget_qa_all_allowed();

// Replies "teroa-tauri-ready". `window` is the calling window.
Result<std::string> app_ready(platform::App& app, platform::Window& window, SharedMonitorPreferenceStore& monitors,
                              SharedWidgetWindowStore& store, const std::optional<AppReadyInput>& input);

}  // namespace teroa::windows
