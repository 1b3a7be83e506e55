// The frame's share of the notifications the realtime channel pushes: each goes first in the
// frame's list, is announced, may chime, and message-like ones show a toast; outside the shell a
// hidden page shows a system notification. Call notices are handed to the call handling.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { NotificationRecord, Translate } from "@/notifications/notification-format";
import { getChatRealtimeClient } from "@/realtime/client";
import {
  createSoundThrottle,
  createToastQueue,
  planNotificationIntake,
  type IntakeEffect,
  type IntakeContext,
  type ToastKind,
} from "@/realtime/notification-intake";
import { websocketTopics } from "@/realtime/topics";
import { notifyDataChanged } from "@/shell/bridge/page-events";
import type { FrameNotification } from "./notification-inbox";

const FRAME_SOURCE = "app-shell";

export interface FrameToast {
  id: string;
  kind: ToastKind;
  title: string;
  body: string | null;
  notification: FrameNotification;
}

export type CallEffect = Extract<IntakeEffect, { kind: "incoming-call" | "end-declined-call" | "drop-incoming-call" }>;

export interface NotificationPushDeps {
  // Handled only while the frame is ready.
  enabled: boolean;
  inShell: boolean;
  translate: Translate;
  onNotification(notification: FrameNotification): void;
  playSound(): void;
  markRead(id: string): Promise<unknown>;
  onCallEffect?(effect: CallEffect): void;
  subscribe?(handler: (payload: unknown) => void): () => void;
}

function permission(): IntakeContext["permission"] {
  return typeof Notification === "undefined" ? "unsupported" : (Notification.permission as IntakeContext["permission"]);
}

function inBackground(): boolean {
  return document.visibilityState === "hidden" || !document.hasFocus();
}

function showSystemNotification(effect: Extract<IntakeEffect, { kind: "system-notification" }>): void {
  try {
    const shown = new Notification(effect.title, { body: effect.body ?? undefined, icon: effect.icon, requireInteraction: effect.requireInteraction });
    shown.onclick = () => {
      window.focus();
      shown.close();
    };
  } catch {
    // A page that may not show notifications only misses this one.
  }
}

// `chime` is the page's one notification sound, at most once per gap: the frame rings it for a
// rise of the bell's count too, so that a pushed unread notification sounds once.
export function useNotificationPush(deps: NotificationPushDeps): { toasts: FrameToast[]; dismiss(id: string): void; chime(): boolean } {
  const [toasts, setToasts] = useState<FrameToast[]>([]);
  const latest = useRef(deps);
  latest.current = deps;
  const queue = useMemo(() => createToastQueue<FrameToast>((next) => setToasts([...next])), []);
  const chime = useMemo(() => createSoundThrottle(() => latest.current.playSound()), []);

  useEffect(() => {
    if (!deps.enabled) return undefined;
    const handle = (payload: unknown) => {
      const current = latest.current;
      const record = payload as NotificationRecord;
      const effects = planNotificationIntake(record, {
        translate: current.translate,
        inShell: current.inShell,
        inBackground: inBackground(),
        permission: permission(),
      });
      for (const effect of effects) {
        switch (effect.kind) {
          case "upsert":
            current.onNotification(effect.notification as FrameNotification);
            break;
          case "data-changed":
            notifyDataChanged(effect.domain, { source: FRAME_SOURCE });
            break;
          case "sound":
            chime();
            break;
          case "toast":
            queue.show({ ...effect.toast, notification: record as FrameNotification });
            break;
          case "mark-read":
            current.markRead(effect.notificationId).catch(() => {});
            break;
          case "system-notification":
            showSystemNotification(effect);
            break;
          case "ask-notification-permission":
            Notification.requestPermission?.().catch(() => {});
            break;
          default:
            current.onCallEffect?.(effect);
        }
      }
    };
    const subscribe = deps.subscribe ?? ((handler: (payload: unknown) => void) => getChatRealtimeClient().subscribe(websocketTopics.notifications, handler));
    return subscribe(handle);
  }, [deps.enabled, deps.subscribe, queue, chime]);

  return { toasts, dismiss: queue.dismiss, chime };
}
