// The menu orb's count: the agent's replies in the current room's chat that came after the read
// marker. A room without a marker yet starts at its newest reply, so old replies never count.
import { itemsOf } from "../data/paging";
import type { WidgetServiceRequest } from "../service";

export const ORB_CLICK_SUPPRESSION_MS = 700;

export function orbBadge(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 9 ? "9+" : String(count);
}

type Item = Record<string, any>;

export function isAgentReply(message: Item): boolean {
  return message?.messageType === "AGENT_RESPONSE" || message?.sender?.type === "AGENT" || message?.senderType === "AGENT";
}

const sequenceOf = (message: Item) => (typeof message?.roomSequence === "number" && Number.isFinite(message.roomSequence) ? message.roomSequence : 0);

export interface OrbCountDeps {
  request: WidgetServiceRequest;
  readMarker: (chatRoomId: string, roomId: string) => Promise<number | null>;
  writeMarker: (chatRoomId: string, sequence: number, roomId: string) => Promise<void>;
}

// Failures count 0.
export async function agentReplyCount(deps: OrbCountDeps, roomId: string, markRead: boolean): Promise<number> {
  try {
    const rooms = itemsOf(await deps.request("GET", "/api/chat/rooms", { query: { page: 0, size: 20 } }));
    const chat = rooms.find((room) => room?.status === "ACTIVE" && room?.chatType === "ROOM" && room?.roomId === roomId);
    if (!chat?.id) return 0;
    const chatRoomId = String(chat.id);
    const messages = itemsOf(await deps.request("GET", `/api/chat/rooms/${encodeURIComponent(chatRoomId)}/messages`, { query: { size: 20 } }));
    const replies = messages.filter(isAgentReply);
    const top = replies.reduce((highest, message) => Math.max(highest, sequenceOf(message)), 0);
    const marker = markRead ? null : await deps.readMarker(chatRoomId, roomId);
    if (marker === null) {
      await deps.writeMarker(chatRoomId, top, roomId);
      return 0;
    }
    return replies.filter((message) => sequenceOf(message) > marker).length;
  } catch {
    return 0;
  }
}

export interface OrbRoomDeps {
  currentRoom: () => string | null;
  windowsProfile: boolean;
  displayRequestTimeoutMs: number;
  request: WidgetServiceRequest;
  // The cached widget summary's room, from the local cache only.
  cachedSummaryRoom: () => Promise<string | null>;
  // A widget summary read (cache first, else the service), for counting only.
  summaryRoom: () => Promise<string | null>;
  setScope: (roomId: string) => void;
}

const roomIdOf = (value: unknown) => (typeof value === "string" && value.trim() ? value.trim() : null);

function within<T>(limitMs: number, work: Promise<T>, fallback: T): Promise<T> {
  if (limitMs <= 0) return work;
  return Promise.race([work, new Promise<T>((done) => setTimeout(() => done(fallback), limitMs))]);
}

export async function resolveOrbRoom(deps: OrbRoomDeps, counting: boolean): Promise<string | null> {
  const current = deps.currentRoom();
  if (current) return current;
  const found = async () => {
    if (deps.windowsProfile) {
      const cached = roomIdOf(await deps.cachedSummaryRoom().catch(() => null));
      if (cached) return cached;
    }
    const read = deps.request("GET", "/api/widget/context").then(
      (context) => roomIdOf((context as { selectedRoomId?: unknown } | null)?.selectedRoomId),
      () => null,
    );
    const fromContext = await within(deps.windowsProfile ? deps.displayRequestTimeoutMs : 0, read, null);
    if (fromContext) return fromContext;
    if (!counting) return null;
    return roomIdOf(await deps.summaryRoom().catch(() => null));
  };
  const room = await found();
  if (room) deps.setScope(room);
  return room;
}
