// Stops what only a signed-in user has inside the shell: the active room, the authenticated
// surfaces flag and every widget window.
import { clearActiveProjectRoomId } from "@/startup/active-project-room";
import { tauriCommands } from "@/shell/bridge/commands";
import { isTauriRuntime } from "@/shell/bridge/runtime";

export async function stopTauriAuthenticatedSurfaces(): Promise<void> {
  if (!isTauriRuntime()) return;
  clearActiveProjectRoomId();
  await tauriCommands.setAuthenticatedSurfacesEnabled({ enabled: false });
  await tauriCommands.closeAllWidgetWindows();
}
