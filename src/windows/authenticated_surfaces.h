#pragma once

#include <memory>
#include <string_view>
#include <tuple>

#include "core/guarded.h"
#include "core/record.h"

// The switch with which the pages allow widget windows only while a user is signed in. Kept in
// memory only: every start begins with false.
namespace teroa::windows {

inline constexpr const char* authenticated_surfaces_lock_failed = "authenticated surfaces state lock failed";

using AuthenticatedSurfacesFlag = Guarded<bool>;

inline std::shared_ptr<AuthenticatedSurfacesFlag> make_authenticated_surfaces_flag() {
    return std::make_shared<AuthenticatedSurfacesFlag>(authenticated_surfaces_lock_failed, false);
}

struct AuthenticatedSurfacesInput {
    bool enabled = false;
    static constexpr std::string_view record_name = "AuthenticatedSurfacesInput";
    static constexpr auto fields() {
        return std::tuple{record::field("enabled", &AuthenticatedSurfacesInput::enabled)};
    }
};

// The service that the widget open, toggle and shortcut paths call before they show anything.
inline Result<bool> get_authenticated_surfaces_enabled(AuthenticatedSurfacesFlag& flag) {
    TEROA_TRY(auto locked, flag.lock());
    return *locked;
}

inline Result<bool> set_authenticated_surfaces_enabled(AuthenticatedSurfacesFlag& flag,
                                                       const AuthenticatedSurfacesInput& input) {
    TEROA_TRY(auto locked, flag.lock());
    *locked = input.enabled;
    return input.enabled;
}

}  // namespace teroa::windows
