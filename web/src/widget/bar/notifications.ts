// What the bar does with each notification the realtime channel brings: a sound (one per 700 ms),
// the alert count and the other windows told, a desktop notification, and a toast for messages,
// invitations and friend requests.
import { loadFramework } from "@/shell/bridge/load-framework";
import { NOTIFICATION_SOUND, createSoundThrottle, createToastQueue } from "@/realtime/notification-intake";
import { createPageSound, type PageSound } from "@/ui/page-sound";

export type BarToastKind = "message" | "chat-invite" | "room-invite" | "friend-request" | "friend-accepted";

export interface BarToast {
  id: string;
  kind: BarToastKind;
  senderName: string;
  text: string;
  chatRoomId: string | null;
}

const TOAST_KINDS: Record<string, BarToastKind> = {
  MESSAGE: "message",
  CHAT_INVITE: "chat-invite",
  ROOM_INVITE: "room-invite",
  FRIEND_REQUEST: "friend-request",
  FRIEND_ACCEPTED: "friend-accepted",
};
const NEEDS_SOURCE = new Set(["MESSAGE", "CHAT_INVITE"]);
export const VOICE_CALL_TYPES = new Set(["VOICE_CALL", "VOICE_CALL_ROOM", "VOICE_CALL_DECLINED", "VOICE_CALL_CANCELED"]);

type Incoming = Record<string, unknown>;

const textOr = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);

export function barToastOf(notification: Incoming): BarToast | null {
  const id = notification.id;
  if (typeof id !== "string" || !id) return null;
  const sourceType = String(notification.sourceType ?? "");
  const kind = TOAST_KINDS[sourceType];
  if (!kind) return null;
  const sourceId = typeof notification.sourceId === "string" && notification.sourceId ? notification.sourceId : null;
  if (NEEDS_SOURCE.has(sourceType) && !sourceId) return null;
  return {
    id,
    kind,
    senderName: textOr(notification.title, ""),
    text: textOr(notification.body, ""),
    chatRoomId: kind === "message" ? sourceId : null,
  };
}

export interface BarNotificationDeps {
  playSound: () => void;
  countAlert: () => void;
  showDesktopNotification: (title: string, body: string) => void;
  showToast: (toast: BarToast) => void;
  voiceCall?: (notification: Incoming) => void;
}

// Notifications without a text id are ignored.
export function handleBarNotification(deps: BarNotificationDeps, payload: unknown): void {
  if (!payload || typeof payload !== "object") return;
  const notification = payload as Incoming;
  if (typeof notification.id !== "string" || !notification.id) return;
  deps.playSound();
  deps.countAlert();
  deps.showDesktopNotification(textOr(notification.title, ""), textOr(notification.body, ""));
  if (VOICE_CALL_TYPES.has(String(notification.sourceType ?? ""))) deps.voiceCall?.(notification);
  const toast = barToastOf(notification);
  if (toast) deps.showToast(toast);
}

// One preloaded sound, played through copies so that sounds may overlap.
export function createNotificationSoundPlayer(makeAudio: (src: string) => PageSound = createPageSound) {
  let preloaded: PageSound | null = null;
  const play = () => {
    try {
      preloaded ??= makeAudio(NOTIFICATION_SOUND.src);
      const copy = preloaded.cloneNode(true) as PageSound;
      copy.volume = NOTIFICATION_SOUND.volume;
      copy.play()?.catch?.(() => {});
    } catch {
      // no sound
    }
  };
  return { preload: () => void (preloaded ??= makeAudio(NOTIFICATION_SOUND.src)), play: createSoundThrottle(play) };
}

// The shell's notification facility; permission is asked for first when it is not granted.
export async function showShellDesktopNotification(title: string, body: string): Promise<void> {
  try {
    const { invoke } = await loadFramework();
    let granted = (await invoke("plugin:notification|is_permission_granted")) === true;
    if (!granted) granted = (await invoke("plugin:notification|request_permission")) === "granted";
    if (granted) await invoke("plugin:notification|notify", { options: { title, body } });
  } catch {
    // a failed desktop notification is ignored
  }
}

export function createBarToasts(onChange: (toasts: BarToast[]) => void) {
  return createToastQueue<BarToast>(onChange);
}

export const toastRoutes: Partial<Record<BarToastKind, string>> = {
  "friend-request": "/app/chat?mode=direct&friends=1",
  "friend-accepted": "/app/chat?mode=direct&friends=1",
  "room-invite": "/app/project-rooms",
};
