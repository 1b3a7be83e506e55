// Inside the shell a chat the main window is asked to open goes to the chat widget instead: the
// room becomes the pages' active room, then the shell opens the chat bubble for it.
import { isTauriRuntime } from "@/shell/bridge";
import { getActiveProjectRoomId, setActiveProjectRoomId } from "@/startup/active-project-room";
import { openChatBubbleWindow } from "@/widget/room-context";

export interface ChatWidgetHandOff {
  roomId?: string | null;
  roomLabel?: string | null;
  eventType?: string;
}

const trimmedOrNull = (value: string | null | undefined) => (value ?? "").trim() || null;

// False outside the shell and when the shell did not open the widget.
export async function openChatWidgetFromPage(handOff: ChatWidgetHandOff = {}): Promise<boolean> {
  if (!isTauriRuntime()) return false;
  const room = trimmedOrNull(handOff.roomId) ?? getActiveProjectRoomId();
  if (room) setActiveProjectRoomId(room, handOff.roomLabel ?? null);
  return openChatBubbleWindow(room, handOff.eventType);
}
