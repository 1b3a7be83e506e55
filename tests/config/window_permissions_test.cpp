/*
 * Checks the decision on whether a page may run a command, the permission tables behind the
 * built-in operations, and the wildcard match on window labels. One list of cases drives
 * check_page_operation() with a command, a label and an origin, and compares both the verdict and
 * the exact refusal text. The other tests look directly at the tables and at label_glob_matches(),
 * so a wrong verdict can be narrowed down to the data or to the matching.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "config/local_origin.h"
#include "config/window_permissions.h"

namespace teroa {
namespace {

constexpr std::string_view kOtherOrigin = "https://evil.example";

// The same wording is expected whatever the reason for the refusal: foreign origin, unmatched
// label, denied entry or unknown name.
std::string refusal(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

// Commands without the plugin: prefix depend on the origin alone in these cases, while prefixed
// ones also need a matching label and a known operation. The origin is compared whole, so a host
// with an extra .evil suffix, an empty origin and an http origin are all refused. One trailing
// space after listen is enough to make the operation unknown.
TEST(WindowPermissions, DecidesByLabelOriginAndOperation) {
    struct Case {
        std::string label;
        std::string_view origin;
        std::string command;
        bool allowed;
    };
    const std::vector<Case> cases{
        // The shell's own commands pass for our pages in every window, the overlay included.
        {"main", kLocalOrigin, "search_local_files", true},
        {"onboarding-overlay", kLocalOrigin, "close_onboarding_overlay", true},
        {"some-other-window", kLocalOrigin, "quit_app", true},
        // ... and never for a page of another origin, whatever the window.
        {"main", kOtherOrigin, "search_local_files", false},
        {"teroa-widget-todo", kOtherOrigin, "open_widget_window", false},
        {"main", "teroa://localhost.evil", "quit_app", false},
        {"main", "", "quit_app", false},
        {"main", "http://localhost", "quit_app", false},
        // Built-in operations: main and every widget window.
        {"main", kLocalOrigin, "plugin:event|listen", true},
        {"teroa-widget-bar", kLocalOrigin, "plugin:window|start_dragging", true},
        {"teroa-widget-todo", kLocalOrigin, "plugin:window|outer_position", true},
        {"teroa-widget-chat", kLocalOrigin, "plugin:window|current_monitor", true},
        {"teroa-widget-", kLocalOrigin, "plugin:event|emit", true},
        {"main", kLocalOrigin, "plugin:notification|notify", true},
        {"teroa-widget-menu", kLocalOrigin, "plugin:notification|request_permission", true},
        {"main", kLocalOrigin, "plugin:dialog|open", true},
        {"main", kLocalOrigin, "plugin:app|version", true},
        {"main", kLocalOrigin, "plugin:window|internal_toggle_maximize", true},
        // Labels must match a pattern whole and exactly.
        {"main2", kLocalOrigin, "plugin:event|listen", false},
        {"Main", kLocalOrigin, "plugin:event|listen", false},
        {"xmain", kLocalOrigin, "plugin:event|listen", false},
        {"teroa-widget", kLocalOrigin, "plugin:event|listen", false},
        {"Teroa-widget-bar", kLocalOrigin, "plugin:event|listen", false},
        // The overlay gets no built-in operation.
        {"onboarding-overlay", kLocalOrigin, "plugin:event|listen", false},
        {"onboarding-overlay", kLocalOrigin, "plugin:window|start_dragging", false},
        // A granted operation from another origin is refused.
        {"main", kOtherOrigin, "plugin:event|listen", false},
        // Denied wins over allowed, in every window.
        {"main", kLocalOrigin, "plugin:webview|internal_toggle_devtools", false},
        {"teroa-widget-bar", kLocalOrigin, "plugin:webview|internal_toggle_devtools", false},
        // Setters and window actions are the shell's commands' business.
        {"teroa-widget-todo", kLocalOrigin, "plugin:window|set_size", false},
        {"teroa-widget-todo", kLocalOrigin, "plugin:window|set_position", false},
        {"teroa-widget-todo", kLocalOrigin, "plugin:window|set_min_size", false},
        {"teroa-widget-todo", kLocalOrigin, "plugin:window|hide", false},
        {"main", kLocalOrigin, "plugin:window|close", false},
        {"main", kLocalOrigin, "plugin:window|start_resize_dragging", false},
        // The opener offers nothing to pages: links go through open_external_url, files
        // through open_local_file.
        {"main", kLocalOrigin, "plugin:opener|open_url", false},
        {"main", kLocalOrigin, "plugin:opener|open_path", false},
        {"main", kLocalOrigin, "plugin:opener|reveal_item_in_dir", false},
        {"main", kLocalOrigin, "plugin:global-shortcut|register", false},
        // Names that exist nowhere are refused before any lookup.
        {"main", kLocalOrigin, "plugin:window|no_such_operation", false},
        {"main", kLocalOrigin, "plugin:", false},
        {"main", kLocalOrigin, "plugin:event|listen ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + " " + std::string(c.origin) + " " + c.command);
        const Status decision = check_page_operation(c.command, PageCaller{c.label, c.origin});
        EXPECT_EQ(decision.ok(), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(decision.error(), refusal(c.command));
        }
    }
}

// Guards the tables as a whole, so that a permission added or dropped by mistake changes a count
// even if no case above names it.
TEST(WindowPermissions, TablesGrantOnlyQueriesOfTheWindowModule) {
    const WindowPermissionTables& tables = window_permission_tables();
    // The totals are exact: adding or removing one allowed operation means changing 110 here, and
    // 29 below as well if it belongs to the window module.
    EXPECT_EQ(tables.allowed.size(), 110u);
    // denied[0] is read next and needs an entry to be there.
    ASSERT_EQ(tables.denied.size(), 1u);
    EXPECT_EQ(tables.denied[0].operation, "plugin:webview|internal_toggle_devtools");
    EXPECT_FALSE(tables.application_manifest_present);
    // A new operation has to go in at its sorted place: plugin:event|listen, for example, comes
    // before plugin:window|outer_position.
    EXPECT_TRUE(std::is_sorted(tables.allowed.begin(), tables.allowed.end(),
                               [](const auto& a, const auto& b) { return a.operation < b.operation; }));
    std::size_t window_operations = 0;
    for (const OperationPermission& permission : tables.allowed) {
        // Exactly one grant per operation is what lets grants[0] stand for the whole entry in the
        // next check.
        ASSERT_EQ(permission.grants.size(), 1u) << permission.operation;
        EXPECT_TRUE(permission.grants[0].local_origin_only);
        // The prefix includes the bar, so a module whose name merely begins with window would not
        // be counted.
        if (permission.operation.starts_with("plugin:window|")) {
            ++window_operations;
            EXPECT_FALSE(permission.operation.starts_with("plugin:window|set_")) << permission.operation;
        }
    }
    EXPECT_EQ(window_operations, 29u);
}

// A star stands for any run of characters, the empty run included, and the pattern has to use up
// the whole label. Letters are not shared between parts: a*a*a needs three of them, so aaa matches
// with two empty runs while aa fails. In a*b*c against aXbYc- the stars take X and Y, c matches,
// and the leftover dash makes the result false.
TEST(WindowPermissions, GlobMatchesWholeLabels) {
    struct Case {
        std::string_view pattern;
        std::string_view label;
        bool matches;
    };
    const std::vector<Case> cases{
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "mai", false},
        {"main", "", false},
        {"", "", true},
        {"*", "", true},
        {"*", "anything", true},
        {"teroa-widget-*", "teroa-widget-", true},
        {"teroa-widget-*", "teroa-widget-bar", true},
        {"teroa-widget-*", "teroa-widget", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYc-", false},
        {"*-bar", "teroa-widget-bar", true},
        {"**", "x", true},
        {"a*a*a", "aaa", true},
        {"a*a*a", "aa", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(label_glob_matches(c.pattern, c.label), c.matches) << c.pattern << " / " << c.label;
    }
}

}  // namespace
}  // namespace teroa
