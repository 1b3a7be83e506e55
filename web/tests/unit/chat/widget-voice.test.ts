import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createWidgetVoice, VOICE_RECONNECT_INTERVAL_MS } from "@/chat/widget-voice";
import { createFakeVoiceClient, type FakeVoiceClient } from "@/voice/fake-voice-client";
import { scriptedService, type ScriptedService } from "./chat-fixture";

let service: ScriptedService;
let client: FakeVoiceClient;
let announced: (string | null)[];
let chatAnnouncements: number;
let usage: string[];

const make = () =>
  createWidgetVoice({
    request: service.request,
    client,
    emitVoiceRoomId: (id) => announced.push(id),
    announceChat: () => (chatAnnouncements += 1),
    recordUsage: (eventType) => usage.push(eventType),
    log: () => {},
  });

const target = { roomId: "room-1", chatRoomId: "chat-1", voiceRoomId: null, isDirectChat: false };

beforeEach(() => {
  vi.useFakeTimers();
  service = scriptedService();
  client = createFakeVoiceClient();
  announced = [];
  chatAnnouncements = 0;
  usage = [];
  service.reply("POST /api/voice/rooms", { id: "v1", status: "OPEN", roomId: "room-1" });
  service.reply("GET /api/voice/rooms/v1", { id: "v1", status: "OPEN", roomId: "room-1", participants: [] });
  service.reply("POST /api/voice/rooms/v1/token", { serverUrl: "wss://voice.example", token: "t1" });
});

afterEach(() => vi.useRealTimers());

describe("a widget window's voice call", () => {
  it("starts a project room's call, joins with the token and switches the microphone on", async () => {
    const voice = make();
    expect(await voice.start(target)).toBe(true);
    expect(service.calls.find((call) => call.method === "POST" && call.path === "/api/voice/rooms")?.body).toEqual({ roomId: "room-1" });
    expect(client.connects).toEqual([{ voiceRoomId: "v1", token: { serverUrl: "wss://voice.example", token: "t1" } }]);
    expect(client.micEnabled).toBe(true);
    expect(voice.getState()).toMatchObject({ voiceRoomId: "v1", micMuted: false, connectionLabel: "widget.chat.voiceReconnected" });
    expect(announced).toEqual(["v1"]);
    expect(usage).toEqual(["voice:start"]);
  });

  it("without a room says so and asks nothing; a failed creation shows the start failure", async () => {
    const voice = make();
    expect(await voice.start({ ...target, roomId: null, chatRoomId: null })).toBe(false);
    expect(voice.getState().connectionLabel).toBe("Select a room first");
    service.fail("POST /api/voice/rooms");
    expect(await voice.start({ ...target, roomId: null })).toBe(false);
    expect(voice.getState().failure).toBe("widget.chat.voiceStartFailed");
    expect(client.connects).toEqual([]);
  });

  it("a refused microphone keeps the service's room and asks to check the permission", async () => {
    client.failConnects(1, Object.assign(new Error("Permission denied"), { name: "NotAllowedError" }));
    const voice = make();
    expect(await voice.start(target)).toBe(true);
    expect(voice.getState()).toMatchObject({ voiceRoomId: "v1", connectionLabel: "Token issued; check microphone permission" });
    expect(client.getActiveVoiceRoomId()).toBeNull();
  });

  it("mutes and unmutes through the service first, and shows the failure when the service refuses", async () => {
    const voice = make();
    await voice.start(target);
    await voice.toggleMic(target);
    expect(service.calls.at(-1)).toMatchObject({ method: "PATCH", path: "/api/voice/rooms/v1/mic", body: { micStatus: "MUTED" } });
    expect(client.micEnabled).toBe(false);
    expect(voice.getState()).toMatchObject({ micMuted: true, connectionLabel: "Mic muted" });
    service.fail("PATCH /api/voice/rooms/v1/mic");
    expect(await voice.toggleMic(target)).toBe(false);
    expect(voice.getState()).toMatchObject({ micMuted: true, failure: "widget.chat.micToggleFailed" });
    expect(client.micEnabled).toBe(false);
  });

  it("leaves a direct call by ending it and a room call by leaving it", async () => {
    for (const [isDirectChat, action] of [[true, "end"], [false, "leave"]] as const) {
      const voice = make();
      await voice.start(target);
      await voice.leave({ ...target, isDirectChat });
      expect(service.pathsOf("PATCH").at(-1)).toBe(`/api/voice/rooms/v1/${action}`);
      expect(voice.getState()).toMatchObject({ voiceRoomId: null, endedNotice: "widget.chat.voiceEnded", connectionLabel: "Voice left" });
      expect(client.getActiveVoiceRoomId()).toBeNull();
      expect(announced.at(-1)).toBeNull();
      await vi.advanceTimersByTimeAsync(4000);
      expect(voice.getState().endedNotice).toBeNull();
      voice.dispose();
    }
  });

  it("a lost connection is tried again every 4 s and comes back", async () => {
    const voice = make();
    await voice.start(target);
    client.failConnects(2);
    client.dropConnection();
    expect(voice.getState().notice).toBe("widget.chat.voiceReconnecting");
    const tokens = () => service.pathsOf("POST").filter((path) => path.endsWith("/token")).length;
    expect(tokens()).toBe(1);
    await vi.advanceTimersByTimeAsync(VOICE_RECONNECT_INTERVAL_MS - 1);
    expect(client.connects).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(client.connects).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(VOICE_RECONNECT_INTERVAL_MS);
    expect(client.connects).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(VOICE_RECONNECT_INTERVAL_MS);
    expect(client.connects).toHaveLength(4);
    // Each try asks for a new token.
    expect(tokens()).toBe(4);
    expect(client.getActiveVoiceRoomId()).toBe("v1");
    expect(voice.getState()).toMatchObject({ voiceRoomId: "v1", notice: "widget.chat.voiceReconnected" });
    expect(voice.isReconnecting()).toBe(false);
    await vi.advanceTimersByTimeAsync(VOICE_RECONNECT_INTERVAL_MS * 3);
    expect(client.connects).toHaveLength(4);
  });

  it("a connection that keeps failing is given up after 30 s with a leave request", async () => {
    const voice = make();
    await voice.start(target);
    client.failConnects(100);
    client.dropConnection();
    // Tries at 4, 8, ..., 28 s are within the 30 s; the try at 32 s is the last.
    await vi.advanceTimersByTimeAsync(28_000);
    expect(client.connects).toHaveLength(1 + 7);
    expect(service.pathsOf("PATCH")).toEqual([]);
    await vi.advanceTimersByTimeAsync(4000);
    expect(client.connects).toHaveLength(1 + 8);
    expect(service.pathsOf("PATCH")).toEqual(["/api/voice/rooms/v1/leave"]);
    expect(voice.getState()).toMatchObject({ voiceRoomId: null, notice: "widget.chat.voiceDisconnected" });
    expect(announced.at(-1)).toBeNull();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(client.connects).toHaveLength(9);
  });

  it("a failed leave request at the give-up still ends the call here", async () => {
    const voice = make();
    await voice.start(target);
    service.fail("PATCH /api/voice/rooms/v1/leave");
    client.failConnects(100);
    client.dropConnection();
    await vi.advanceTimersByTimeAsync(32_000);
    expect(voice.getState().voiceRoomId).toBeNull();
  });

  it("leaving by hand stops the tries", async () => {
    const voice = make();
    await voice.start(target);
    client.failConnects(100);
    client.dropConnection();
    await vi.advanceTimersByTimeAsync(4000);
    await voice.leave(target);
    const tries = client.connects.length;
    await vi.advanceTimersByTimeAsync(40_000);
    expect(client.connects).toHaveLength(tries);
  });

  it("follows the speakers the client reports, and another window's voice room id", async () => {
    const voice = make();
    await voice.start(target);
    client.emitSpeakers(["user-2"]);
    expect([...voice.getState().speaking]).toEqual(["user-2"]);
    voice.takeSharedVoiceRoomId(null);
    expect(voice.getState()).toMatchObject({ voiceRoomId: null, voiceRoom: null });
    expect(voice.getState().speaking.size).toBe(0);
  });
});
