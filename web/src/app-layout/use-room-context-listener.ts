// Inside the shell a room chosen in a widget comes to the main window as a shell event: the frame
// adopts it as the active room, with its name from the room list, and shows it.
import { useEffect, useRef } from "preact/hooks";
import { listenWidgetRoomContextChanged, type Unsubscribe } from "@/shell/bridge/events";
import { syncActiveProjectRoomFromWidgetContext } from "@/startup/active-project-room";
import type { FrameRoom } from "./frame-services";

export interface RoomContextListenerDeps {
  inShell: boolean;
  rooms: readonly FrameRoom[];
  show(room: { id: string; name: string | null }): void;
  adopt?(roomId: string, roomLabel: string | null): void;
  listen?(handler: (context: { selectedRoomId: unknown }) => void): Promise<Unsubscribe>;
}

export function selectedRoomOf(context: { selectedRoomId?: unknown } | null | undefined): string | null {
  const id = context?.selectedRoomId;
  return typeof id === "string" && id.trim() ? id.trim() : null;
}

export function useRoomContextListener(deps: RoomContextListenerDeps): void {
  const latest = useRef(deps);
  latest.current = deps;
  useEffect(() => {
    if (!deps.inShell) return undefined;
    let stop: Unsubscribe | null = null;
    let ended = false;
    const listen = deps.listen ?? listenWidgetRoomContextChanged;
    listen((context) => {
      const roomId = selectedRoomOf(context);
      if (!roomId) return;
      const current = latest.current;
      const name = current.rooms.find((room) => room.id === roomId)?.name ?? null;
      (current.adopt ?? syncActiveProjectRoomFromWidgetContext)(roomId, name);
      current.show({ id: roomId, name });
    }).then(
      (remove) => {
        // A listener that arrives after the frame went away is removed at once.
        if (ended) remove();
        else stop = remove;
      },
      () => {},
    );
    return () => {
      ended = true;
      stop?.();
    };
  }, [deps.inShell, deps.listen]);
}
