#pragma once

#include <span>
#include <string_view>

#include "core/result.h"

namespace teroa {

// One grant of a built-in operation: it applies to pages of our own origin in windows whose label
// matches one of the patterns.
struct OperationGrant {
    bool local_origin_only = true;
    std::span<const std::string_view> window_label_patterns;
};

struct OperationPermission {
    std::string_view operation;  // "plugin:" module "|" operation
    std::span<const OperationGrant> grants;
};

// Which of the framework's built-in operations pages may call. Constant data, sorted by operation.
struct WindowPermissionTables {
    std::span<const OperationPermission> allowed;
    std::span<const OperationPermission> denied;
    // Without an application manifest the shell's own commands bypass both tables for local pages.
    bool application_manifest_present = false;
};

const WindowPermissionTables& window_permission_tables();

// Who is calling, as the backend knows it; nothing here comes from the page itself.
struct PageCaller {
    std::string_view window_label;
    std::string_view origin;  // the calling page's origin, e.g. "teroa://localhost"
};

// "*" matches any run of characters, the empty run included; every other character itself. The
// whole label must be consumed.
bool label_glob_matches(std::string_view pattern, std::string_view label);

// Decides one call from a page before anything is looked up: the shell's own commands pass for
// pages of our origin in every window; a built-in operation ("plugin:...") passes only when the
// allowed table grants it to the caller and the denied table does not list it. A refusal's text
// is "Command <name> not allowed by ACL".
Status check_page_operation(const WindowPermissionTables& tables, std::string_view command,
                            const PageCaller& caller);
inline Status check_page_operation(std::string_view command, const PageCaller& caller) {
    return check_page_operation(window_permission_tables(), command, caller);
}

}  // namespace teroa
