// Old addresses that still arrive from links and older windows.
import { projectRoomRoute } from "@/app-layout/project-room-route";

export const OLD_COMMUNICATION_PATH = "/app/desktop/communication";

// In a browser: the room's chat, or the chat page without a room.
export function communicationChatAddress(roomId: string | null): string {
  return `/app/chat?mode=room${roomId ? `&roomId=${encodeURIComponent(roomId)}` : ""}`;
}

export interface CommunicationHandOff {
  inShell: boolean;
  // Opens the chat widget with the hand-off event type; failures are the caller's to ignore.
  openChatWidget(eventType: "handoff:legacy-communication", roomId: string | null): Promise<unknown>;
  replace(address: string): void;
}

// Runs once: the shell opens the chat widget and then shows the room's work page (or home),
// whether the widget opened or not.
export async function handOffOldCommunication(search: string, handOff: CommunicationHandOff): Promise<void> {
  const roomId = new URLSearchParams(search).get("roomId") || null;
  if (!handOff.inShell) {
    handOff.replace(communicationChatAddress(roomId));
    return;
  }
  try {
    await handOff.openChatWidget("handoff:legacy-communication", roomId);
  } catch {
    // The work page is shown all the same.
  }
  handOff.replace(roomId ? projectRoomRoute(roomId, "work", true) : "/app");
}
