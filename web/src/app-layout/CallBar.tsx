// The bar of a call in progress, above every member page: whom the call is with, the microphone and
// speaking state, and the way back to the call's chat. It only reads the shared call state; the
// chat page carries the call.
import { useEffect, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { getVoiceStore, type VoiceStore } from "@/realtime/voice-store";
import { callBarView } from "./call-bar";
import "./call-bar.css";

export function useVoiceState(store: VoiceStore) {
  const [state, setState] = useState(store.getSnapshot());
  useEffect(() => {
    setState(store.getSnapshot());
    return store.subscribe(() => setState(store.getSnapshot()));
  }, [store]);
  return state;
}

export function CallBar({ store = getVoiceStore() }: { store?: VoiceStore }) {
  const { t } = useI18n();
  const view = callBarView(useVoiceState(store));
  if (!view.shown) return null;
  const title = view.starting
    ? t("layout.callBar.starting")
    : view.label
      ? t("layout.callBar.withPerson", { name: view.label })
      : t(view.roomCall ? "layout.callBar.roomCall" : "layout.callBar.call");
  return (
    <aside class={view.isSpeaking ? "call-bar is-speaking" : "call-bar"} aria-label={t("layout.callBar.label")}>
      <span class="call-bar-dot" aria-hidden="true" />
      <span class="call-bar-title">{title}</span>
      <span class="call-bar-state">
        {t(view.micMuted ? "layout.callBar.micMuted" : "layout.callBar.micOn")}
        {view.isSpeaking ? ` · ${t("layout.callBar.speaking")}` : ""}
      </span>
      <a class="button call-bar-open" href={view.href}>
        {t("layout.callBar.open")}
      </a>
    </aside>
  );
}
