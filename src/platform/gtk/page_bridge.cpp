#include "platform/gtk/page_bridge.h"

#include <glib.h>

namespace teroa::platform::gtk {

std::string_view page_world_bridge_script() {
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
    return script;
}

std::string_view isolated_world_bridge_script() {
    static constexpr std::string_view script = R"JS((() => {
  const handler = window.webkit.messageHandlers.teroa;
  const answer = (id, ok, body) =>
    window.dispatchEvent(new CustomEvent("teroa-bridge-reply", { detail: JSON.stringify({ id, ok, body }) }));
  window.addEventListener("teroa-bridge-call", (event) => {
    let call;
    try { call = JSON.parse(event.detail); } catch (_) { return; }
    if (typeof call.id !== "number") return;
    handler.postMessage({ kind: "call", name: String(call.name), args: String(call.args) }).then(
      (reply) => answer(call.id, true, String(reply)),
      (error) => answer(call.id, false, String(error && error.message !== undefined ? error.message : error)));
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
    return script;
}

std::string origin_of(std::string_view url) {
    std::string text(url);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return "null";
    std::string origin = "null";
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    if (scheme != nullptr && host != nullptr && *host != '\0') {
        origin = std::string(scheme) + "://" + host;
        int port = g_uri_get_port(uri);
        if (port != -1) origin += ":" + std::to_string(port);
    }
    g_uri_unref(uri);
    return origin;
}

}  // namespace teroa::platform::gtk
