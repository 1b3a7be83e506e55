#pragma once

#include <string_view>

// Which pages may use the microphone (and list capture devices): only the shell's own pages.
// A page of any other origin that somehow ends up in a window is refused, and so is a page
// without an origin (about:blank, data:).
namespace teroa::platform::gtk {

enum class MediaRequestKind { user_media, device_info, other };

// `page_origin` and `own_origin` are "scheme://host[:port]" as origin_of gives them.
bool grants_media_permission(MediaRequestKind kind, std::string_view page_origin, std::string_view own_origin);

}  // namespace teroa::platform::gtk
