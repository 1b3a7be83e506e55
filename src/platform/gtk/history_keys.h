#pragma once

#include <webkit2/webkit2.h>

namespace teroa::platform::gtk {

// Alt+Left and Alt+Right, the keyboard's Back and Forward keys and the mouse's back and forward
// buttons move the view through its page's history, as a browser window does.
void follow_history_keys(WebKitWebView* view);

}  // namespace teroa::platform::gtk
