/*
 * Applies one step of a bubble resize. The request is clamped and remembered in the process-wide
 * size table, the target becomes active in the widget store, and an open window is fixed to the
 * new size unless it already has it. With the commit flag the size is also written to the local
 * database, as the last step, so a failed window call returns before anything is written there.
 */
#include "windows/bubble_resize.h"

#include <cmath>

#include "store/widget_bubble_sizes.h"
#include "windows/bubble_sizes.h"
#include "windows/pixel_math.h"
#include "windows/widget_windows.h"

namespace teroa::windows {

namespace {

// Records the size as sent and says whether it differs from what the window has; a poisoned
// table always sends.
bool size_needs_sending(std::string_view label, std::pair<std::int64_t, std::int64_t> size) {
    Result<AppliedWindowFlagTable::Lock> held = applied_window_flags().lock();
    if (!held.ok()) return true;
    auto found = (*held)->find(label);
    if (found == (*held)->end()) found = (*held)->emplace(std::string(label), AppliedWindowFlags{}).first;
    // Repeated drag frames that clamp to the same size stop here and cause no window calls.
    if (found->second.size == size) return false;
    found->second.size = size;
    return true;
}

}  // namespace

Result<WidgetWindowState> resize_widget_window(platform::App& app, store::LocalDbState& db,
                                               SharedWidgetWindowStore& store,
                                               const WidgetWindowResizeInput& input) {
    const std::string key = normalize_bubble_type(input.bubble_type);
    if (key == "menu" || key == "bar") return fail("bar/menu widget windows are not resizable");
    // Must come before the clamp, which lets NaN through; after it the sizes are whole and finite
    // and can be turned into integers.
    if (!std::isfinite(input.width) || !std::isfinite(input.height))
        return fail("widget size must be finite");

    const BubbleSize size = clamp_bubble_size(key, input.width, input.height);
    remember_bubble_size(key, size);

    WidgetWindowState copy;
    {
        TEROA_TRY(SharedWidgetWindowStore::Lock held, store.lock());
        // Copied under the lock so that the window and database work below runs without holding
        // the store.
        copy = activate_widget_target(*held, key, input.window_id);
    }

    const std::string label = widget_window_label(copy.active_bubble);
    // Without an open window the size is still remembered and, on commit, stored.
    if (std::shared_ptr<platform::Window> window = app.get_window(label)) {
        if (size_needs_sending(label, {round_to_i64(size.width), round_to_i64(size.height)})) {
            const platform::LogicalSize logical{size.width, size.height};
            // The old minimum is lifted first, because when shrinking from 500 to 400 it would be
            // above the new maximum. Ending with equal minimum and maximum pins the window to this
            // exact size.
            TEROA_CHECK(window->set_min_size(std::nullopt));
            TEROA_CHECK(window->set_max_size(logical));
            TEROA_CHECK(window->set_min_size(logical));
            TEROA_CHECK(window->set_size(logical));
        }
    }

    if (input.commit.value_or(false)) {
        TEROA_TRY(store::LocalDbState::Lock connection, db.lock());
        TEROA_CHECK(store::store_widget_bubble_size(*connection, key, round_to_i64(size.width),
                                                    round_to_i64(size.height)));
    }
    return copy;
}

}  // namespace teroa::windows
