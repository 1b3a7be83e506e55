#include "platform/gtk/media_permission.h"

namespace teroa::platform::gtk {

bool grants_media_permission(MediaRequestKind kind, std::string_view page_origin, std::string_view own_origin) {
    // Notifications, geolocation, pointer lock and the rest have no use in these pages.
    if (kind == MediaRequestKind::other) return false;
    if (own_origin.empty() || page_origin == "null") return false;
    return page_origin == own_origin;
}

}  // namespace teroa::platform::gtk
