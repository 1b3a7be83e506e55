#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/monitor_commands.h"
#include "windows/monitor_preference.h"
#include "windows/widget_state.h"

// Placing widget windows where they are told: the whole widget onto another monitor, or one
// window at an explicit offset.
namespace teroa::windows {

struct WidgetWindowPositionInput {
    std::optional<std::string> bubble_type;
    std::optional<std::string> window_id;
    std::int32_t x = 0;
    std::int32_t y = 0;
    static constexpr std::string_view record_name = "WidgetWindowPositionInput";
    static constexpr auto fields() {
        using I = WidgetWindowPositionInput;
        return std::tuple{record::field("bubbleType", &I::bubble_type),
                          record::field("windowId", &I::window_id), record::field("x", &I::x),
                          record::field("y", &I::y)};
    }
};

// Moves the window of `label` to a logical desktop point as a command of ours: it is marked as
// dragged so that it stays interactive, and the point is remembered as applied. No window: nothing.
Status move_widget_window_to(platform::App& app, std::string_view label, platform::LogicalPosition target);

// Makes the monitor the preferred one and moves every widget window onto it, each keeping its
// offset as far as it still fits. Replies every state of the store.
Result<std::vector<WidgetWindowState>> move_widget_windows_to_monitor(platform::App& app,
                                                                      SharedMonitorPreferenceStore& monitors,
                                                                      SharedWidgetWindowStore& store,
                                                                      const AppMonitorPreferenceInput& input);

// Puts the target's window at an offset from its monitor (only the bar is clamped), re-based onto
// the monitor that then holds its centre; saves and applies the state.
Result<WidgetWindowState> set_widget_window_position(platform::App& app,
                                                     SharedMonitorPreferenceStore& monitors,
                                                     SharedWidgetWindowStore& store,
                                                     const WidgetWindowPositionInput& input);

}  // namespace teroa::windows
