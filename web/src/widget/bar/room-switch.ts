// The menu's switch between the personal scope and a project room.
import { scopeFromRoomId, type WidgetScope } from "../query";
import { syncActiveProjectRoomFromWidgetContext } from "../room-context";
import type { WidgetServiceRequest } from "../service";

export interface RoomSwitchDeps {
  request: WidgetServiceRequest;
  currentRoomId: string | null;
  readActiveRoom: () => Promise<unknown>;
  roomNames: () => Promise<Record<string, string> | null>;
  setScope: (scope: WidgetScope) => void;
  setShellRoomContext: (roomId: string | null) => Promise<unknown>;
  refreshAll: () => void;
  syncActiveRoom?: typeof syncActiveProjectRoomFromWidgetContext;
}

// A failure ends the switch silently.
export async function toggleRoomContext(deps: RoomSwitchDeps): Promise<void> {
  try {
    let room: string | null = null;
    let label: string | null = null;
    if (!deps.currentRoomId) {
      const active = (await deps.readActiveRoom()) as { roomId?: unknown; roomLabel?: unknown } | null;
      room = typeof active?.roomId === "string" && active.roomId.trim() ? active.roomId.trim() : null;
      if (!room) return;
      label = typeof active?.roomLabel === "string" ? active.roomLabel : null;
    }
    const names = room ? await deps.roomNames().catch(() => null) : null;
    const name = room ? (names?.[room] ?? label) : null;
    deps.setScope(scopeFromRoomId(room));
    if (room) await (deps.syncActiveRoom ?? syncActiveProjectRoomFromWidgetContext)(deps.request, room, name);
    else await deps.request("PATCH", "/api/widget/context", { body: { selectedRoomId: null } });
    await deps.setShellRoomContext(room);
    deps.refreshAll();
  } catch {
    // the scope stays as it was set
  }
}
