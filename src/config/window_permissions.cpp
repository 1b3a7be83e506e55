/*
 * Decides whether a page may call a command, using two tables that are built and sorted at compile
 * time from lists of names. check_page_operation first lets the shell's own commands through for
 * local pages, then consults the denied table, then the allowed one, and finally tests the
 * caller's origin and window label against the grants it found. Lookups are binary searches, so
 * any table passed in must be sorted by operation. The built-in tables are constant and need no
 * locking.
 */
#include "config/window_permissions.h"

#include <algorithm>
#include <array>
#include <string>

#include "config/local_origin.h"

namespace teroa {

namespace {

using namespace std::string_view_literals;

// Grants and permissions hold spans, not copies, so this array and the grant below need static
// storage for as long as the tables are in use.
constexpr std::array kWidgetAndMainLabels{"teroa-widget-*"sv, "main"sv};
constexpr std::array kWidgetAndMainGrant{OperationGrant{true, kWidgetAndMainLabels}};

// What the main window and the widget windows may call. None of the window module's setters, nor
// show, hide, close and the like: windows change only through the shell's own commands. The
// opener's open_path is left out: it would carry no path scope, so any page could open any file
// or program, and no page needs it (files open through open_local_file).
constexpr std::array kAllowedOperationNames{
    // app
    "plugin:app|bundle_type"sv,
    "plugin:app|identifier"sv,
    "plugin:app|name"sv,
    "plugin:app|register_listener"sv,
    "plugin:app|remove_listener"sv,
    "plugin:app|supports_multiple_windows"sv,
    "plugin:app|version"sv,
    "plugin:app|framework_version"sv,
    // dialog
    "plugin:dialog|open"sv,
    // event
    "plugin:event|emit"sv,
    "plugin:event|emit_to"sv,
    "plugin:event|listen"sv,
    "plugin:event|unlisten"sv,
    // image
    "plugin:image|from_bytes"sv,
    "plugin:image|from_path"sv,
    "plugin:image|new"sv,
    "plugin:image|rgba"sv,
    "plugin:image|size"sv,
    // menu
    "plugin:menu|append"sv,
    "plugin:menu|create_default"sv,
    "plugin:menu|get"sv,
    "plugin:menu|insert"sv,
    "plugin:menu|is_checked"sv,
    "plugin:menu|is_enabled"sv,
    "plugin:menu|items"sv,
    "plugin:menu|new"sv,
    "plugin:menu|popup"sv,
    "plugin:menu|prepend"sv,
    "plugin:menu|remove"sv,
    "plugin:menu|remove_at"sv,
    "plugin:menu|set_accelerator"sv,
    "plugin:menu|set_as_app_menu"sv,
    "plugin:menu|set_as_help_menu_for_nsapp"sv,
    "plugin:menu|set_as_window_menu"sv,
    "plugin:menu|set_as_windows_menu_for_nsapp"sv,
    "plugin:menu|set_checked"sv,
    "plugin:menu|set_enabled"sv,
    "plugin:menu|set_icon"sv,
    "plugin:menu|set_text"sv,
    "plugin:menu|text"sv,
    // notification
    "plugin:notification|batch"sv,
    "plugin:notification|cancel"sv,
    "plugin:notification|check_permissions"sv,
    "plugin:notification|create_channel"sv,
    "plugin:notification|delete_channel"sv,
    "plugin:notification|get_active"sv,
    "plugin:notification|get_pending"sv,
    "plugin:notification|is_permission_granted"sv,
    "plugin:notification|list_channels"sv,
    "plugin:notification|notify"sv,
    "plugin:notification|permission_state"sv,
    "plugin:notification|register_action_types"sv,
    "plugin:notification|register_listener"sv,
    "plugin:notification|remove_active"sv,
    "plugin:notification|request_permission"sv,
    "plugin:notification|show"sv,
    // path
    "plugin:path|basename"sv,
    "plugin:path|dirname"sv,
    "plugin:path|extname"sv,
    "plugin:path|is_absolute"sv,
    "plugin:path|join"sv,
    "plugin:path|normalize"sv,
    "plugin:path|resolve"sv,
    "plugin:path|resolve_directory"sv,
    // resources
    "plugin:resources|close"sv,
    // tray
    "plugin:tray|get_by_id"sv,
    "plugin:tray|new"sv,
    "plugin:tray|remove_by_id"sv,
    "plugin:tray|set_icon"sv,
    "plugin:tray|set_icon_as_template"sv,
    "plugin:tray|set_icon_with_as_template"sv,
    "plugin:tray|set_menu"sv,
    "plugin:tray|set_show_menu_on_left_click"sv,
    "plugin:tray|set_temp_dir_path"sv,
    "plugin:tray|set_title"sv,
    "plugin:tray|set_tooltip"sv,
    "plugin:tray|set_visible"sv,
    // webview
    "plugin:webview|get_all_webviews"sv,
    "plugin:webview|internal_toggle_devtools"sv,
    "plugin:webview|webview_position"sv,
    "plugin:webview|webview_size"sv,
    // window: queries, plus dragging and the maximise toggle
    "plugin:window|activity_name"sv,
    "plugin:window|available_monitors"sv,
    "plugin:window|current_monitor"sv,
    "plugin:window|cursor_position"sv,
    "plugin:window|get_all_windows"sv,
    "plugin:window|inner_position"sv,
    "plugin:window|inner_size"sv,
    "plugin:window|internal_toggle_maximize"sv,
    "plugin:window|is_always_on_top"sv,
    "plugin:window|is_closable"sv,
    "plugin:window|is_decorated"sv,
    "plugin:window|is_enabled"sv,
    "plugin:window|is_focused"sv,
    "plugin:window|is_fullscreen"sv,
    "plugin:window|is_maximizable"sv,
    "plugin:window|is_maximized"sv,
    "plugin:window|is_minimizable"sv,
    "plugin:window|is_minimized"sv,
    "plugin:window|is_resizable"sv,
    "plugin:window|is_visible"sv,
    "plugin:window|monitor_from_point"sv,
    "plugin:window|outer_position"sv,
    "plugin:window|outer_size"sv,
    "plugin:window|primary_monitor"sv,
    "plugin:window|scale_factor"sv,
    "plugin:window|scene_identifier"sv,
    "plugin:window|start_dragging"sv,
    "plugin:window|theme"sv,
    "plugin:window|title"sv,
};

// The allowed table lists the devtools toggle; the denied table wins whatever the caller.
constexpr std::array kDeniedOperationNames{"plugin:webview|internal_toggle_devtools"sv};

// Gives every name the same shared grant, then sorts, because find_permission relies on the order.
// The name lists above can therefore stay grouped for reading: "version" stands before
// "framework_version" there but comes after it in the table.
template <std::size_t N>
constexpr std::array<OperationPermission, N> permission_table(const std::array<std::string_view, N>& names) {
    std::array<OperationPermission, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = OperationPermission{names[i], kWidgetAndMainGrant};
    std::sort(table.begin(), table.end(), [](const OperationPermission& a, const OperationPermission& b) {
        return a.operation < b.operation;
    });
    return table;
}

constexpr auto kAllowed = permission_table(kAllowedOperationNames);
constexpr auto kDenied = permission_table(kDeniedOperationNames);

// Works on sorted tables only: equal names are then neighbours, so comparing each entry with the
// one before it is enough. A table of one entry has no pair to compare and gives false.
template <std::size_t N>
constexpr bool has_duplicates(const std::array<OperationPermission, N>& table) {
    for (std::size_t i = 1; i < N; ++i) {
        if (table[i - 1].operation == table[i].operation) return true;
    }
    return false;
}
// A lookup returns the first of two equal entries, so the grants of a second one would be ignored
// without notice; a repeated name stops the build instead.
static_assert(!has_duplicates(kAllowed));

// The result points into the table and is null when the name is absent.
const OperationPermission* find_permission(std::span<const OperationPermission> table,
                                           std::string_view operation) {
    const auto it = std::lower_bound(
        table.begin(), table.end(), operation,
        [](const OperationPermission& entry, std::string_view name) { return entry.operation < name; });
    // lower_bound gives the first entry that is not less than the name, which may be a different
    // one: "plugin:app|nam" lands on "plugin:app|name". The equality test turns that into no
    // match.
    if (it == table.end() || it->operation != operation) return nullptr;
    return &*it;
}

Status refused(std::string_view command) {
    return fail("Command " + std::string(command) + " not allowed by ACL");
}

}  // namespace

const WindowPermissionTables& window_permission_tables() {
    // The spans refer to the arrays above, so no entry is copied. The false means that no
    // application manifest is present.
    static const WindowPermissionTables tables{kAllowed, kDenied, false};
    return tables;
}

// Remembers only the latest star. On a mismatch that star takes in one more character and matching
// restarts just after it, so no recursion is needed. For "*ab" and "aab", the first "a" matches,
// "b" then fails against the second "a", the star takes in the first "a", and "ab" matches the
// rest.
bool label_glob_matches(std::string_view pattern, std::string_view label) {
    std::size_t p = 0;
    std::size_t l = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (l < label.size()) {
        // Tested before the plain comparison, so a star in the pattern stays a wildcard even where
        // the label itself has a star.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = l;
        } else if (p < pattern.size() && pattern[p] == label[l]) {
            ++p;
            ++l;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    // The label is used up, so only stars, which can match nothing, may remain. "teroa-widget-*"
    // thus accepts "teroa-widget-", while "main" does not accept "mai".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

Status check_page_operation(const WindowPermissionTables& tables, std::string_view command,
                            const PageCaller& caller) {
    // An exact text comparison: a trailing slash or a different letter case makes the caller
    // non-local.
    const bool local = caller.origin == kLocalOrigin;
    const bool built_in = command.starts_with("plugin:");
    // This path consults neither table. With a manifest present, or for a page of another origin,
    // the shell's own commands go on below and need an allowed entry just as built-in ones do.
    if (!built_in && local && !tables.application_manifest_present) return ok_status();

    // Only the name counts here; the denied entry's grants are not looked at, so the refusal holds
    // for every window and origin. The devtools toggle is in both tables and is therefore refused
    // even to "main".
    if (find_permission(tables.denied, command) != nullptr) return refused(command);
    const OperationPermission* permission = find_permission(tables.allowed, command);
    if (permission == nullptr) return refused(command);
    // One fitting grant with one fitting label pattern is enough. A grant whose origin rule is not
    // met is skipped rather than ending the search, and a permission without grants ends in the
    // refusal below.
    for (const OperationGrant& grant : permission->grants) {
        if (grant.local_origin_only && !local) continue;
        for (const std::string_view pattern : grant.window_label_patterns) {
            if (label_glob_matches(pattern, caller.window_label)) return ok_status();
        }
    }
    return refused(command);
}

}  // namespace teroa
