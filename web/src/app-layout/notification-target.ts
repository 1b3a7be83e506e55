// Where opening an inbox item leads. Lookups that fail fall back to the item's plain destination.
import type { FrameNotification } from "./notification-inbox";
import { projectRoomRoute } from "./project-room-route";

export interface ChatRoomSummary {
  id: string;
  chatType?: string | null;
  projectRoomId?: string | null;
}

export interface NotificationLookups {
  getAgentJob(id: string): Promise<{ jobType?: string | null; resourceId?: string | null }>;
  getResource(id: string): Promise<{ id: string; roomId?: string | null }>;
  listChatRoomsForLookup(): Promise<ChatRoomSummary[]>;
  // Keeps the chosen chat for the chat page (the call state's selectedChatRoomId).
  selectChatRoom(chatRoomId: string): void;
  inShell: boolean;
}

// "panel": the item is answered in the notifications panel itself.
export type NotificationTarget = { kind: "address"; address: string; chatRoomId?: string; projectRoomId?: string } | { kind: "panel" };

export async function resourceAddress(lookups: NotificationLookups, resourceId: string): Promise<string> {
  const id = encodeURIComponent(resourceId);
  try {
    const resource = await lookups.getResource(resourceId);
    if (resource.roomId) return `${projectRoomRoute(resource.roomId, "resources", lookups.inShell)}&resourceId=${id}`;
    return `/app/resources?resourceId=${id}`;
  } catch {
    return `/app/resources?resourceId=${id}`;
  }
}

export async function chatAddress(lookups: NotificationLookups, chatRoomId: string | null | undefined): Promise<NotificationTarget> {
  if (!chatRoomId) return { kind: "address", address: "/app/chat" };
  let rooms: ChatRoomSummary[] = [];
  try {
    rooms = await lookups.listChatRoomsForLookup();
  } catch {
    // Unknown rooms are treated as direct chats.
  }
  const room = rooms.find((item) => item.id === chatRoomId);
  if (room?.chatType === "ROOM" && room.projectRoomId) {
    return { kind: "address", address: projectRoomRoute(room.projectRoomId, "chat", lookups.inShell), chatRoomId, projectRoomId: room.projectRoomId };
  }
  lookups.selectChatRoom(chatRoomId);
  return { kind: "address", address: "/app/chat?mode=direct", chatRoomId };
}

export async function notificationTarget(lookups: NotificationLookups, item: FrameNotification): Promise<NotificationTarget> {
  const sourceId = item.sourceId || null;
  switch (item.sourceType) {
    case "AGENT": {
      if (!sourceId) return { kind: "address", address: "/app/agent" };
      try {
        const job = await lookups.getAgentJob(sourceId);
        if (job.jobType === "ANALYZE_RESOURCE" && job.resourceId) {
          return { kind: "address", address: await resourceAddress(lookups, job.resourceId) };
        }
      } catch {
        // Falls back to the inbox.
      }
      return { kind: "address", address: "/app/agent" };
    }
    case "MESSAGE":
    case "CHAT_INVITE":
      return chatAddress(lookups, sourceId);
    case "FRIEND_REQUEST":
    case "FRIEND_ACCEPTED":
      return { kind: "address", address: "/app/chat?mode=direct&friends=1" };
    case "ROOM_INVITE":
      return { kind: "panel" };
    case "COMMENT":
    case "RESOURCE":
      return { kind: "address", address: sourceId ? await resourceAddress(lookups, sourceId) : "/app/resources" };
    default:
      return { kind: "address", address: "/app" };
  }
}
