// The chat bubble's record: the chat rooms, friends and requests, the thread of the chat room in
// view (from the service, else from the shell's cache) and the voice room of the page.
import { shownTime } from "@/widget/data/dates";
import { getWidgetPreviewBubble, type WidgetBubbleData, type WidgetBubbleRow } from "@/widget/data/types";
import { readCachedMessages, writeCachedMessages, type MessageCacheShell } from "./message-cache";
import { lastSequenceOf, messageText, rowsOf, sortBySequence, type ChatMessage } from "./messages";

export type ChatScope = "direct" | "room";
export type ChatRequest = (method: string, path: string, options?: { body?: unknown; headers?: Record<string, string> }) => Promise<unknown>;

export interface ChatRoom {
  id: string;
  name?: string | null;
  chatType?: string;
  status?: string;
  roomId?: string | null;
}

export interface VoiceParticipant {
  userId: string;
  userName?: string;
  status?: string;
  micStatus?: string;
}

export interface VoiceRoom {
  id: string;
  status?: string;
  chatRoomId?: string | null;
  roomId?: string | null;
  createdByUserId?: string | null;
  createdAt?: string;
  participants?: VoiceParticipant[];
}

export interface FriendRow {
  userId: string;
  name: string;
  teroaId?: string;
}

export interface FriendRequestRow {
  id: string;
  requesterId?: string;
  requesterName?: string;
  receiverId?: string;
  receiverName?: string;
  status?: string;
}

export interface ThreadMessage {
  createdAt: string;
  id: string;
  mine: boolean;
  senderName: string;
  text: string;
}

export type ChatRow = WidgetBubbleRow & { statusValues?: Record<string, number> };

export interface ChatBubbleData extends WidgetBubbleData {
  rows: ChatRow[];
  panelValues: Record<string, string>;
  chatRoomId: string | null;
  chatRoomName: string | null;
  chatScope: ChatScope;
  isDirectChat: boolean;
  currentUserId: string | null;
  myTeroaId: string | null;
  peerRooms: ChatRoom[];
  selectedPeerChatRoomId: string | null;
  friendRequests: FriendRequestRow[];
  friends: FriendRow[];
  hasProjectRoomScope: boolean;
  lastMessageSequence: number;
  participantLabels: string[];
  voiceLabel: string;
  voiceParticipants: string;
  voiceParticipantList: { userId: string; userName: string; micMuted: boolean }[];
  voiceRoomId: string | null;
  messageThread: ThreadMessage[];
}

export interface ChatLoadInput {
  scope: ChatScope;
  selectedDirectChatRoomId: string | null;
  roomId: string | null;
  roomLabel: string;
  currentUserId: string | null;
  myTeroaId: string | null;
  voiceRoomId: string | null;
  voiceConnectionLabel: string | null;
  unreadNotificationCount: number;
  inShell: boolean;
  // How long the thread's read may take before the cache shows instead; 0 waits.
  messageLimitMs?: number;
}

export interface ChatLoadResult {
  record: ChatBubbleData;
  voiceRoom: VoiceRoom | null;
  partlyFailed: boolean;
}

const PEER_TYPES = new Set(["DIRECT", "GROUP"]);
const MESSAGE_LIMIT = 40;

const settle = <T>(promise: Promise<T>): Promise<{ ok: true; value: T } | { ok: false }> =>
  promise.then(
    (value) => ({ ok: true as const, value }),
    () => ({ ok: false as const }),
  );

function withinLimit<T>(promise: Promise<T>, limitMs: number): Promise<T> {
  if (!(limitMs > 0)) return promise;
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("late")), limitMs);
    promise.then(
      (value) => (clearTimeout(timer), resolve(value)),
      (error) => (clearTimeout(timer), reject(error)),
    );
  });
}

const text = (value: unknown): string => (typeof value === "string" ? value : value === null || value === undefined ? "" : String(value));

export function toFriendRow(row: Record<string, unknown>): FriendRow {
  return { userId: text(row.userId ?? row.friendUserId ?? row.id), name: text(row.name), teroaId: row.teroaId ? text(row.teroaId) : undefined };
}

export function peerRoomsOf(rooms: readonly ChatRoom[]): ChatRoom[] {
  return rooms.filter((room) => room.status === "ACTIVE" && PEER_TYPES.has(String(room.chatType)));
}

export function projectRoomChatOf(rooms: readonly ChatRoom[], roomId: string): ChatRoom | null {
  return rooms.find((room) => room.status === "ACTIVE" && room.chatType === "ROOM" && room.roomId === roomId) ?? null;
}

// A project room's chat is named after the room with the word for chat at the end.
export function projectRoomLabelOf(chatName: string | null | undefined, fallback: string): string {
  const name = (chatName ?? "").trim().replace(/\s*대화$/, "").trim();
  return name || fallback;
}

export function joinedParticipants(voiceRoom: VoiceRoom | null): VoiceParticipant[] {
  return (voiceRoom?.participants ?? []).filter((participant) => participant.status === "JOINED");
}

export async function loadChatBubble(
  request: ChatRequest,
  shell: MessageCacheShell | null,
  input: ChatLoadInput,
): Promise<ChatLoadResult> {
  const [roomsRead, friendsRead, requestsRead, voiceRead] = await Promise.all([
    settle(request("GET", "/api/chat/rooms?page=0&size=20")),
    settle(request("GET", "/api/friends")),
    settle(request("GET", "/api/friend-requests")),
    input.voiceRoomId ? settle(request("GET", `/api/voice/rooms/${encodeURIComponent(input.voiceRoomId)}`)) : Promise.resolve(null),
  ]);
  const rooms = roomsRead.ok ? rowsOf<ChatRoom>(roomsRead.value) : [];
  const friends = friendsRead.ok ? rowsOf<Record<string, unknown>>(friendsRead.value).map(toFriendRow) : [];
  const friendRequests = requestsRead.ok ? rowsOf<FriendRequestRow>(requestsRead.value) : [];
  const voiceRoom = voiceRead && voiceRead.ok ? ((voiceRead.value as VoiceRoom | null) ?? null) : null;
  let partlyFailed = !roomsRead.ok || !friendsRead.ok || !requestsRead.ok || (voiceRead !== null && !voiceRead.ok);

  const peerRooms = peerRoomsOf(rooms);
  let chatRoom: ChatRoom | null = null;
  if (input.scope === "room" && input.roomId) {
    chatRoom = projectRoomChatOf(rooms, input.roomId);
    if (!chatRoom && roomsRead.ok) {
      const created = await settle(request("POST", `/api/project-rooms/${encodeURIComponent(input.roomId)}/chat-room`));
      chatRoom = created.ok && (created.value as ChatRoom | null)?.id ? (created.value as ChatRoom) : null;
    }
  } else if (input.scope === "direct" && input.selectedDirectChatRoomId) {
    chatRoom = peerRooms.find((room) => room.id === input.selectedDirectChatRoomId) ?? null;
  }

  let messages: ChatMessage[] = [];
  if (chatRoom) {
    const read = await settle(
      withinLimit(request("GET", `/api/chat/rooms/${encodeURIComponent(chatRoom.id)}/messages?page=0&size=${MESSAGE_LIMIT}`), input.messageLimitMs ?? 0),
    );
    if (read.ok) {
      messages = rowsOf<ChatMessage>(read.value);
      if (input.inShell && shell) void writeCachedMessages(shell, chatRoom.id, messages);
    } else {
      partlyFailed = true;
      if (input.inShell && shell) messages = await readCachedMessages(shell, chatRoom.id);
    }
  }
  const record = buildChatBubble({ ...input, chatRoom, peerRooms, friends, friendRequests, messages, voiceRoom });
  return { record, voiceRoom, partlyFailed };
}

export function buildChatBubble(
  input: ChatLoadInput & {
    chatRoom: ChatRoom | null;
    peerRooms: ChatRoom[];
    friends: FriendRow[];
    friendRequests: FriendRequestRow[];
    messages: ChatMessage[];
    voiceRoom: VoiceRoom | null;
  },
): ChatBubbleData {
  const thread = sortBySequence(input.messages);
  const joined = joinedParticipants(input.voiceRoom);
  const roomName = input.chatRoom?.name?.trim() ?? "";
  const rows: ChatRow[] = [];
  const firstFriend = input.friends[0];
  if (firstFriend) rows.push({ id: firstFriend.userId, kind: "friend", label: firstFriend.name, status: "widget.chat.people" });
  if (input.voiceRoom)
    rows.push({
      id: input.voiceRoom.id,
      kind: "voice",
      label: input.voiceRoom.status === "OPEN" ? "widget.chat.voiceOpen" : "widget.chat.voiceEnded",
      status: "widget.chat.participantCount",
      statusValues: { count: joined.length },
    });
  for (const message of input.messages.slice(0, 3))
    rows.push({ id: message.id, kind: "message", label: `${message.sender?.name ?? ""}: ${messageText(message)}`, status: shownTime(message.createdAt) });

  const base = getWidgetPreviewBubble("chat");
  return {
    ...base,
    chatRoomId: input.chatRoom?.id ?? null,
    chatRoomName: input.chatRoom?.name ?? null,
    chatScope: input.scope,
    isDirectChat: input.chatRoom?.chatType === "DIRECT",
    currentUserId: input.currentUserId,
    myTeroaId: input.myTeroaId,
    peerRooms: input.peerRooms,
    selectedPeerChatRoomId: input.selectedDirectChatRoomId,
    friendRequests: input.friendRequests,
    friends: input.friends,
    hasProjectRoomScope: Boolean(input.roomId),
    compactLabel: "widget.chat.count",
    compactValues: { count: input.messages.length + joined.length },
    lastMessageSequence: lastSequenceOf(input.messages),
    metric: String(input.messages.length),
    notificationLabel: input.unreadNotificationCount > 0 ? "widget.chat.unreadCount" : "widget.chat.noNew",
    notificationValues: { count: input.unreadNotificationCount },
    panelBody: "widget.chat.body",
    panelLabel: "widget.chat.panelLabel",
    panelValues: { label: input.scope === "direct" && roomName ? roomName : input.roomLabel },
    participantLabels: input.friends.slice(0, 3).map((friend) => friend.name),
    roomId: input.scope === "direct" ? null : input.roomId,
    roomLabel: input.roomLabel,
    voiceLabel:
      input.voiceConnectionLabel ?? (input.voiceRoom?.status === "OPEN" ? "widget.chat.voiceOpen" : "widget.chat.voiceWaiting"),
    voiceParticipants: joined.length ? joined.map((participant) => participant.userName ?? "").join(" · ") : "widget.chat.noParticipants",
    voiceParticipantList: joined.map((participant) => ({
      userId: participant.userId,
      userName: participant.userName ?? "",
      micMuted: participant.micStatus === "MUTED",
    })),
    voiceRoomId: input.voiceRoom?.id ?? input.voiceRoomId,
    messageThread: thread.map((message) => ({
      createdAt: message.createdAt,
      id: message.id,
      mine: input.currentUserId !== null && message.sender?.id === input.currentUserId,
      senderName: message.sender?.name ?? "",
      text: messageText(message),
    })),
    rows,
  };
}
