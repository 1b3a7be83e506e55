// The project room the main window and the widget work in: held per page, mirrored into the shell's
// local store, every widget window and the service's widget context. A mirror that fails is
// reported, never thrown: the room in memory counts.
import { widgetContextApi } from "@/service/families";
import { restoreStoredAuthSessionFromTauri } from "@/session/restore";
import { getStoredAuthSession } from "@/session/session-store";
import { tauriCommands } from "@/shell/bridge/commands";
import { isTauriRuntime } from "@/shell/bridge/runtime";

export const ACTIVE_PROJECT_ROOM_CHANGE_EVENT = "teroa:active-project-room-change";
export const ACTIVE_PROJECT_ROOM_SYNC_ERROR_EVENT = "teroa:active-project-room-sync-error";

export type RoomSyncTarget = "local-cache" | "widget-context" | "server-widget-context";

let roomId: string | null = null;
let roomLabel: string | null = null;

export function getActiveProjectRoomId(): string | null {
  return roomId;
}

export function getActiveProjectRoomLabel(): string | null {
  return roomLabel;
}

function reportSyncFailure(target: RoomSyncTarget, error: unknown): void {
  console.warn(`[Teroa] Active project room sync failed: ${target}`, error);
  const message = error instanceof Error ? error.message : String(error);
  window.dispatchEvent(new CustomEvent(ACTIVE_PROJECT_ROOM_SYNC_ERROR_EVENT, { detail: { message, target } }));
}

function mirror(target: RoomSyncTarget, run: () => Promise<unknown>): void {
  run().catch((error) => reportSyncFailure(target, error));
}

function sendToService(selectedRoomId: string | null): void {
  mirror("server-widget-context", async () => {
    if (!(getStoredAuthSession() ?? (await restoreStoredAuthSessionFromTauri()))) return;
    await widgetContextApi.updateContext(selectedRoomId);
  });
}

function announce(detail: { roomId: string | null; roomLabel?: string | null }): void {
  window.dispatchEvent(new CustomEvent(ACTIVE_PROJECT_ROOM_CHANGE_EVENT, { detail }));
}

function labelFor(id: string, given: string | null | undefined): string | null {
  const trimmed = (given ?? "").trim();
  if (trimmed) return trimmed;
  return id === roomId ? roomLabel : null;
}

// `sendOn`: false when the widget windows and the service's context, which hold the room's id alone,
// already have it (only its label changed, or the shell announced it).
function propagate({ sendOn = true }: { sendOn?: boolean } = {}): void {
  const id = roomId;
  const label = roomLabel;
  if (isTauriRuntime()) {
    mirror("local-cache", () => tauriCommands.storeActiveProjectRoom({ roomId: id, roomLabel: label }));
    if (sendOn) mirror("widget-context", () => tauriCommands.setWidgetRoomContext({ selectedRoomId: id }));
  }
  if (sendOn) sendToService(id);
  announce({ roomId: id, roomLabel: label });
}

export function seedActiveProjectRoomId(id: string | null | undefined, label?: string | null): void {
  const trimmed = (id ?? "").trim();
  if (!trimmed) return;
  roomLabel = labelFor(trimmed, label);
  roomId = trimmed;
  propagate();
}

export function setActiveProjectRoomId(id: string | null | undefined, label?: string | null): void {
  const trimmed = (id ?? "").trim();
  if (!trimmed) return;
  const nextLabel = labelFor(trimmed, label);
  if (trimmed === roomId && nextLabel === roomLabel) return;
  const sendOn = trimmed !== roomId;
  roomId = trimmed;
  roomLabel = nextLabel;
  propagate({ sendOn });
}

// A room the shell announces to this window, chosen in a widget or by this page itself: whoever chose
// it has already sent it to the service and the widgets, so this page only stores and announces a
// room that is new to it, and sends nothing.
export function syncActiveProjectRoomFromWidgetContext(id: string | null | undefined, label?: string | null): void {
  const trimmed = (id ?? "").trim();
  if (!trimmed) return;
  const nextLabel = labelFor(trimmed, label);
  if (trimmed === roomId && nextLabel === roomLabel) return;
  roomId = trimmed;
  roomLabel = nextLabel;
  propagate({ sendOn: false });
}

export function clearActiveProjectRoomId(): void {
  roomId = null;
  roomLabel = null;
  if (isTauriRuntime()) {
    mirror("local-cache", () => tauriCommands.clearActiveProjectRoom());
    mirror("widget-context", () => tauriCommands.setWidgetRoomContext({ selectedRoomId: null }));
  }
  sendToService(null);
  announce({ roomId: null });
}

export async function restoreActiveProjectRoomFromTauri(): Promise<{ roomId: string; roomLabel: string | null; savedAt?: string } | null> {
  if (roomId) return { roomId, roomLabel };
  if (!isTauriRuntime()) return null;
  try {
    const row = await tauriCommands.readActiveProjectRoom();
    // A room chosen while the store was read is newer than the stored one.
    if (roomId) return { roomId, roomLabel };
    const id = typeof row?.roomId === "string" ? row.roomId.trim() : "";
    if (!id) return null;
    const label = typeof row.roomLabel === "string" && row.roomLabel.trim() ? row.roomLabel.trim() : null;
    roomId = id;
    roomLabel = label;
    propagate();
    return { roomId: id, roomLabel: label, savedAt: row.savedAt };
  } catch {
    return null;
  }
}
