// The room a widget works in: adopting a room chosen in a widget as the active project room,
// restoring a bubble from the bar, menu or toasts, and handing over to the chat widget.
import { isTauriRuntime, tauriCommands } from "@/shell/bridge";
import { bubbleSettingsReport, type WidgetWindowState } from "./bubble-settings";
import type { WidgetServiceRequest } from "./service";
import { recordWidgetUsage } from "./usage";

export const ACTIVE_PROJECT_ROOM_CHANGE_EVENT = "teroa:active-project-room-change";

let activeRoom: { roomId: string | null; roomLabel: string | null } = { roomId: null, roomLabel: null };

export function rememberedActiveRoomId(): string | null {
  return activeRoom.roomId;
}

const trimmedOrNull = (value: unknown) => (typeof value === "string" && value.trim() ? value.trim() : null);

// Makes `room` this page's active room; false when it already was.
async function takeRoom(room: string, roomLabel: string | null | undefined): Promise<boolean> {
  if (activeRoom.roomId === room) return false;
  const label = trimmedOrNull(roomLabel);
  activeRoom = { roomId: room, roomLabel: label };
  if (isTauriRuntime()) await tauriCommands.storeActiveProjectRoom({ roomId: room, roomLabel: label }).catch(() => {});
  return true;
}

const announce = () => window.dispatchEvent(new CustomEvent(ACTIVE_PROJECT_ROOM_CHANGE_EVENT, { detail: { ...activeRoom } }));

// A room chosen in this widget: it becomes the active room and goes to the service.
export async function syncActiveProjectRoomFromWidgetContext(
  request: WidgetServiceRequest,
  roomId: string | null,
  roomLabel?: string | null,
): Promise<void> {
  const room = trimmedOrNull(roomId);
  const patch = () => request("PATCH", "/api/widget/context", { body: { selectedRoomId: room } }).catch(() => {});
  const changed = room ? await takeRoom(room, roomLabel) : false;
  await patch();
  if (changed) announce();
}

// A room the shell announces: the window that chose it has told the service, so this one only
// takes it.
export async function adoptRoomFromShell(roomId: string | null): Promise<void> {
  const room = trimmedOrNull(roomId);
  if (room && (await takeRoom(room, null))) announce();
}

export async function reportBubbleSettings(request: WidgetServiceRequest, bubble: string, mode: string, state: WidgetWindowState | null) {
  const report = bubbleSettingsReport(bubble, mode, state);
  if (report) await request("PATCH", "/api/widget/settings", { body: report }).catch(() => {});
}

// Failures are ignored; the bar items come back for the bar to show.
export async function restoreWidgetBubble(
  request: WidgetServiceRequest,
  bubbleType: string,
  currentRoomId: string | null,
  givenRoomId?: string | null,
): Promise<unknown[] | null> {
  const room = givenRoomId !== undefined && givenRoomId !== null ? trimmedOrNull(givenRoomId) : currentRoomId;
  try {
    const state = (await tauriCommands.openWidgetWindow({
      bubbleType,
      clearSelectedRoomId: room === null,
      mode: "DEFAULT",
      selectedRoomId: room,
      windowId: bubbleType,
    })) as WidgetWindowState | null;
    await reportBubbleSettings(request, bubbleType, "DEFAULT", state);
    const items = await tauriCommands.getWidgetBarItems();
    return Array.isArray(items) ? items : null;
  } catch {
    return null;
  }
}

export async function openTauriChatWidget(
  request: WidgetServiceRequest,
  options: { roomId?: string | null; roomLabel?: string | null; eventType?: string } = {},
): Promise<boolean> {
  if (!isTauriRuntime()) return false;
  const room = trimmedOrNull(options.roomId) ?? activeRoom.roomId;
  if (room) {
    const label = trimmedOrNull(options.roomLabel);
    if (room !== activeRoom.roomId || (label !== null && label !== activeRoom.roomLabel)) {
      activeRoom = { roomId: room, roomLabel: label ?? activeRoom.roomLabel };
      await tauriCommands.storeActiveProjectRoom({ roomId: room, roomLabel: activeRoom.roomLabel }).catch(() => {});
      await tauriCommands.setWidgetRoomContext({ selectedRoomId: room }).catch(() => {});
      await request("PATCH", "/api/widget/context", { body: { selectedRoomId: room } }).catch(() => {});
      window.dispatchEvent(new CustomEvent(ACTIVE_PROJECT_ROOM_CHANGE_EVENT, { detail: activeRoom }));
    }
  }
  return openChatBubbleWindow(room, options.eventType);
}

// The shell opens the chat bubble for the room; the hand-off counts once it did.
export async function openChatBubbleWindow(room: string | null, eventType = "handoff:chat"): Promise<boolean> {
  try {
    await tauriCommands.openWidgetWindow({ bubbleType: "chat", mode: "DEFAULT", selectedRoomId: room, windowId: "chat" });
  } catch {
    return false;
  }
  recordWidgetUsage({ eventType, bubbleType: "chat" });
  return true;
}
