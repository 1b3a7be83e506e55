/*
 * Supplies the bridge's two scripts and converts the texts that pass between them and the shell. A
 * call starts in the page's invoke(), which files a promise under a number and sends the call as a
 * DOM event; the isolated side posts that text on, and read_bridge_call() takes it apart.
 * bridge_reply() writes the answer under the same number, by which the page's side finds the
 * promise again. origin_of() cuts a URL down to the form in which origins are compared. The
 * functions here keep no state; what must be remembered lives in the scripts.
 */
#include "platform/gtk/page_bridge.h"

#include <glib.h>

namespace teroa::platform::gtk {

// A second run in the same document finds `__TEROA__` and does nothing. A promise leaves `pending`
// before it is settled, so a repeated reply is ignored. Handlers sit in a set for their event
// name: the same function added twice runs once, and removing it once removes it. Delivery runs
// over a copy of the set, so a handler may add or remove others meanwhile, and one that throws
// does not stop the rest.
std::string page_world_bridge_script(bool recovered) {
    // As a page's first call, invoke("save", {a: 1}) sends
    // {"id":1,"name":"save","args":"{\"a\":1}"}. Left-out arguments are sent as "{}".
    static constexpr std::string_view script = R"JS((() => {
  if (window.__TEROA__) return;
  let nextId = 1;
  const pending = new Map();
  const listeners = new Map();
  window.addEventListener("teroa-bridge-reply", (event) => {
    let reply;
    try { reply = JSON.parse(event.detail); } catch (_) { return; }
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (!reply.ok) { call.reject(reply.body); return; }
    try { call.resolve(JSON.parse(reply.body)); } catch (error) { call.reject(String(error)); }
  });
  window.addEventListener("teroa-bridge-event", (event) => {
    let message, payload;
    try { message = JSON.parse(event.detail); payload = JSON.parse(message.payload); } catch (_) { return; }
    for (const handler of [...(listeners.get(message.event) || [])]) {
      try { handler({ event: message.event, payload }); } catch (error) { console.error(error); }
    }
  });
  const bridge = {
    recovered: RECOVERED,
    invoke(name, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        const detail = JSON.stringify({ id, name: String(name), args: JSON.stringify(args === undefined ? {} : args) });
        window.dispatchEvent(new CustomEvent("teroa-bridge-call", { detail }));
      });
    },
    // Listening is a framework operation too, so a window without the event grant is refused.
    // The handler counts at once, so that an event delivered while the check runs is not lost.
    listen(event, handler) {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(handler);
      const remove = () => { const set = listeners.get(name); if (set) set.delete(handler); };
      return bridge.invoke("plugin:event|listen", { event: name }).then(
        () => () => { remove(); bridge.invoke("plugin:event|unlisten", { event: name }).catch(() => {}); },
        (error) => { remove(); throw error; });
    },
    emit(event, payload) { return bridge.invoke("plugin:event|emit", { event: String(event), payload }); },
    emitTo(label, event, payload) {
      return bridge.invoke("plugin:event|emit_to", { target: String(label), event: String(event), payload });
    },
  };
  Object.defineProperty(window, "__TEROA__", { value: Object.freeze(bridge) });
})();)JS";
    std::string text(script);
    const std::string_view marker = "RECOVERED";
    // Replaces the first match, so the marker must stand in the script exactly once; without it,
    // replace() would throw. The lower-case property name before it does not match.
    text.replace(text.find(marker), marker.size(), recovered ? "true" : "false");
    return text;
}

// The getter changes this world's Array.prototype and leaves the page's arrays alone. When posting
// a call fails, the script builds the error reply itself, so the page's promise is still rejected.
// `__teroaDispatch` must keep the name and arguments that dispatch_call uses. "ready" is sent
// before the first language message, and a language is sent again only after a different one.
std::string_view isolated_world_bridge_script() {
    static constexpr std::string_view script = R"JS((() => {
  const handler = window.webkit.messageHandlers.teroa;
  const answer = (detail) => window.dispatchEvent(new CustomEvent("teroa-bridge-reply", { detail }));
  // Resolving a promise reads `then` of its value at once, so the shell's answer, an array holding
  // the page's reply, reaches the page here, while the engine takes the answer in. A reaction to the
  // promise would run in a microtask checkpoint instead, where resolving the page's own promise
  // makes the engine schedule one more turn of its event loop on every call. The answer is taken
  // out, so that the promise below, which passes it on, does not hand it over twice.
  Object.defineProperty(Array.prototype, "then", {
    get() {
      if (this.length === 1 && typeof this[0] === "string") answer(this.pop());
      return undefined;
    },
  });
  window.addEventListener("teroa-bridge-call", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    handler.postMessage(detail).catch((error) => {
      let call;
      try { call = JSON.parse(detail); } catch (_) { return; }
      if (typeof call.id !== "number") return;
      const body = String(error && error.message !== undefined ? error.message : error);
      answer(JSON.stringify({ id: call.id, ok: false, body }));
    });
  });
  globalThis.__teroaDispatch = (event, payload) =>
    window.dispatchEvent(new CustomEvent("teroa-bridge-event", { detail: JSON.stringify({ event, payload }) }));
  // The language the page shows, as its root element says it, whenever that changes.
  let told = null;
  const tellLanguage = () => {
    const language = document.documentElement ? document.documentElement.lang : "";
    if (!language || language === told) return;
    told = language;
    handler.postMessage({ kind: "language", language: String(language) }).catch(() => {});
  };
  const ready = () => {
    handler.postMessage({ kind: "ready" });
    if (!document.documentElement) return;
    new MutationObserver(tellLanguage).observe(document.documentElement, { attributes: true, attributeFilter: ["lang"] });
    tellLanguage();
  };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", ready, { once: true });
  else ready();
})();)JS";
    // The view points at static text, so it stays valid after the return.
    return script;
}

// Members beyond these three are ignored. The id stays a JSON value, to be written back into the
// reply as it was read.
std::optional<BridgeCall> read_bridge_call(std::string_view text) {
    Result<json::Value> parsed = json::parse(text);
    if (!parsed.ok()) return std::nullopt;
    json::Object* call = parsed->as_object();
    if (call == nullptr) return std::nullopt;
    auto id = call->find("id");
    auto name = call->find("name");
    auto args = call->find("args");
    // The order matters: an iterator is compared with end() before it is read.
    if (id == call->end() || !id->second.is_number() || name == call->end() || !name->second.is_string() ||
        args == call->end() || !args->second.is_string())
        return std::nullopt;
    // The type checks above ensure that both get_if() calls find a string. The parts are moved out
    // of `parsed`, which ends here.
    return BridgeCall{std::move(id->second), std::move(*std::get_if<std::string>(&name->second.data())),
                      std::move(*std::get_if<std::string>(&args->second.data()))};
}

// Id 7 with the body 3 gives {"id":7,"ok":true,"body":"3"}. The body is a JSON string in both
// cases: on success the page parses it once more and resolves with the number 3, on failure it
// rejects with the text as it is.
std::string bridge_reply(const json::Value& id, bool ok, std::string_view body) {
    std::string reply = "{\"id\":" + json::write(id) + (ok ? ",\"ok\":true,\"body\":" : ",\"ok\":false,\"body\":");
    json::write_string(reply, body);
    reply += '}';
    return reply;
}

std::string origin_of(std::string_view url) {
    // GLib needs a terminated string, which a view does not promise.
    std::string text(url);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    // A text that does not parse counts as having no origin, which grants_media_permission()
    // refuses.
    if (uri == nullptr) return "null";
    std::string origin = "null";
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    // The host can be present but empty, as in a file URL with three slashes; that gives "null"
    // too.
    if (scheme != nullptr && host != nullptr && *host != '\0') {
        origin = std::string(scheme) + "://" + host;
        int port = g_uri_get_port(uri);
        if (port != -1) origin += ":" + std::to_string(port);
    }
    // Scheme and host belong to the parsed URI, so it is released after they are copied.
    g_uri_unref(uri);
    return origin;
}

}  // namespace teroa::platform::gtk
