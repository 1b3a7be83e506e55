/*
 * Converts the widget store to its layout file and back. Saving copies the store into a numbered
 * snapshot under the store's lock and writes the file after the lock is released. Loading reads
 * and checks the text, decodes it, and then normalises the entries into a store with one state per
 * bubble type. A missing file gives the default store, while unreadable or malformed content is an
 * error.
 */
#include "windows/widget_layout.h"

#include <atomic>

#include "core/json.h"
#include "core/record_text.h"
#include "core/unicode.h"
#include "windows/pixel_math.h"
#include "windows/preference_files.h"

namespace teroa::windows {

namespace {

// Shared by all snapshots of the process. It starts at 0, so the first snapshot gets generation 1.
std::atomic<std::uint64_t> last_layout_generation{0};

// A "bar" saved with a layout height other than 640 sits that much too low (or high) for the
// current bar window; files without the height come from the 220-pixel bar.
std::int32_t shifted_bar_y(std::int32_t y, double gap) {
    const std::int32_t moved = round_to_i32(static_cast<double>(y) - gap);
    // A bar saved at y 500 with a gap of 420 moves to 80; one saved at 300 would come to -120 and
    // is put at 0.
    return moved <= 0 ? 0 : moved;
}

// Of two states for the same key: the visible one; with equal visibility, a placed one over an
// unplaced earlier one; otherwise the earlier one.
bool later_replaces_earlier(const WidgetWindowState& earlier, const WidgetWindowState& later) {
    // When exactly one is visible, the later one wins precisely if it is that one.
    if (earlier.window_visible != later.window_visible) return later.window_visible;
    return !earlier.position.placed() && later.position.placed();
}

}  // namespace

Result<std::filesystem::path> widget_layout_path(platform::App& app) {
    Result<std::filesystem::path> dir = app.config_dir();
    if (!dir.ok()) return fail("app_config_dir resolve failed: " + dir.error());
    return *dir / widget_layout_file_name;
}

WidgetLayoutSnapshot snapshot_widget_layout(const WidgetWindowStore& store) {
    WidgetLayoutSnapshot snapshot;
    snapshot.layout.active_bubble = store.active_bubble;
    snapshot.layout.bar_layout_height = widget_bar_layout_height;
    for (const auto& [key, state] : store.states)
        snapshot.layout.bubbles.push_back(state);
    // Sorting gives the file a fixed order that does not depend on how the store iterates.
    sort_by_window_key(snapshot.layout.bubbles);
    snapshot.generation = last_layout_generation.fetch_add(1) + 1;
    return snapshot;
}

std::string widget_layout_text(const StoredWidgetWindowLayout& layout) {
    // The tree keeps the declared key order: the keys of both records are in byte order.
    return json::write_pretty(record::to_tree(layout));
}

Status save_widget_window_layout(platform::App& app, const WidgetLayoutSnapshot& snapshot) {
    TEROA_TRY(std::filesystem::path path, widget_layout_path(app));
    return write_preference_file(path, widget_layout_text(snapshot.layout), snapshot.generation);
}

Status persist_widget_store(platform::App& app, SharedWidgetWindowStore& store) {
    WidgetLayoutSnapshot snapshot;
    {
        TEROA_TRY(auto locked, store.lock());
        // The copy is complete when the block ends, so the slower file write does not hold up
        // other users of the store.
        snapshot = snapshot_widget_layout(*locked);
    }
    return save_widget_window_layout(app, snapshot);
}

Result<StoredWidgetWindowLayout> parse_widget_layout(std::string_view text) {
    // The marks go first, since white space that follows them is leading white space only once
    // they are gone.
    return record::decode_text<StoredWidgetWindowLayout>(unicode::trim(skip_byte_order_marks(text)));
}

WidgetWindowStore widget_store_from_layout(StoredWidgetWindowLayout layout) {
    // A saved height of 220 gives 640 - 220 = 420, the same gap as a file without the field; a
    // saved 640 gives 0.
    const double gap =
        layout.bar_layout_height ? widget_bar_layout_height - *layout.bar_layout_height : 420.0;
    WidgetWindowStore store;
    for (WidgetWindowState& state : layout.bubbles) {
        const std::string key = normalize_bubble_type(std::string_view(state.active_bubble));
        state.active_bubble = key;
        state.mode = normalize_widget_mode(state.mode);
        if (key == "agent" || key == "menu" || key == "bar") state.always_on_top = true;
        if (state.mode == mode_ghost) state.click_through = false;
        // Visibility is corrected before the merge below, so a minimized entry cannot win there by
        // a stale visible flag.
        if (state.mode == mode_minimized && key != "bar") state.window_visible = false;
        // A zero gap must skip the shift altogether: the shift raises negative values to 0, but a
        // bar may rightly be stored with a negative y.
        if (key == "bar" && gap != 0 && state.position.placed())
            state.position.y = shifted_bar_y(state.position.y, gap);
        state.window_id = key;
        // The first entry of a key is kept until a better one replaces it whole; fields of two
        // entries are not mixed.
        auto found = store.states.find(key);
        if (found == store.states.end()) {
            store.states.emplace(key, std::move(state));
        } else if (later_replaces_earlier(found->second, state)) {
            found->second = std::move(state);
        }
    }
    store.active_bubble = normalize_bubble_type(std::string_view(layout.active_bubble));
    // The active bubble has a state in the returned store even if the file listed none for it.
    if (store.states.find(store.active_bubble) == store.states.end())
        store.states.emplace(store.active_bubble,
                             new_widget_window_state(store.active_bubble, store.active_bubble));
    return store;
}

Result<WidgetWindowStore> load_widget_window_layout(platform::App& app) {
    TEROA_TRY(std::filesystem::path path, widget_layout_path(app));
    TEROA_TRY(std::optional<std::string> text, read_preference_file(path));
    if (!text) return create_default_widget_store();
    // Checked before parsing, so the decoder sees only valid UTF-8 and bad bytes get their own
    // error text.
    if (!unicode::is_valid_utf8(*text)) return fail(invalid_utf8_text);
    TEROA_TRY(StoredWidgetWindowLayout layout, parse_widget_layout(*text));
    return widget_store_from_layout(std::move(layout));
}

}  // namespace teroa::windows
