// What the chat page takes from its address and which chat it shows.
import { peerRoomsOf, projectRoomChatOf, type ChatRoom } from "@/chat/chat-record";
export { projectRoomLabelOf } from "@/chat/chat-record";

export type ChatPageMode = "room" | "direct";

export interface ChatPageQuery {
  mode: ChatPageMode;
  roomId: string | null;
  openFriends: boolean;
}

export function readChatPageQuery(search: string): ChatPageQuery {
  const params = new URLSearchParams(search);
  const roomId = params.get("roomId")?.trim() || null;
  return { mode: params.get("mode") === "room" ? "room" : "direct", roomId, openFriends: params.get("friends") === "1" };
}

export interface ShownChat {
  chat: ChatRoom | null;
  // The project room's chat is still to be made.
  needsProjectChat: boolean;
  peerRooms: ChatRoom[];
}

export function chooseShownChat(rooms: readonly ChatRoom[], mode: ChatPageMode, projectRoomId: string | null, preferredChatRoomId: string | null): ShownChat {
  const peerRooms = peerRoomsOf(rooms);
  if (mode === "room") {
    if (!projectRoomId) return { chat: null, needsProjectChat: false, peerRooms };
    const chat = projectRoomChatOf(rooms, projectRoomId);
    return { chat, needsProjectChat: chat === null, peerRooms };
  }
  const chat = peerRooms.find((room) => room.id === preferredChatRoomId) ?? peerRooms[0] ?? null;
  return { chat, needsProjectChat: false, peerRooms };
}

// A chat the service named without an id can be neither read nor written: the answer failed. The
// error has no words of its own, so the page says it in its own.
export function chatWithId(chat: ChatRoom): ChatRoom {
  if (typeof chat.id === "string" && chat.id.trim()) return chat;
  throw new Error("");
}
