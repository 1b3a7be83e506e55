// The shell's copy of each chat room's newest messages, for a thread that the service cannot
// fill. Every shell failure here is quiet: the cache only ever helps.
import { looksLikeCachedMessage, type ChatMessage } from "./messages";

export const CACHED_MESSAGE_LIMIT = 40;

export interface MessageCacheShell {
  readRoomMessages: (input: { limit: number; roomId: string }) => Promise<unknown>;
  syncRoomMessages: (input: {
    afterSequence: number;
    messages: { bodyJson: string; roomSequence: number; serverMessageId: string }[];
    roomId: string;
  }) => Promise<unknown>;
}

export async function readCachedMessages(shell: MessageCacheShell, chatRoomId: string): Promise<ChatMessage[]> {
  try {
    const reply = (await shell.readRoomMessages({ limit: CACHED_MESSAGE_LIMIT, roomId: chatRoomId })) as { items?: unknown } | null;
    const items = Array.isArray(reply?.items) ? reply.items : [];
    const messages: ChatMessage[] = [];
    for (const item of items) {
      const bodyJson = (item as { bodyJson?: unknown } | null)?.bodyJson;
      if (typeof bodyJson !== "string") continue;
      try {
        const parsed: unknown = JSON.parse(bodyJson);
        if (looksLikeCachedMessage(parsed)) messages.push(parsed);
      } catch {
        // a damaged row is skipped
      }
    }
    return messages;
  } catch {
    return [];
  }
}

export async function writeCachedMessages(shell: MessageCacheShell, chatRoomId: string, messages: readonly ChatMessage[]): Promise<void> {
  if (messages.length === 0) return;
  try {
    await shell.syncRoomMessages({
      afterSequence: 0,
      messages: messages.map((message) => ({ bodyJson: JSON.stringify(message), roomSequence: message.roomSequence, serverMessageId: message.id })),
      roomId: chatRoomId,
    });
  } catch {
    // the next successful read writes it again
  }
}
