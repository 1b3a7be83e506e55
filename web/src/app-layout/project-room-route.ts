// Where a project room's chat, resources and work page live: query routes inside the shell (the
// embedded export has one page per route), path routes in a browser (the web deployment serves them).
import { isTauriRuntime } from "@/shell/bridge/runtime";

export type ProjectRoomTab = "work" | "chat" | "resources";

export function projectRoomRoute(roomId: string, tab: ProjectRoomTab = "work", inShell = isTauriRuntime()): string {
  const id = encodeURIComponent(roomId);
  if (inShell) {
    if (tab === "chat") return `/app/chat?mode=room&roomId=${id}`;
    if (tab === "resources") return `/app/project-room-resources?roomId=${id}`;
    return `/app/project-room-work?roomId=${id}`;
  }
  return `/app/project-rooms/${id}/${tab}`;
}
