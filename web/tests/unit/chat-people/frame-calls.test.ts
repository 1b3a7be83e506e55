import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { INCOMING_CALL_TIMEOUT_MS } from "@/chat/widget-calls";
import { shouldShowIncomingCall } from "@/chat/desktop-presence";
import { DECLINED_NOTICE_MS, DECLINES_PATH, createFrameCalls, declineOf } from "@/app-layout/frame-calls";
import { OUTGOING_POLL_MS, OUTGOING_RING_LIMIT_MS } from "@/chat/widget-calls";
import { createVoiceStore, type VoiceStore } from "@/realtime/voice-store";
import { createFakeVoiceClient, type FakeVoiceClient } from "@/voice/fake-voice-client";
import { scriptedService, type ScriptedService } from "../chat/chat-fixture";

const call = { callerName: "Mina", notificationId: "n1", chatRoomId: "dm-1" };
const roomCall = { callerName: "Launch", notificationId: "n2", roomId: "room-1" };

let service: ScriptedService;
let store: VoiceStore;
let client: FakeVoiceClient;
let ring: { start: ReturnType<typeof vi.fn>; stop: ReturnType<typeof vi.fn> };
let markRead: ReturnType<typeof vi.fn>;
let navigate: ReturnType<typeof vi.fn>;

let made: ReturnType<typeof createFrameCalls>[] = [];

function frameCalls(presence: () => Promise<unknown>, inShell = false) {
  const calls = createFrameCalls({
    request: service.request,
    askDesktopActive: presence,
    inShell,
    store,
    client,
    ringtone: ring,
    currentUserId: () => "me",
    markRead,
    navigate,
  });
  made.push(calls);
  return calls;
}

beforeEach(() => {
  service = scriptedService();
  store = createVoiceStore({ storage: null, channel: null });
  client = createFakeVoiceClient();
  ring = { start: vi.fn(), stop: vi.fn() };
  markRead = vi.fn(async () => null);
  navigate = vi.fn();
});

afterEach(() => {
  made.forEach((calls) => calls.dispose());
  made = [];
  vi.useRealTimers();
});

describe("the desktop-active check", () => {
  it.each([
    ["the desktop client is active: hidden", async () => ({ active: true }), false],
    ["it is not: shown", async () => ({ active: false }), true],
    ["the check fails: shown", async () => Promise.reject(new Error("offline")), true],
    ["the reply says nothing: shown", async () => null, true],
  ])("%s", async (_case, presence, shown) => {
    expect(await shouldShowIncomingCall(presence)).toBe(shown);
    const calls = frameCalls(presence);
    await calls.handle({ kind: "incoming-call", call, askPresenceFirst: true });
    expect(calls.getState().incoming).toEqual(shown ? call : null);
    expect(ring.start).toHaveBeenCalledTimes(shown ? 1 : 0);
    calls.dispose();
  });

  it("inside the shell the frame shows no call and asks nothing", async () => {
    const presence = vi.fn(async () => ({ active: false }));
    const calls = frameCalls(presence, true);
    await calls.handle({ kind: "incoming-call", call, askPresenceFirst: true });
    expect(presence).not.toHaveBeenCalled();
    expect(calls.getState().incoming).toBeNull();
  });

  it("a call cancelled while the check runs never shows", async () => {
    let answer: (value: unknown) => void = () => {};
    const calls = frameCalls(() => new Promise((resolve) => (answer = resolve)));
    const shown = calls.handle({ kind: "incoming-call", call, askPresenceFirst: true });
    await calls.handle({ kind: "drop-incoming-call", sourceId: "dm-1" });
    answer({ active: false });
    await shown;
    expect(calls.getState().incoming).toBeNull();
    expect(ring.start).not.toHaveBeenCalled();
  });
});

describe("a call shown in the frame", () => {
  const show = async (value = call) => {
    const calls = frameCalls(async () => ({ active: false }));
    await calls.handle({ kind: "incoming-call", call: value, askPresenceFirst: true });
    return calls;
  };

  it("is declined by itself after 30 s: the chat's open room is declined and the notice read", async () => {
    vi.useFakeTimers();
    service.reply("GET /api/voice/rooms", [{ id: "v1", status: "OPEN", chatRoomId: "dm-1" }]);
    const calls = await show();
    await vi.advanceTimersByTimeAsync(INCOMING_CALL_TIMEOUT_MS - 1);
    expect(calls.getState().incoming).toEqual(call);
    await vi.advanceTimersByTimeAsync(1);
    expect(service.calls.map((entry) => `${entry.method} ${entry.path}`)).toEqual(["GET /api/voice/rooms?chatRoomId=dm-1", "PATCH /api/voice/rooms/v1/decline"]);
    expect(markRead).toHaveBeenCalledWith("n1");
    expect(calls.getState().incoming).toBeNull();
    expect(ring.stop).toHaveBeenCalled();
  });

  it("declined by hand looks up a project room's call by its room", async () => {
    service.reply("GET /api/voice/rooms", { items: [{ id: "v7", status: "OPEN", roomId: "room-1" }] });
    const calls = await show(roomCall);
    await calls.decline();
    expect(service.pathsOf("GET")).toEqual(["/api/voice/rooms?roomId=room-1"]);
    expect(service.pathsOf("PATCH")).toEqual(["/api/voice/rooms/v7/decline"]);
    expect(markRead).toHaveBeenCalledWith("n2");
  });

  it("accepting opens the call in the shared state, joins, and goes to the chat", async () => {
    const opened = { id: "v1", status: "OPEN", chatRoomId: "dm-1", participants: [{ userId: "me", status: "JOINED" }] };
    service.reply("POST /api/voice/rooms", opened);
    service.reply("POST /api/voice/rooms/v1/token", { serverUrl: "wss://voice.example", token: "t" });
    const calls = await show();
    await calls.accept();
    expect(service.calls[0]).toMatchObject({ method: "POST", path: "/api/voice/rooms", body: { chatRoomId: "dm-1", roomId: null } });
    expect(store.getSnapshot()).toMatchObject({ expanded: true, selectedChatRoomId: "dm-1", voice: { kind: "ready", room: opened } });
    expect(client.getActiveVoiceRoomId()).toBe("v1");
    expect(markRead).toHaveBeenCalledWith("n1");
    expect(navigate).toHaveBeenCalledWith("/app/chat?mode=direct");
    expect(calls.getState().incoming).toBeNull();
  });

  it("accepting a project room's call goes to that room's chat, even when joining fails", async () => {
    service.reply("POST /api/voice/rooms", { id: "v2", status: "OPEN", roomId: "room-1" });
    service.fail("POST /api/voice/rooms/v2/token");
    const calls = await show(roomCall);
    await calls.accept();
    expect(navigate).toHaveBeenCalledWith("/app/chat?roomId=room-1");
  });

  it("already in a call, accepting only puts the new one away", async () => {
    store.update({ voice: { kind: "ready", room: { id: "v0", status: "OPEN" } } });
    const calls = await show();
    await calls.accept();
    expect(service.calls).toEqual([]);
    expect(markRead).toHaveBeenCalledWith("n1");
    expect(navigate).not.toHaveBeenCalled();
    expect(calls.getState().incoming).toBeNull();
  });

  it("the caller's cancel drops it; another chat's cancel does not", async () => {
    const calls = await show();
    await calls.handle({ kind: "drop-incoming-call", sourceId: "dm-9" });
    expect(calls.getState().incoming).toEqual(call);
    await calls.handle({ kind: "drop-incoming-call", sourceId: "dm-1" });
    expect(calls.getState().incoming).toBeNull();
  });
});

describe("a call the user started that the other side declined", () => {
  const started = { id: "v1", status: "OPEN", chatRoomId: "dm-1", createdByUserId: "me" };

  it("is ended, left, and said so for 3 s", async () => {
    vi.useFakeTimers();
    store.update({ voice: { kind: "ready", room: started } });
    await client.connectVoiceRoom("v1", { serverUrl: "wss://voice.example", token: "t" });
    service.reply("PATCH /api/voice/rooms/v1/end", { ...started, status: "ENDED" });
    const calls = frameCalls(async () => ({ active: false }));
    await calls.handle({ kind: "end-declined-call", sourceId: "dm-1" });
    expect((store.getSnapshot().voice as { room: { status: string } }).room.status).toBe("ENDED");
    expect(client.getActiveVoiceRoomId()).toBeNull();
    expect(ring.stop).toHaveBeenCalled();
    expect(calls.getState().declinedNotice).toBe("layout.voiceCall.declinedNotice");
    await vi.advanceTimersByTimeAsync(DECLINED_NOTICE_MS);
    expect(calls.getState().declinedNotice).toBeNull();
  });

  it.each([
    ["another chat's decline", { ...started }, "dm-2"],
    ["someone else's call", { ...started, createdByUserId: "mina" }, "dm-1"],
    ["a call already over", { ...started, status: "ENDED" }, "dm-1"],
  ])("leaves %s alone", async (_case, value, sourceId) => {
    store.update({ voice: { kind: "ready", room: value } });
    const calls = frameCalls(async () => ({ active: false }));
    await calls.handle({ kind: "end-declined-call", sourceId });
    expect(service.calls).toEqual([]);
    expect(calls.getState().declinedNotice).toBeNull();
  });
});

describe("a call the user started, ringing out", () => {
  const started = {
    id: "v1",
    status: "OPEN",
    chatRoomId: "dm-1",
    createdByUserId: "me",
    createdAt: "2026-12-16T09:00:00Z",
    participants: [{ userId: "me", status: "JOINED" }],
  };
  const declined = (overrides: Record<string, unknown> = {}) => ({
    id: "n9",
    sourceType: "VOICE_CALL_DECLINED",
    sourceId: "dm-1",
    createdAt: "2026-12-16T09:00:05Z",
    ...overrides,
  });
  const polls = () => service.pathsOf("GET").filter((path) => path === DECLINES_PATH).length;

  it("rings for at most 45 s and reads the inbox every 3 s", async () => {
    vi.useFakeTimers();
    service.reply(`GET ${DECLINES_PATH}`, { items: [] });
    store.update({ voice: { kind: "ready", room: started } });
    const calls = frameCalls(async () => ({ active: false }));
    expect(ring.start).toHaveBeenCalledTimes(1);
    expect(calls.getState().outgoingRinging).toBe(true);
    await vi.advanceTimersByTimeAsync(OUTGOING_POLL_MS - 1);
    expect(polls()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls()).toBe(1);
    await vi.advanceTimersByTimeAsync(OUTGOING_POLL_MS);
    expect(polls()).toBe(2);
    await vi.advanceTimersByTimeAsync(OUTGOING_RING_LIMIT_MS - 2 * OUTGOING_POLL_MS);
    expect(ring.stop).toHaveBeenCalledTimes(1);
    expect(calls.getState().outgoingRinging).toBe(false);
  });

  it("stops ringing and reading once someone picks up", async () => {
    vi.useFakeTimers();
    store.update({ voice: { kind: "ready", room: started } });
    frameCalls(async () => ({ active: false }));
    store.update({ voice: { kind: "ready", room: { ...started, participants: [...started.participants, { userId: "mina", status: "JOINED" }] } } });
    expect(ring.stop).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(OUTGOING_POLL_MS * 3);
    expect(polls()).toBe(0);
  });

  it("a decline found in the inbox ends the call and is marked read", async () => {
    vi.useFakeTimers();
    service.reply(`GET ${DECLINES_PATH}`, [declined()]);
    service.reply("PATCH /api/voice/rooms/v1/end", { ...started, status: "ENDED" });
    store.update({ voice: { kind: "ready", room: started } });
    const calls = frameCalls(async () => ({ active: false }));
    await vi.advanceTimersByTimeAsync(OUTGOING_POLL_MS);
    expect(service.pathsOf("PATCH")).toEqual(["/api/voice/rooms/v1/end"]);
    expect(markRead).toHaveBeenCalledWith("n9");
    expect(calls.getState().declinedNotice).toBe("layout.voiceCall.declinedNotice");
    expect(ring.stop).toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(OUTGOING_POLL_MS * 3);
    expect(polls()).toBe(1);
  });

  it.each([
    ["this call's decline", declined(), "n9"],
    ["one older than the call", declined({ createdAt: "2026-12-16T08:59:00Z" }), null],
    ["another chat's", declined({ sourceId: "dm-2" }), null],
    ["another kind", declined({ sourceType: "VOICE_CALL" }), null],
  ])("%s", (_case, row, id) => {
    expect(declineOf([row], started)?.id ?? null).toBe(id);
  });

  it("a project room's call looks for its room's decline", () => {
    const roomCall = { ...started, chatRoomId: null, roomId: "room-1" };
    expect(declineOf([declined({ sourceId: "room-1" })], roomCall)?.id).toBe("n9");
  });
});

describe("speaking in a call", () => {
  const inCall = {
    id: "v1",
    status: "OPEN",
    chatRoomId: "dm-1",
    createdByUserId: "mina",
    participants: [
      { userId: "mina", status: "JOINED" },
      { userId: "me", status: "JOINED" },
    ],
  };

  it("follows the user's own voice while in the call", () => {
    store.update({ voice: { kind: "ready", room: inCall } });
    frameCalls(async () => ({ active: false }));
    client.emitSpeakers(["mina"]);
    expect(store.getSnapshot().isSpeaking).toBe(false);
    client.emitSpeakers(["mina", "me"]);
    expect(store.getSnapshot().isSpeaking).toBe(true);
    client.emitSpeakers([]);
    expect(store.getSnapshot().isSpeaking).toBe(false);
  });

  it("not while ringing out", () => {
    store.update({ voice: { kind: "ready", room: { ...inCall, createdByUserId: "me", participants: [{ userId: "me", status: "JOINED" }] } } });
    frameCalls(async () => ({ active: false }));
    client.emitSpeakers(["me"]);
    expect(store.getSnapshot().isSpeaking).toBe(false);
  });
});
