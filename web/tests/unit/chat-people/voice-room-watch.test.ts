import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { VoiceRoom } from "@/chat/chat-record";
import { VOICE_ROOM_POLL_MS, VOICE_ROOM_WAITING_POLL_MS, voiceRoomPollMs, watchVoiceRoom, type ShownChatRef } from "@/chat/voice-room-watch";
import { createVoiceStore, type VoiceStore } from "@/realtime/voice-store";
import { createFakeVoiceClient, type FakeVoiceClient } from "@/voice/fake-voice-client";
import { scriptedService, type ScriptedService } from "../chat/chat-fixture";

const joined = (userId: string) => ({ userId, status: "JOINED" });
const room = (overrides: Partial<VoiceRoom> = {}): VoiceRoom => ({
  id: "v1",
  status: "OPEN",
  chatRoomId: "dm-1",
  roomId: null,
  createdByUserId: "me",
  participants: [joined("me")],
  ...overrides,
});

function fakeRealtime() {
  const handlers = new Map<string, (payload: unknown) => void>();
  return {
    subscribe(destination: string, handler: (payload: unknown) => void) {
      handlers.set(destination, handler);
      return () => handlers.delete(destination);
    },
    push: (destination: string, payload: unknown) => handlers.get(destination)?.(payload),
    destinations: () => [...handlers.keys()],
  };
}

let service: ScriptedService;
let store: VoiceStore;
let client: FakeVoiceClient;
let realtime: ReturnType<typeof fakeRealtime>;
let shown: ShownChatRef;
let stop: (() => void) | null = null;

const ready = (value: VoiceRoom) => store.update({ voice: { kind: "ready", room: value as unknown as Record<string, unknown> } });
const stateRoom = () => (store.getSnapshot().voice as { room?: VoiceRoom }).room;
const reads = () => service.pathsOf("GET").filter((path) => path === "/api/voice/rooms/v1").length;
const start = () => {
  const watch = watchVoiceRoom({ store, realtime, request: service.request, client, currentUserId: () => "me", shownChat: () => shown });
  stop = watch.stop;
  return watch;
};

beforeEach(() => {
  vi.useFakeTimers();
  service = scriptedService();
  store = createVoiceStore({ storage: null, channel: null });
  client = createFakeVoiceClient();
  realtime = fakeRealtime();
  shown = { chatRoomId: "dm-1", roomId: null };
  service.reply("POST /api/voice/rooms/v1/token", { serverUrl: "wss://voice.example", token: "t" });
});

afterEach(() => {
  stop?.();
  stop = null;
  vi.useRealTimers();
});

describe("how often the open room is read", () => {
  it.each([
    ["the caller waits alone", room(), VOICE_ROOM_WAITING_POLL_MS],
    ["someone picked up", room({ participants: [joined("me"), joined("mina")] }), VOICE_ROOM_POLL_MS],
    ["another user started it", room({ createdByUserId: "mina" }), VOICE_ROOM_POLL_MS],
    ["the caller is not in it", room({ participants: [joined("mina")] }), VOICE_ROOM_POLL_MS],
    ["the caller left, the other waits", room({ participants: [{ userId: "me", status: "LEFT" }, joined("mina")] }), VOICE_ROOM_POLL_MS],
    ["nobody joined", room({ participants: [] }), VOICE_ROOM_POLL_MS],
  ])("%s", async (_case, value, interval) => {
    expect(voiceRoomPollMs(value, "me")).toBe(interval);
    service.reply("GET /api/voice/rooms/v1", value);
    client.failConnects(10);
    ready(value);
    start();
    await vi.advanceTimersByTimeAsync(interval - 1);
    expect(reads()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(reads()).toBe(1);
    await vi.advanceTimersByTimeAsync(interval);
    expect(reads()).toBe(2);
  });

  it("goes slow once someone picks up, and keeps reading when a read fails", async () => {
    service.fail("GET /api/voice/rooms/v1");
    ready(room());
    start();
    await vi.advanceTimersByTimeAsync(VOICE_ROOM_WAITING_POLL_MS * 2);
    expect(reads()).toBe(2);
    // A push says the other side is in: the next read comes after the slow interval.
    realtime.push("/topic/voice/v1", room({ participants: [joined("me"), joined("mina")] }));
    await vi.advanceTimersByTimeAsync(VOICE_ROOM_POLL_MS - 1);
    expect(reads()).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(reads()).toBe(3);
  });

  it("reads nothing without an open room", async () => {
    start();
    store.update({ voice: { kind: "starting" } });
    await vi.advanceTimersByTimeAsync(VOICE_ROOM_POLL_MS * 2);
    expect(service.calls).toEqual([]);
    expect(realtime.destinations()).toEqual([]);
  });
});

describe("the room's updates", () => {
  it("a push of the same room replaces it; others are ignored", async () => {
    ready(room());
    start();
    expect(realtime.destinations()).toEqual(["/topic/voice/v1"]);
    realtime.push("/topic/voice/v1", room({ participants: [joined("me"), joined("mina")] }));
    expect(stateRoom()?.participants).toHaveLength(2);
    realtime.push("/topic/voice/v1", room({ id: "v2", participants: [] }));
    realtime.push("/topic/voice/v1", "not a room");
    expect(stateRoom()?.id).toBe("v1");
    expect(stateRoom()?.participants).toHaveLength(2);
  });

  it("a read replaces the room too", async () => {
    ready(room());
    start();
    service.reply("GET /api/voice/rooms/v1", room({ participants: [joined("me"), joined("mina")] }));
    await vi.advanceTimersByTimeAsync(VOICE_ROOM_WAITING_POLL_MS);
    expect(stateRoom()?.participants).toHaveLength(2);
  });

  it("leaves the voice room when the call is no longer open, and stops reading and listening", async () => {
    ready(room());
    start();
    await vi.waitFor(() => expect(client.getActiveVoiceRoomId()).toBe("v1"));
    service.reply("GET /api/voice/rooms/v1", room({ status: "ENDED" }));
    await vi.advanceTimersByTimeAsync(VOICE_ROOM_WAITING_POLL_MS);
    expect(stateRoom()?.status).toBe("ENDED");
    expect(client.getActiveVoiceRoomId()).toBeNull();
    expect(client.disconnects).toBe(1);
    expect(realtime.destinations()).toEqual([]);
    await vi.advanceTimersByTimeAsync(VOICE_ROOM_POLL_MS * 2);
    expect(reads()).toBe(1);
  });

  it("leaves when the call state goes idle", async () => {
    ready(room());
    start();
    await vi.waitFor(() => expect(client.getActiveVoiceRoomId()).toBe("v1"));
    store.update({ voice: { kind: "idle" } });
    expect(client.getActiveVoiceRoomId()).toBeNull();
  });
});

describe("joining again", () => {
  it("a user listed in the shown chat's call whose window is not in it joins once", async () => {
    store.update({ micMuted: true });
    ready(room());
    start();
    await vi.waitFor(() => expect(client.getActiveVoiceRoomId()).toBe("v1"));
    expect(client.connects).toEqual([{ voiceRoomId: "v1", token: { serverUrl: "wss://voice.example", token: "t" } }]);
    // The microphone stays as the user left it.
    expect(client.micEnabled).toBe(false);
  });

  it("a failed join is not repeated on every read", async () => {
    client.failConnects(1);
    service.reply("GET /api/voice/rooms/v1", room());
    ready(room());
    start();
    await vi.advanceTimersByTimeAsync(VOICE_ROOM_WAITING_POLL_MS * 3);
    expect(client.connects).toHaveLength(1);
    expect(service.pathsOf("POST")).toEqual(["/api/voice/rooms/v1/token"]);
  });

  it.each([
    ["the call belongs to another chat", room({ chatRoomId: "dm-2" }), { chatRoomId: "dm-1", roomId: null }],
    ["the user is not listed as joined", room({ participants: [joined("mina")] }), { chatRoomId: "dm-1", roomId: null }],
    ["no chat is shown", room(), { chatRoomId: null, roomId: null }],
  ])("no join when %s", async (_case, value, chat) => {
    shown = chat;
    ready(value);
    start();
    await vi.advanceTimersByTimeAsync(10);
    expect(service.pathsOf("POST")).toEqual([]);
    expect(client.connects).toEqual([]);
  });

  it("a project room's call joins in that room's chat, once the chat is on screen", async () => {
    shown = { chatRoomId: "dm-1", roomId: null };
    ready(room({ chatRoomId: null, roomId: "room-1" }));
    const watch = start();
    await vi.advanceTimersByTimeAsync(10);
    expect(client.connects).toEqual([]);
    shown = { chatRoomId: "chat-room", roomId: "room-1" };
    watch.check();
    await vi.waitFor(() => expect(client.getActiveVoiceRoomId()).toBe("v1"));
  });

  it("a call this window has just started is joined by the start, not here", async () => {
    start();
    store.update({ voice: { kind: "starting" } });
    ready(room());
    await vi.advanceTimersByTimeAsync(10);
    expect(service.pathsOf("POST")).toEqual([]);
  });

  it("a dropped connection is left to the window's own reconnect tries", async () => {
    ready(room());
    start();
    await vi.waitFor(() => expect(client.getActiveVoiceRoomId()).toBe("v1"));
    client.dropConnection();
    realtime.push("/topic/voice/v1", room());
    await vi.advanceTimersByTimeAsync(VOICE_ROOM_WAITING_POLL_MS);
    expect(client.connects).toHaveLength(1);
  });

  it("a token without a server joins nothing", async () => {
    service.reply("POST /api/voice/rooms/v1/token", { serverUrl: "", token: "" });
    ready(room());
    start();
    await vi.advanceTimersByTimeAsync(10);
    expect(service.pathsOf("POST")).toEqual(["/api/voice/rooms/v1/token"]);
    expect(client.connects).toEqual([]);
  });
});
