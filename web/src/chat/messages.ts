// A chat message as the service sends it, and what the pages make of it: its text, whether the
// agent wrote it, its order in the thread, and the pushes of the realtime channel.
export interface ChatMessage {
  id: string;
  chatRoomId: string;
  roomSequence: number;
  createdAt: string;
  messageType: string;
  body: Record<string, unknown>;
  sender: { id?: string; name: string; type?: string };
  clientMessageId?: string;
}

const isText = (value: unknown): value is string => typeof value === "string";
const isObject = (value: unknown): value is Record<string, unknown> => Boolean(value) && typeof value === "object" && !Array.isArray(value);

// The cache keeps whole messages; only those that still have every part the thread needs come back.
export function looksLikeCachedMessage(value: unknown): value is ChatMessage {
  if (!isObject(value)) return false;
  return (
    isText(value.id) &&
    isText(value.chatRoomId) &&
    isText(value.createdAt) &&
    isText(value.messageType) &&
    typeof value.roomSequence === "number" &&
    Number.isFinite(value.roomSequence) &&
    isObject(value.body) &&
    isObject(value.sender) &&
    isText(value.sender.name)
  );
}

// A pushed message: ids and times as text, a numeric sequence and a sender.
export function looksLikePushedMessage(value: unknown): value is ChatMessage {
  if (!isObject(value)) return false;
  return (
    isText(value.id) &&
    isText(value.chatRoomId) &&
    isText(value.createdAt) &&
    isText(value.messageType) &&
    typeof value.roomSequence === "number" &&
    Number.isFinite(value.roomSequence) &&
    isObject(value.sender)
  );
}

export function messageText(message: Pick<ChatMessage, "body" | "messageType">): string {
  const body = isObject(message.body) ? message.body : {};
  for (const name of ["text", "message", "content"]) {
    const value = body[name];
    if (isText(value) && value.trim()) return value;
  }
  return message.messageType;
}

export function isAgentReply(message: Pick<ChatMessage, "messageType" | "sender">): boolean {
  return message.messageType === "AGENT_RESPONSE" || message.sender?.type === "AGENT";
}

export function sortBySequence<T extends { roomSequence: number }>(messages: readonly T[]): T[] {
  return [...messages].sort((a, b) => a.roomSequence - b.roomSequence);
}

export function lastSequenceOf(messages: readonly { roomSequence: number }[]): number {
  return messages.reduce((highest, message) => Math.max(highest, message.roomSequence), 0);
}

// A message that is already shown (same id, or the local stand-in of the same client id) is
// replaced in place; a new one joins in sequence order.
export function mergeMessage(list: readonly ChatMessage[], message: ChatMessage): ChatMessage[] {
  const same = (entry: ChatMessage) =>
    entry.id === message.id || (message.clientMessageId !== undefined && entry.clientMessageId === message.clientMessageId);
  if (list.some(same)) return sortBySequence(list.map((entry) => (same(entry) ? message : entry)));
  return sortBySequence([...list, message]);
}

// The chat destination sends a message either bare or wrapped, possibly more than once.
export function unwrapPushedMessage(payload: unknown): unknown {
  let value = payload;
  while (isObject(value) && value.eventType === "CHAT_MESSAGE_CREATED" && "payload" in value) value = value.payload;
  return value;
}

export function acceptPushedMessage(payload: unknown, shownChatRoomId: string | null): ChatMessage | null {
  const value = unwrapPushedMessage(payload);
  if (!looksLikePushedMessage(value) || !shownChatRoomId || value.chatRoomId !== shownChatRoomId) return null;
  return value;
}

export function rowsOf<T = Record<string, unknown>>(reply: unknown): T[] {
  if (Array.isArray(reply)) return reply as T[];
  const items = (reply as { items?: unknown; content?: unknown } | null)?.items ?? (reply as { content?: unknown } | null)?.content;
  return Array.isArray(items) ? (items as T[]) : [];
}
