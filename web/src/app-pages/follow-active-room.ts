// A page whose address names no room works on the active project room, which the frame may set
// before the page mounts (the frame shows its pages once ready), after it, or from its switcher.
import { useEffect } from "preact/hooks";
import { ACTIVE_PROJECT_ROOM_CHANGE_EVENT, getActiveProjectRoomId } from "@/startup/active-project-room";

let announced: string | null = null;

function roomOf(event: Event): string | null {
  const roomId = (event as CustomEvent<{ roomId?: unknown } | null>).detail?.roomId;
  return typeof roomId === "string" && roomId.trim() ? roomId.trim() : null;
}

// Listening from the moment the page's code loads, so an announcement made before the page
// mounted is not missed.
if (typeof window !== "undefined") window.addEventListener(ACTIVE_PROJECT_ROOM_CHANGE_EVENT, (event) => (announced = roomOf(event)));

const addressRoomId = () => new URLSearchParams(window.location.search).get("roomId")?.trim() || null;

export function initialPageRoomId(): string | null {
  return addressRoomId() ?? getActiveProjectRoomId() ?? announced;
}

export function useFollowActiveRoom(roomId: string | null, setRoomId: (roomId: string | null) => void): void {
  useEffect(() => {
    // Announced between the first render and now.
    if (!addressRoomId()) {
      const active = getActiveProjectRoomId() ?? announced;
      if (active !== roomId) setRoomId(active);
    }
    const onChange = (event: Event) => {
      if (!addressRoomId()) setRoomId(roomOf(event));
    };
    window.addEventListener(ACTIVE_PROJECT_ROOM_CHANGE_EVENT, onChange);
    return () => window.removeEventListener(ACTIVE_PROJECT_ROOM_CHANGE_EVENT, onChange);
  }, []);
}
