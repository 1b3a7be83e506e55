// The frame's card of a call coming in (outside the shell), with the title blinking while the
// page is out of sight, and the short notice when the person called declined. The frame's calls
// also ring out for a call the user started (see frame-calls.ts).
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { startCallRingtone, stopCallRingtone } from "@/chat/ringtone";
import { getVoiceStore } from "@/realtime/voice-store";
import { apiRequest } from "@/service/api-client";
import { presenceApi } from "@/service/families";
import { getVoiceClient } from "@/voice/livekit-voice-client";
import { createFrameCalls, type FrameCallDeps, type FrameCalls, type FrameCallState } from "./frame-calls";
import "./incoming-call.css";

export const TITLE_BLINK_MS = 1000;

export interface FrameCallsInput {
  inShell: boolean;
  currentUserId: string | null;
  markRead: (notificationId: string) => Promise<unknown>;
  navigate: (address: string) => void;
  // Tests put fakes here.
  deps?: Partial<FrameCallDeps>;
}

export function useFrameCalls(input: FrameCallsInput): { calls: FrameCalls; state: FrameCallState } {
  const latest = useRef(input);
  latest.current = input;
  const calls = useMemo(
    () =>
      createFrameCalls({
        request: (method, path, options = {}) => apiRequest(path, { method, body: options.body, headers: options.headers }),
        askDesktopActive: presenceApi.desktopActive,
        inShell: input.inShell,
        store: getVoiceStore(),
        client: getVoiceClient(),
        ringtone: { start: startCallRingtone, stop: stopCallRingtone },
        currentUserId: () => latest.current.currentUserId,
        markRead: (id) => latest.current.markRead(id),
        navigate: (address) => latest.current.navigate(address),
        ...input.deps,
      }),
    [],
  );
  const [state, setState] = useState(calls.getState());
  useLayoutEffect(() => calls.subscribe(() => setState(calls.getState())), [calls]);
  useEffect(() => () => calls.dispose(), [calls]);
  useEffect(() => calls.refresh(), [calls, input.currentUserId]);
  return { calls, state };
}

const outOfSight = () => document.visibilityState === "hidden" || !document.hasFocus();

// While a call rings in a page out of sight, the title takes turns with the call's text.
function useTitleBlink(text: string | null) {
  useEffect(() => {
    if (!text) return undefined;
    const normal = document.title;
    let showingCall = false;
    const timer = setInterval(() => {
      showingCall = outOfSight() ? !showingCall : false;
      document.title = showingCall ? text : normal;
    }, TITLE_BLINK_MS);
    return () => {
      clearInterval(timer);
      document.title = normal;
    };
  }, [text]);
}

export function IncomingCallCard({ calls, state }: { calls: FrameCalls; state: FrameCallState }) {
  const { t } = useI18n();
  const call = state.incoming;
  useTitleBlink(call ? `${call.callerName} ${t("layout.voiceCall.hint")}` : null);
  return (
    <>
      {call ? (
        <div class="incoming-call" role="dialog" aria-label={t("layout.voiceCall.aria")}>
          <span class="incoming-call-mark" aria-hidden="true">
            ☎
          </span>
          <p class="incoming-call-text">
            <strong>{call.callerName}</strong> {t("layout.voiceCall.hint")}
          </p>
          <div class="incoming-call-actions">
            <button type="button" class="button is-primary" disabled={state.accepting} onClick={() => void calls.accept()}>
              {t(state.accepting ? "layout.voiceCall.connecting" : "layout.voiceCall.accept")}
            </button>
            <button type="button" class="button" disabled={state.accepting} onClick={() => void calls.decline()}>
              {t("layout.voiceCall.decline")}
            </button>
          </div>
        </div>
      ) : null}
      {state.declinedNotice ? (
        <p class="incoming-call-notice" role="status">
          {t(state.declinedNotice)}
        </p>
      ) : null}
    </>
  );
}
