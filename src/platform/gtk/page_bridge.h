#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

// The page side of the command channel and of events. Two scripts go into every top frame at
// document start: one in the page's world that offers `window.__TEROA__` (invoke, listen), and
// one in an isolated world that alone can reach the native message handler. They talk through
// DOM events carrying JSON text, so page code (and a foreign frame) never touches the handler, and
// event data reaches pages only as arguments of the fixed dispatcher, never as script text. The
// isolated side also tells the shell the language the page's root element names, as it changes.
//
// A page's call reaches the handler as a string, the page's own call text; the isolated side's own
// messages ("ready", "language") are objects, which no page text can become. A call is answered
// with a one-element array holding the page's reply as JSON text.
namespace teroa::platform::gtk {

inline constexpr const char* bridge_world = "teroa-bridge";
inline constexpr const char* bridge_handler = "teroa";

// `recovered`: the shell loads this document again because the web process that drew the one
// before it ended; the page reads it as `window.__TEROA__.recovered`.
std::string page_world_bridge_script(bool recovered);
std::string_view isolated_world_bridge_script();
// Body of the dispatcher call in the isolated world; `event` and `payload` (JSON text) are its
// arguments.
inline constexpr const char* dispatch_call = "__teroaDispatch(event, payload);";

// A page's call text: {"id": number, "name": string, "args": the argument's JSON text}. Nothing
// when the text is no such call: the page's side sent no call, and no reply can reach it.
struct BridgeCall {
    json::Value id;
    std::string name;
    std::string args;
};
std::optional<BridgeCall> read_bridge_call(std::string_view text);

// The page's reply to call `id`: {"id":...,"ok":...,"body":"..."}, the body the reply's JSON text
// or the error text.
std::string bridge_reply(const json::Value& id, bool ok, std::string_view body);

// "scheme://host[:port]" of a URL, or "null" when it has no host (about:blank, data:).
std::string origin_of(std::string_view url);

}  // namespace teroa::platform::gtk
