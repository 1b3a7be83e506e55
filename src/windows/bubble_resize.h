#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "store/local_db.h"
#include "windows/widget_state.h"

// Resizing a bubble by its handle in the page: every frame of the drag sets the clamped size on
// the size table and the window, and the release commits it to the local store.
namespace teroa::windows {

struct WidgetWindowResizeInput {
    std::optional<std::string> bubble_type;
    std::optional<bool> commit;
    double height = 0;
    double width = 0;
    std::optional<std::string> window_id;

    static constexpr std::string_view record_name = "WidgetWindowResizeInput";
    static constexpr auto fields() {
        using I = WidgetWindowResizeInput;
        return std::tuple{record::field("bubbleType", &I::bubble_type), record::field("commit", &I::commit),
                          record::field("height", &I::height), record::field("width", &I::width),
                          record::field("windowId", &I::window_id)};
    }
};

// The table keeps the clamped size even when a later step fails. The layout file is not saved and
// no event is sent.
Result<WidgetWindowState> resize_widget_window(platform::App& app, store::LocalDbState& db,
                                               SharedWidgetWindowStore& store,
                                               const WidgetWindowResizeInput& input);

}  // namespace teroa::windows
