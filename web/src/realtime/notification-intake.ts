// What the application shell does with each notification the realtime channel brings: the steps
// come out as a list of effects, which the shell page carries out with its own list, sounds,
// toasts and calls.
import {
  formatNotificationContent,
  isDisplayableNotification,
  type NotificationRecord,
  type Translate,
} from "@/notifications/notification-format";

export const NOTIFICATION_SOUND = { src: "/sounds/bubble-pop-soft.mp3", volume: 0.85 } as const;
export const NOTIFICATION_SOUND_GAP_MS = 700;
export const TOAST_LIMIT = 3;
export const TOAST_DURATION_MS = 6000;
export const SYSTEM_NOTIFICATION_ICON = "/brand/icon-public-180.png";

export type ToastKind = "message" | "chat-invite" | "room-invite" | "friend-request" | "friend-accepted";

export interface IncomingCall {
  callerName: string;
  notificationId: string;
  chatRoomId?: string;
  roomId?: string;
}

export type IntakeEffect =
  | { kind: "upsert"; notification: NotificationRecord }
  | { kind: "data-changed"; domain: string }
  | { kind: "sound" }
  | { kind: "incoming-call"; call: IncomingCall; askPresenceFirst: boolean }
  | { kind: "end-declined-call"; sourceId: string }
  | { kind: "drop-incoming-call"; sourceId: string }
  | { kind: "mark-read"; notificationId: string }
  | { kind: "toast"; toast: { id: string; kind: ToastKind; title: string; body: string | null } }
  | { kind: "system-notification"; title: string; body: string | null; icon: string; requireInteraction: boolean }
  | { kind: "ask-notification-permission" };

export interface IntakeContext {
  translate: Translate;
  inShell: boolean;
  // The page is hidden or has no focus.
  inBackground: boolean;
  permission: "granted" | "denied" | "default" | "unsupported";
}

const TOAST_KINDS: Record<string, ToastKind> = {
  MESSAGE: "message",
  CHAT_INVITE: "chat-invite",
  ROOM_INVITE: "room-invite",
  FRIEND_REQUEST: "friend-request",
  FRIEND_ACCEPTED: "friend-accepted",
};
const NEEDS_SOURCE = new Set(["MESSAGE", "CHAT_INVITE"]);
const CALL_TYPES = new Set(["VOICE_CALL", "VOICE_CALL_ROOM"]);

export function planNotificationIntake(notification: NotificationRecord, context: IntakeContext): IntakeEffect[] {
  if (typeof notification?.id !== "string") return [];
  const id = notification.id;
  const sourceType = String(notification.sourceType ?? "");
  const sourceId = typeof notification.sourceId === "string" && notification.sourceId ? notification.sourceId : null;
  const displayable = isDisplayableNotification(notification);
  const effects: IntakeEffect[] = [{ kind: "upsert", notification }, { kind: "data-changed", domain: "notification" }];
  if (displayable) effects.push({ kind: "sound" });

  if (CALL_TYPES.has(sourceType) && sourceId && !context.inShell) {
    const call: IncomingCall = { callerName: String(notification.title ?? ""), notificationId: id };
    if (sourceType === "VOICE_CALL_ROOM") call.roomId = sourceId;
    else call.chatRoomId = sourceId;
    effects.push({ kind: "incoming-call", call, askPresenceFirst: true });
  }
  if (sourceType === "VOICE_CALL_DECLINED") {
    if (sourceId) effects.push({ kind: "end-declined-call", sourceId });
    effects.push({ kind: "mark-read", notificationId: id });
  }
  if (sourceType === "VOICE_CALL_CANCELED") {
    if (sourceId) effects.push({ kind: "drop-incoming-call", sourceId });
    effects.push({ kind: "mark-read", notificationId: id });
  }
  const toastKind = TOAST_KINDS[sourceType];
  if (toastKind && (!NEEDS_SOURCE.has(sourceType) || sourceId)) {
    const { title, body } = formatNotificationContent(context.translate, notification);
    effects.push({ kind: "toast", toast: { id, kind: toastKind, title, body } });
    if (toastKind === "friend-request" || toastKind === "friend-accepted") effects.push({ kind: "data-changed", domain: "friend" });
  }
  if (!context.inShell && context.inBackground && displayable) {
    if (context.permission === "granted") {
      const { title, body } = formatNotificationContent(context.translate, notification);
      effects.push({ kind: "system-notification", title, body, icon: SYSTEM_NOTIFICATION_ICON, requireInteraction: CALL_TYPES.has(sourceType) });
    } else if (context.permission === "default") effects.push({ kind: "ask-notification-permission" });
  }
  return effects;
}

// The shell's list: newest first, one entry per id.
export function upsertNotification<T extends NotificationRecord>(list: readonly T[], notification: T): T[] {
  return [notification, ...list.filter((entry) => entry.id !== notification.id)];
}

// At most one notification sound per gap, however many arrive.
export function createSoundThrottle(play: () => void, gapMs = NOTIFICATION_SOUND_GAP_MS, now = () => Date.now()): () => boolean {
  let last = Number.NEGATIVE_INFINITY;
  return () => {
    const at = now();
    if (at - last < gapMs) return false;
    last = at;
    play();
    return true;
  };
}

// The newest three toasts, each for six seconds.
export function createToastQueue<T extends { id: string }>(onChange: (toasts: T[]) => void) {
  let toasts: T[] = [];
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  const remove = (id: string) => {
    clearTimeout(timers.get(id));
    timers.delete(id);
    const next = toasts.filter((toast) => toast.id !== id);
    if (next.length === toasts.length) return;
    toasts = next;
    onChange(toasts);
  };
  return {
    show(toast: T) {
      remove(toast.id);
      toasts = [toast, ...toasts];
      for (const dropped of toasts.slice(TOAST_LIMIT)) {
        clearTimeout(timers.get(dropped.id));
        timers.delete(dropped.id);
      }
      toasts = toasts.slice(0, TOAST_LIMIT);
      timers.set(toast.id, setTimeout(() => remove(toast.id), TOAST_DURATION_MS));
      onChange(toasts);
    },
    dismiss: remove,
    current: () => toasts,
  };
}
