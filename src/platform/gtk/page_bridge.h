#pragma once

#include <string>
#include <string_view>

// The page side of the command channel and of events. Two scripts go into every top frame at
// document start: one in the page's world that offers `window.__TEROA__` (invoke, listen), and
// one in an isolated world that alone can reach the native message handler. They talk through
// DOM events carrying JSON text, so page code (and a foreign frame) never touches the handler, and
// event data reaches pages only as arguments of the fixed dispatcher, never as script text. The
// isolated side also tells the shell the language the page's root element names, as it changes.
namespace teroa::platform::gtk {

inline constexpr const char* bridge_world = "teroa-bridge";
inline constexpr const char* bridge_handler = "teroa";

std::string_view page_world_bridge_script();
std::string_view isolated_world_bridge_script();
// Body of the dispatcher call in the isolated world; `event` and `payload` (JSON text) are its
// arguments.
inline constexpr const char* dispatch_call = "__teroaDispatch(event, payload);";

// "scheme://host[:port]" of a URL, or "null" when it has no host (about:blank, data:).
std::string origin_of(std::string_view url);

}  // namespace teroa::platform::gtk
