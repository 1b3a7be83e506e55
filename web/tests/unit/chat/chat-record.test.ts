import { describe, expect, it, vi } from "vitest";
import { loadChatBubble, type ChatLoadInput } from "@/chat/chat-record";
import { readCachedMessages, type MessageCacheShell } from "@/chat/message-cache";
import { acceptPushedMessage, messageText, mergeMessage } from "@/chat/messages";
import { message, scriptedService } from "./chat-fixture";

const input = (overrides: Partial<ChatLoadInput> = {}): ChatLoadInput => ({
  scope: "room",
  selectedDirectChatRoomId: null,
  roomId: "room-1",
  roomLabel: "Launch",
  currentUserId: "user-1",
  myTeroaId: "me",
  voiceRoomId: null,
  voiceConnectionLabel: null,
  unreadNotificationCount: 0,
  inShell: true,
  ...overrides,
});

const rooms = [
  { id: "chat-room", chatType: "ROOM", roomId: "room-1", status: "ACTIVE", name: "Launch 대화" },
  { id: "dm-1", chatType: "DIRECT", status: "ACTIVE", name: " Mina " },
  { id: "group-1", chatType: "GROUP", status: "ACTIVE", name: "" },
  { id: "old-dm", chatType: "DIRECT", status: "ARCHIVED" },
];

function fakeCache(rows: unknown[] = [], fail = false) {
  const shell: MessageCacheShell & { synced: unknown[] } = {
    synced: [],
    readRoomMessages: vi.fn(async () => {
      if (fail) throw new Error("no shell");
      return { items: rows };
    }),
    syncRoomMessages: vi.fn(async (value) => {
      shell.synced.push(value);
      return null;
    }),
  };
  return shell;
}

describe("the chat bubble's load", () => {
  it("builds the record from the service and sends the messages to the cache", async () => {
    const service = scriptedService();
    service.reply("GET /api/chat/rooms", { items: rooms });
    service.reply("GET /api/friends", [{ userId: "user-2", name: "Mina" }, { userId: "user-3", name: "Joon" }]);
    service.reply("GET /api/chat/rooms/chat-room/messages", [message(3), message(1, { sender: { id: "user-1", name: "Me" } }), message(2)]);
    const cache = fakeCache();
    const { record, partlyFailed } = await loadChatBubble(service.request, cache, input({ unreadNotificationCount: 2 }));
    expect(partlyFailed).toBe(false);
    expect(record.chatRoomId).toBe("chat-room");
    expect(record.peerRooms.map((room) => room.id)).toEqual(["dm-1", "group-1"]);
    expect(record.messageThread.map((entry) => [entry.id, entry.mine])).toEqual([["m1", true], ["m2", false], ["m3", false]]);
    expect(record.lastMessageSequence).toBe(3);
    expect(record.metric).toBe("3");
    expect(record.compactValues).toEqual({ count: 3 });
    expect(record.notificationLabel).toBe("widget.chat.unreadCount");
    expect(record.panelValues).toEqual({ label: "Launch" });
    expect(record.rows.map((row) => row.kind)).toEqual(["friend", "message", "message", "message"]);
    expect(cache.synced).toEqual([
      {
        afterSequence: 0,
        roomId: "chat-room",
        messages: [3, 1, 2].map((n) => ({ bodyJson: expect.any(String), roomSequence: n, serverMessageId: `m${n}` })),
      },
    ]);
    expect(service.calls.map((call) => `${call.method} ${call.path}`)).toContain("GET /api/chat/rooms?page=0&size=20");
  });

  it("falls back to the cached messages that still look like messages when the service is down", async () => {
    const service = scriptedService();
    service.reply("GET /api/chat/rooms", { items: rooms });
    service.fail("GET /api/chat/rooms/chat-room/messages");
    const good = Array.from({ length: 40 }, (_, index) => ({ bodyJson: JSON.stringify(message(index + 1)), roomSequence: index + 1 }));
    const cache = fakeCache([
      ...good,
      { bodyJson: "{not json" },
      { bodyJson: JSON.stringify({ ...message(50), roomSequence: "50" }) },
      { bodyJson: JSON.stringify({ ...message(51), sender: { id: "x" } }) },
      { bodyJson: JSON.stringify({ ...message(52), body: "text" }) },
      { serverMessageId: "no-body" },
    ]);
    const { record, partlyFailed } = await loadChatBubble(service.request, cache, input());
    expect(partlyFailed).toBe(true);
    expect(cache.readRoomMessages).toHaveBeenCalledWith({ limit: 40, roomId: "chat-room" });
    expect(record.messageThread).toHaveLength(40);
    expect(record.messageThread[0].text).toBe("text 1");
    expect(cache.synced).toEqual([]);
  });

  it("shows no messages when the service and the shell both fail, and outside the shell never asks it", async () => {
    const service = scriptedService();
    service.reply("GET /api/chat/rooms", { items: rooms });
    service.fail("GET /api/chat/rooms/chat-room/messages");
    const broken = fakeCache([], true);
    expect((await loadChatBubble(service.request, broken, input())).record.messageThread).toEqual([]);
    const browser = fakeCache([{ bodyJson: JSON.stringify(message(1)) }]);
    expect((await loadChatBubble(service.request, browser, input({ inShell: false }))).record.messageThread).toEqual([]);
    expect(browser.readRoomMessages).not.toHaveBeenCalled();
  });

  it("a late answer counts as a failed read within the display limit", async () => {
    vi.useFakeTimers();
    try {
      const service = scriptedService();
      service.reply("GET /api/chat/rooms", { items: rooms });
      service.reply("GET /api/chat/rooms/chat-room/messages", () => new Promise(() => {}));
      const cache = fakeCache([{ bodyJson: JSON.stringify(message(7)) }]);
      const loading = loadChatBubble(service.request, cache, input({ messageLimitMs: 650 }));
      await vi.advanceTimersByTimeAsync(650);
      const { record } = await loading;
      expect(record.messageThread.map((entry) => entry.id)).toEqual(["m7"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("creates the project room's chat when there is none yet", async () => {
    const service = scriptedService();
    service.reply("GET /api/chat/rooms", { items: [] });
    service.reply("POST /api/project-rooms/room-9/chat-room", { id: "new-chat", chatType: "ROOM", roomId: "room-9", status: "ACTIVE" });
    const { record } = await loadChatBubble(service.request, null, input({ roomId: "room-9" }));
    expect(service.pathsOf("POST")).toEqual(["/api/project-rooms/room-9/chat-room"]);
    expect(record.chatRoomId).toBe("new-chat");
  });

  it("direct scope shows the chosen peer chat under its own name, and the voice room's people", async () => {
    const service = scriptedService();
    service.reply("GET /api/chat/rooms", { items: rooms });
    service.reply("GET /api/voice/rooms/v1", {
      id: "v1",
      status: "OPEN",
      participants: [
        { userId: "user-1", userName: "Me", status: "JOINED", micStatus: "MUTED" },
        { userId: "user-2", userName: "Mina", status: "JOINED", micStatus: "UNMUTED" },
        { userId: "user-3", userName: "Joon", status: "LEFT" },
      ],
    });
    const { record, voiceRoom } = await loadChatBubble(
      service.request,
      null,
      input({ scope: "direct", selectedDirectChatRoomId: "dm-1", voiceRoomId: "v1", roomId: null }),
    );
    expect(voiceRoom?.id).toBe("v1");
    expect(record.panelValues).toEqual({ label: "Mina" });
    expect(record.isDirectChat).toBe(true);
    expect(record.roomId).toBeNull();
    expect(record.voiceLabel).toBe("widget.chat.voiceOpen");
    expect(record.voiceParticipants).toBe("Me · Mina");
    expect(record.voiceParticipantList).toEqual([
      { userId: "user-1", userName: "Me", micMuted: true },
      { userId: "user-2", userName: "Mina", micMuted: false },
    ]);
    expect(record.rows.find((row) => row.kind === "voice")).toMatchObject({ label: "widget.chat.voiceOpen", statusValues: { count: 2 } });
  });
});

describe("messages", () => {
  it("reads a message's text from text, message or content, else its type", () => {
    expect(messageText({ body: { text: " ", message: "hi" }, messageType: "TEXT" })).toBe("hi");
    expect(messageText({ body: { content: "c" }, messageType: "TEXT" })).toBe("c");
    expect(messageText({ body: {}, messageType: "FILE" })).toBe("FILE");
  });

  it("accepts a pushed message only for the shown chat room and with a numeric sequence", () => {
    const wrapped = { eventType: "CHAT_MESSAGE_CREATED", payload: { eventType: "CHAT_MESSAGE_CREATED", payload: message(4) } };
    expect(acceptPushedMessage(wrapped, "chat-room")?.id).toBe("m4");
    expect(acceptPushedMessage(message(4, { chatRoomId: "other" }), "chat-room")).toBeNull();
    expect(acceptPushedMessage(message(4, { roomSequence: "4" }), "chat-room")).toBeNull();
    expect(acceptPushedMessage(message(4, { sender: null }), "chat-room")).toBeNull();
  });

  it("merges a message in sequence order and replaces the local stand-in of the same client id", () => {
    const local = message(3, { id: "local-1", clientMessageId: "c1" });
    const merged = mergeMessage([message(1), local], message(2));
    expect(merged.map((entry) => entry.id)).toEqual(["m1", "m2", "local-1"]);
    expect(mergeMessage(merged, message(3, { id: "m3", clientMessageId: "c1" })).map((entry) => entry.id)).toEqual(["m1", "m2", "m3"]);
  });

  it("a cache that answers nothing usable gives no messages", async () => {
    expect(await readCachedMessages(fakeCache([{ bodyJson: "[]" }, { bodyJson: "null" }]), "chat-room")).toEqual([]);
  });
});
