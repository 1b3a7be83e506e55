// What the frame's bell counts and lists.
export interface FrameNotification {
  id: string;
  title?: string | null;
  body?: string | null;
  status?: string | null;
  sourceType?: string | null;
  sourceId?: string | null;
  createdAt?: string | null;
  readAt?: string | null;
}

const NOT_IN_INBOX = new Set(["MESSAGE", "VOICE_CALL", "VOICE_CALL_ROOM", "VOICE_CALL_CANCELED", "VOICE_CALL_DECLINED"]);
export const BELL_CAP = 99;

export type DisplayablePredicate = (notification: FrameNotification) => boolean;

// Archived notifications are never shown; the finer rules for job notices come with the
// notification presentation and are passed in.
export const notArchived: DisplayablePredicate = (notification) => notification.status !== "ARCHIVED";

export function inboxItems(items: readonly FrameNotification[], displayable: DisplayablePredicate = notArchived) {
  return items.filter((item) => displayable(item) && !NOT_IN_INBOX.has(item.sourceType ?? ""));
}

export function unreadInboxCount(items: readonly FrameNotification[], displayable: DisplayablePredicate = notArchived) {
  return inboxItems(items, displayable).filter((item) => item.status === "UNREAD").length;
}

export function bellCount(unread: number, pendingInvitations: number): number {
  return Math.min(BELL_CAP, Math.max(0, unread) + Math.max(0, pendingInvitations));
}

export function markedRead(items: readonly FrameNotification[], id: string, now: string): FrameNotification[] {
  return items.map((item) => (item.id === id ? { ...item, status: "READ", readAt: now } : item));
}

export function allMarkedRead(items: readonly FrameNotification[], now: string): FrameNotification[] {
  return items.map((item) => (item.status === "UNREAD" ? { ...item, status: "READ", readAt: now } : item));
}

// Plays only for a rise after the first count the frame has seen.
export function shouldPlaySound(previous: number | null, next: number): boolean {
  return previous !== null && next > previous;
}
