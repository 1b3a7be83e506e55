#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"
#include "windows/widget_state.h"

// The widget layout file "widget-window-layout.json" in the configuration directory: the one
// persistent form of the widget store, saved after each change and loaded once at start.
namespace teroa::windows {

inline constexpr const char* widget_layout_file_name = "widget-window-layout.json";
// The bar window's layout height that every save records.
inline constexpr double widget_bar_layout_height = 640.0;

// The whole content of the file.
struct StoredWidgetWindowLayout {
    std::string active_bubble;
    std::optional<double> bar_layout_height;
    std::vector<WidgetWindowState> bubbles;

    friend bool operator==(const StoredWidgetWindowLayout&, const StoredWidgetWindowLayout&) = default;

    static constexpr std::string_view record_name = "StoredWidgetWindowLayout";
    static constexpr auto fields() {
        using L = StoredWidgetWindowLayout;
        return std::tuple{record::field("activeBubble", &L::active_bubble),
                          record::field("barLayoutHeight", &L::bar_layout_height),
                          record::field("bubbles", &L::bubbles)};
    }
};

// A layout taken from the store under its lock. Generations grow in the order snapshots are
// taken, so a save never puts an older snapshot over a newer one.
struct WidgetLayoutSnapshot {
    StoredWidgetWindowLayout layout;
    std::uint64_t generation = 0;
};

Result<std::filesystem::path> widget_layout_path(platform::App& app);

// The caller holds the store's lock: active bubble, 640.0 and copies of all states in window-key
// order.
WidgetLayoutSnapshot snapshot_widget_layout(const WidgetWindowStore& store);

// The file's text: indented two spaces per level, no final newline.
std::string widget_layout_text(const StoredWidgetWindowLayout& layout);

// Writes the snapshot (temporary file, then rename), unless a newer one was written already.
Status save_widget_window_layout(platform::App& app, const WidgetLayoutSnapshot& snapshot);

// Snapshots the shared store under its lock, releases it, then saves. The caller must not hold
// the lock.
Status persist_widget_store(platform::App& app, SharedWidgetWindowStore& store);

// Reads the file's text as a layout: leading byte-order marks and surrounding white space are
// dropped; failures carry the reader's text with its position.
Result<StoredWidgetWindowLayout> parse_widget_layout(std::string_view text);

// The store a layout gives: bubble types and modes normalised, the bar moved by the difference
// of its saved layout height, repeated entries merged (the visible one, else a placed one over an
// unplaced one, else the first).
WidgetWindowStore widget_store_from_layout(StoredWidgetWindowLayout layout);

// The stored layout, or the default store when there is no file. Never writes the file.
Result<WidgetWindowStore> load_widget_window_layout(platform::App& app);

}  // namespace teroa::windows
