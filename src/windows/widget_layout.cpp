#include "windows/widget_layout.h"

#include <vector>

#include "core/json.h"
#include "core/record.h"
#include "windows/preference_files.h"

namespace teroa::windows {

namespace {

constexpr double bar_layout_height = 640.0;

struct StoredWidgetWindowLayout {
    std::string active_bubble;
    std::optional<double> bar_layout_height;
    std::vector<WidgetWindowState> bubbles;

    static constexpr std::string_view record_name = "StoredWidgetWindowLayout";
    static constexpr auto fields() {
        using L = StoredWidgetWindowLayout;
        return std::tuple{record::field("activeBubble", &L::active_bubble),
                          record::field("barLayoutHeight", &L::bar_layout_height),
                          record::field("bubbles", &L::bubbles)};
    }
};

Result<std::filesystem::path> layout_path(platform::App& app) {
    Result<std::filesystem::path> dir = app.config_dir();
    if (!dir.ok()) return fail("app_config_dir resolve failed: " + dir.error());
    return *dir / widget_layout_file_name;
}

}  // namespace

std::string widget_layout_text(const WidgetWindowStore& store) {
    StoredWidgetWindowLayout layout;
    layout.active_bubble = store.active_bubble;
    layout.bar_layout_height = bar_layout_height;
    for (const auto& [key, state] : store.states)
        layout.bubbles.push_back(state);
    sort_by_window_key(layout.bubbles);
    // The tree keeps the declared key order: the keys of both records are in byte order.
    return json::write_pretty(record::to_tree(layout));
}

Status persist_widget_store(platform::App& app, SharedWidgetWindowStore& store) {
    std::string text;
    {
        TEROA_TRY(auto locked, store.lock());
        text = widget_layout_text(*locked);
    }
    TEROA_TRY(std::filesystem::path path, layout_path(app));
    return write_preference_file(path, text);
}

Result<WidgetWindowStore> load_widget_window_layout(platform::App& app) {
    TEROA_TRY(std::filesystem::path path, layout_path(app));
    TEROA_TRY(std::optional<std::string> text, read_preference_file(path));
    if (!text) return create_default_widget_store();
    TEROA_TRY(json::Value value, json::parse(skip_byte_order_marks(*text)));
    TEROA_TRY(StoredWidgetWindowLayout layout, record::decode<StoredWidgetWindowLayout>(value));
    WidgetWindowStore store;
    store.active_bubble = normalize_bubble_type(std::string_view(layout.active_bubble));
    for (WidgetWindowState& state : layout.bubbles) {
        std::string key = normalize_bubble_type(std::string_view(state.active_bubble));
        state.active_bubble = key;
        state.mode = normalize_widget_mode(state.mode);
        state.window_id = key;
        store.states.insert_or_assign(key, std::move(state));
    }
    if (store.states.find(store.active_bubble) == store.states.end())
        store.states.emplace(store.active_bubble,
                             new_widget_window_state(store.active_bubble, store.active_bubble));
    return store;
}

}  // namespace teroa::windows
