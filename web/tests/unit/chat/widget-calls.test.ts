import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createWidgetCalls, INCOMING_CALL_TIMEOUT_MS, watchCallNotifications, type IncomingCall } from "@/chat/widget-calls";
import { createWidgetVoice } from "@/chat/widget-voice";
import { createRealtimeClient } from "@/realtime/client";
import { decodeMessage } from "@/realtime/stomp";
import { websocketTopics } from "@/realtime/topics";
import { createFakeVoiceClient, type FakeVoiceClient } from "@/voice/fake-voice-client";
import { sessionFor, storeSession } from "../service-fixture";
import { scriptedService, type ScriptedService } from "./chat-fixture";

// The socket of the realtime client: it opens, answers CONNECTED and pushes what the test says.
class PushSocket {
  static made: PushSocket[] = [];
  readyState = 0;
  sent: string[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((message: { data: string }) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: (() => void) | null = null;
  constructor(readonly url: string) {
    PushSocket.made.push(this);
  }
  send(text: string) {
    this.sent.push(text);
  }
  close() {
    this.readyState = 3;
  }
  connect() {
    this.readyState = 1;
    this.onopen?.();
    this.onmessage?.({ data: "CONNECTED\nversion:1.2\n\n\0" });
  }
  push(destination: string, body: unknown) {
    const id = this.sent.flatMap((text) => decodeMessage(text)).find((frame) => frame.command === "SUBSCRIBE")?.headers.find(([name]) => name === "id")?.[1];
    this.onmessage?.({ data: `MESSAGE\nsubscription:${id}\ndestination:${destination}\n\n${JSON.stringify(body)}\0` });
  }
}

let service: ScriptedService;
let client: FakeVoiceClient;
let emitted: (IncomingCall | null)[];
let opened: (string | null)[];
let floats: boolean[];
let ring: string[];

function make(inShell = true) {
  const voice = createWidgetVoice({ request: service.request, client, emitVoiceRoomId: () => {}, announceChat: () => {}, recordUsage: () => {}, log: () => {} });
  const calls = createWidgetCalls({
    request: service.request,
    voice,
    inShell,
    currentUserId: () => "user-1",
    emitIncomingCall: (call) => emitted.push(call),
    openChatWindow: async (id) => opened.push(id),
    setFloatsOverFullscreen: async (enabled) => floats.push(enabled),
    ringtone: { start: () => ring.push("start"), stop: () => ring.push("stop") },
    announceChat: () => {},
  });
  return { voice, calls };
}

const callNotification = { id: "n1", sourceType: "VOICE_CALL", sourceId: "chat-1", title: "Mina", status: "UNREAD" };

beforeEach(() => {
  vi.useFakeTimers();
  window.localStorage.clear();
  storeSession(sessionFor(1));
  PushSocket.made = [];
  service = scriptedService();
  client = createFakeVoiceClient();
  emitted = [];
  opened = [];
  floats = [];
  ring = [];
  service.reply("GET /api/voice/rooms?chatRoomId=chat-1", [{ id: "v9", status: "OPEN", chatRoomId: "chat-1", createdByUserId: "user-2" }]);
});

afterEach(() => vi.useRealTimers());

describe("an incoming call in the bar", () => {
  it("pushed over the realtime channel opens the chat window, rings, and declines itself after 30 s", async () => {
    const { calls } = make();
    const realtime = createRealtimeClient({ url: "wss://api.teroa.app/ws", WebSocketImpl: PushSocket as unknown as typeof WebSocket });
    watchCallNotifications(realtime, websocketTopics.notifications, calls);
    PushSocket.made[0].connect();
    await Promise.resolve();
    PushSocket.made[0].push(websocketTopics.notifications, callNotification);
    await vi.advanceTimersByTimeAsync(0);

    const call = { callerName: "Mina", notificationId: "n1", chatRoomId: "chat-1" };
    expect(calls.getState().incoming).toEqual(call);
    expect(emitted).toEqual([call]);
    expect(opened).toEqual(["chat-1"]);
    expect(ring).toEqual(["start"]);
    expect(floats).toEqual([true]);
    // Announced again for a chat window that has only just loaded.
    await vi.advanceTimersByTimeAsync(700);
    expect(emitted).toEqual([call, call]);
    expect(floats).toEqual([true, true]);

    await vi.advanceTimersByTimeAsync(INCOMING_CALL_TIMEOUT_MS - 701);
    expect(service.pathsOf("PATCH")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(service.pathsOf("PATCH")).toEqual(["/api/voice/rooms/v9/decline", "/api/notifications/n1/read"]);
    expect(calls.getState().incoming).toBeNull();
    expect(emitted.at(-1)).toBeNull();
    expect(ring.at(-1)).toBe("stop");
    expect(floats.at(-1)).toBe(false);
  });

  it("a project room's call is looked up by the room; outside the shell no window is opened", async () => {
    service.reply("GET /api/voice/rooms?roomId=room-1", [{ id: "v3", status: "OPEN", roomId: "room-1" }]);
    const { calls } = make(false);
    await calls.handleNotification({ id: "n2", sourceType: "VOICE_CALL_ROOM", sourceId: "room-1", title: "Launch" });
    expect(calls.getState().incoming).toEqual({ callerName: "Launch", notificationId: "n2", roomId: "room-1" });
    expect(opened).toEqual([]);
    await calls.decline(calls.getState().incoming!);
    expect(service.pathsOf("PATCH")).toEqual(["/api/voice/rooms/v3/decline", "/api/notifications/n2/read"]);
  });

  it("a call cancelled by the caller goes away and stops the ring, and no decline follows", async () => {
    const { calls } = make();
    await calls.handleNotification(callNotification);
    await calls.handleNotification({ id: "n5", sourceType: "VOICE_CALL_CANCELED", sourceId: "chat-1" });
    expect(calls.getState().incoming).toBeNull();
    expect(emitted.at(-1)).toBeNull();
    expect(ring.at(-1)).toBe("stop");
    await vi.advanceTimersByTimeAsync(INCOMING_CALL_TIMEOUT_MS);
    expect(service.pathsOf("PATCH")).toEqual(["/api/notifications/n5/read"]);
  });

  it("accepting joins through the voice client, marks the notification read and drops the card", async () => {
    service.reply("POST /api/voice/rooms", { id: "v9", status: "OPEN", chatRoomId: "chat-1" });
    service.reply("POST /api/voice/rooms/v9/token", { serverUrl: "wss://voice.example", token: "t9" });
    const { calls, voice } = make();
    await calls.handleNotification(callNotification);
    await calls.accept(calls.getState().incoming!);
    expect(service.calls.find((c) => c.method === "POST" && c.path === "/api/voice/rooms")?.body).toEqual({ chatRoomId: "chat-1", roomId: null });
    expect(client.connects).toEqual([{ voiceRoomId: "v9", token: { serverUrl: "wss://voice.example", token: "t9" } }]);
    expect(voice.getState()).toMatchObject({ voiceRoomId: "v9", connectionLabel: "widget.chat.voiceReconnected" });
    expect(service.pathsOf("PATCH")).toEqual(["/api/notifications/n1/read"]);
    expect(calls.getState()).toMatchObject({ incoming: null, accepting: false });
    // The accepted call is not declined later.
    await vi.advanceTimersByTimeAsync(INCOMING_CALL_TIMEOUT_MS);
    expect(service.pathsOf("PATCH")).toEqual(["/api/notifications/n1/read"]);
  });

  it("an accepted call whose microphone is refused keeps the room and says the token failed", async () => {
    service.reply("POST /api/voice/rooms", { id: "v9", status: "OPEN", chatRoomId: "chat-1" });
    service.reply("POST /api/voice/rooms/v9/token", { serverUrl: "wss://voice.example", token: "t9" });
    client.failConnects(1, Object.assign(new Error("denied"), { name: "NotAllowedError" }));
    const { calls, voice } = make();
    await calls.handleNotification(callNotification);
    await calls.accept(calls.getState().incoming!);
    expect(voice.getState()).toMatchObject({ voiceRoomId: "v9", connectionLabel: "Voice room open; token failed" });
    expect(calls.getState().incoming).toBeNull();
  });
});

describe("a call this user started", () => {
  const ownRoom = { id: "v1", status: "OPEN", chatRoomId: "chat-1", createdByUserId: "user-1", createdAt: "2026-12-16T06:00:00Z", participants: [{ userId: "user-1", status: "JOINED" }] };

  it("rings out, and ends when the other side's decline shows up in the notifications", async () => {
    const { calls } = make();
    service.reply("GET /api/notifications?page=0&size=10&status=UNREAD", { items: [] });
    calls.followVoiceRoom(ownRoom);
    expect(calls.getState().outgoingRinging).toBe(true);
    expect(ring).toEqual(["start"]);
    await vi.advanceTimersByTimeAsync(3000);
    service.reply("GET /api/notifications?page=0&size=10&status=UNREAD", {
      items: [
        { id: "old", sourceType: "VOICE_CALL_DECLINED", sourceId: "chat-1", createdAt: "2026-12-16T05:00:00Z" },
        { id: "d1", sourceType: "VOICE_CALL_DECLINED", sourceId: "chat-1", createdAt: "2026-12-16T06:00:05Z" },
      ],
    });
    await vi.advanceTimersByTimeAsync(3000);
    expect(service.pathsOf("PATCH")).toEqual(["/api/voice/rooms/v1/end", "/api/notifications/d1/read"]);
    expect(calls.getState()).toMatchObject({ outgoingRinging: false, outgoingNotice: "layout.voiceCall.declinedNotice" });
    await vi.advanceTimersByTimeAsync(3000);
    expect(calls.getState().outgoingNotice).toBeNull();
  });

  it("stops ringing after 45 s, and at once when a second person joins", async () => {
    const { calls } = make();
    calls.followVoiceRoom(ownRoom);
    await vi.advanceTimersByTimeAsync(45_000);
    expect(calls.getState().outgoingRinging).toBe(false);
    expect(ring.at(-1)).toBe("stop");
    calls.followVoiceRoom({ ...ownRoom, id: "v2" });
    calls.followVoiceRoom({ ...ownRoom, id: "v2", participants: [...ownRoom.participants, { userId: "user-2", status: "JOINED" }] });
    expect(calls.getState().outgoingRinging).toBe(false);
  });

  it("a pushed decline ends the call when the room is open and this user made it", async () => {
    service.reply("GET /api/voice/rooms?chatRoomId=chat-1", [ownRoom]);
    const { calls, voice } = make();
    voice.setVoiceRoomId("v1");
    await calls.handleNotification({ id: "d2", sourceType: "VOICE_CALL_DECLINED", sourceId: "chat-1" });
    expect(service.pathsOf("PATCH")).toEqual(["/api/voice/rooms/v1/end", "/api/notifications/d2/read"]);
    expect(voice.getState().voiceRoomId).toBeNull();
    expect(calls.getState().outgoingNotice).toBe("layout.voiceCall.declinedNotice");
  });

  it("a pushed decline of someone else's call is only marked read", async () => {
    const { calls } = make();
    await calls.handleNotification({ id: "d3", sourceType: "VOICE_CALL_DECLINED", sourceId: "chat-1" });
    expect(service.pathsOf("PATCH")).toEqual(["/api/notifications/d3/read"]);
  });
});
