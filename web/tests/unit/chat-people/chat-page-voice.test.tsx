import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, render, screen, waitFor } from "@testing-library/preact";
import { ChatPage } from "@/app-pages/chat/ChatPage";
import { I18nProvider } from "@/i18n/i18n-provider";
import { LOCALE_STORAGE_KEY } from "@/i18n/locale";
import type { RealtimeClient } from "@/realtime/client";
import { getVoiceStore } from "@/realtime/voice-store";
import { createFakeVoiceClient, type FakeVoiceClient } from "@/voice/fake-voice-client";
import { message, scriptedService, type ScriptedService } from "../chat/chat-fixture";

const handlers = new Map<string, (payload: unknown) => void>();
const realtime: RealtimeClient = {
  subscribe(destination, handler) {
    handlers.set(destination, handler);
    return () => handlers.delete(destination);
  },
  publish: () => false,
  isOpen: () => true,
  onReconnect: () => () => {},
};

let service: ScriptedService;
let client: FakeVoiceClient;
const call = { id: "v1", status: "OPEN", chatRoomId: "dm-1", createdByUserId: "mina", participants: [{ userId: "mina", status: "JOINED" }, { userId: "me", status: "JOINED" }] };

beforeEach(() => {
  window.localStorage.setItem(LOCALE_STORAGE_KEY, "en");
  service = scriptedService();
  client = createFakeVoiceClient();
  service.reply("GET /api/me", { id: "me", teroaId: "me-handle" });
  service.reply("GET /api/chat/rooms", { items: [{ id: "dm-1", chatType: "DIRECT", status: "ACTIVE", name: "Mina" }] });
  service.reply("GET /api/chat/rooms/dm-1/messages", [message(1, { chatRoomId: "dm-1", body: { text: "hi from Mina" } })]);
  service.reply("POST /api/voice/rooms/v1/token", { serverUrl: "wss://voice.example", token: "t" });
});

afterEach(() => {
  cleanup();
  handlers.clear();
  getVoiceStore().update({ voice: { kind: "idle" }, micMuted: false });
});

describe("the chat page and the call it finds in the shared state", () => {
  it("after a reload shows the call, joins it again, and lets go when a push says it ended", async () => {
    getVoiceStore().update({ voice: { kind: "ready", room: call }, micMuted: true });
    render(
      <I18nProvider>
        <ChatPage search="" request={service.request} realtime={realtime} hasFocus={() => true} voiceClient={client} />
      </I18nProvider>,
    );
    expect(await screen.findByText("In a call")).toBeTruthy();
    await waitFor(() => expect(client.getActiveVoiceRoomId()).toBe("v1"));
    // The microphone stays as the user left it.
    expect(screen.getByRole("button", { name: "Unmute" })).toBeTruthy();
    expect(client.micEnabled).toBe(false);
    expect(getVoiceStore().getSnapshot().micMuted).toBe(true);
    expect(handlers.has("/topic/voice/v1")).toBe(true);

    handlers.get("/topic/voice/v1")!({ ...call, status: "ENDED" });
    expect(await screen.findByRole("button", { name: "Voice call" })).toBeTruthy();
    expect(client.getActiveVoiceRoomId()).toBeNull();
    await waitFor(() => expect(getVoiceStore().getSnapshot().voice.kind).toBe("idle"));
  });
});

describe("the chat page and a call someone else opened in the chat on screen", () => {
  const open = { id: "v1", status: "OPEN", chatRoomId: "dm-1", createdByUserId: "mina", participants: [{ userId: "mina", status: "JOINED", micStatus: "UNMUTED" }] };
  const joined = { ...open, participants: [...open.participants, { userId: "me", status: "JOINED", micStatus: "UNMUTED" }] };
  const renderPage = () =>
    render(
      <I18nProvider>
        <ChatPage search="" request={service.request} realtime={realtime} hasFocus={() => true} voiceClient={client} />
      </I18nProvider>,
    );

  it("joins it: token, join, a fresh read; the microphone is on and the call is shared", async () => {
    // The user muted in an earlier call; a joined call starts with the microphone on.
    getVoiceStore().update({ micMuted: true });
    service.reply("GET /api/voice/rooms?chatRoomId=dm-1", [open]);
    service.reply("GET /api/voice/rooms/v1", joined);
    renderPage();
    (await screen.findByRole("button", { name: "Join call" })).click();
    expect(await screen.findByText("In a call")).toBeTruthy();
    expect(client.getActiveVoiceRoomId()).toBe("v1");
    expect(client.connects).toEqual([{ voiceRoomId: "v1", token: { serverUrl: "wss://voice.example", token: "t" } }]);
    expect(client.micEnabled).toBe(true);
    expect(screen.getByRole("button", { name: "Mute" })).toBeTruthy();
    await waitFor(() => expect(getVoiceStore().getSnapshot().voice).toEqual({ kind: "ready", room: joined }));
    expect(getVoiceStore().getSnapshot().micMuted).toBe(false);
    const voicePaths = service.calls.map((c) => `${c.method} ${c.path}`).filter((p) => p.includes("/api/voice/rooms/v1"));
    expect(voicePaths.slice(0, 2)).toEqual(["POST /api/voice/rooms/v1/token", "GET /api/voice/rooms/v1"]);
    // Someone else's call in a group is theirs to end; the user only leaves it.
    expect(screen.queryByRole("button", { name: "End call" })).toBeNull();

    // Muting goes to the service, then the microphone, then the user's own entry in the shared room.
    service.reply("PATCH /api/voice/rooms/v1/mic", {});
    screen.getByRole("button", { name: "Mute" }).click();
    expect(await screen.findByRole("button", { name: "Unmute" })).toBeTruthy();
    expect(client.micEnabled).toBe(false);
    expect(service.calls.find((c) => c.path === "/api/voice/rooms/v1/mic")?.body).toEqual({ micStatus: "MUTED" });
    await waitFor(() => {
      const room = (getVoiceStore().getSnapshot().voice as { room?: typeof joined }).room;
      expect(room?.participants?.find((p) => p.userId === "me")?.micStatus).toBe("MUTED");
      expect(getVoiceStore().getSnapshot().micMuted).toBe(true);
    });
  });

  it.each([
    { status: 403, notice: "You may not join this call." },
    { status: 500, notice: "Couldn't join the call." },
  ])("a token refused with $status shows its own notice and stays out of the call", async ({ status, notice }) => {
    service.reply("GET /api/voice/rooms?chatRoomId=dm-1", [open]);
    service.fail("POST /api/voice/rooms/v1/token", status);
    renderPage();
    (await screen.findByRole("button", { name: "Join call" })).click();
    expect((await screen.findByRole("status")).textContent).toBe(notice);
    expect(client.connects).toEqual([]);
    expect(screen.queryByText("In a call")).toBeNull();
    expect(screen.getByRole("button", { name: "Join call" })).toBeTruthy();
    expect(getVoiceStore().getSnapshot().voice.kind).toBe("idle");
  });

  it("a voice connection that fails after the token shows the join-failed notice", async () => {
    service.reply("GET /api/voice/rooms?chatRoomId=dm-1", [open]);
    client.failConnects(1, new Error("no microphone"));
    renderPage();
    (await screen.findByRole("button", { name: "Join call" })).click();
    expect((await screen.findByRole("status")).textContent).toBe("Couldn't join the call.");
    expect(client.getActiveVoiceRoomId()).toBeNull();
    expect(getVoiceStore().getSnapshot().voice.kind).toBe("idle");
  });

  it("picks the chat's open room among ended ones", async () => {
    service.reply("GET /api/voice/rooms?chatRoomId=dm-1", { items: [{ ...open, id: "v0", status: "ENDED" }, open] });
    renderPage();
    (await screen.findByRole("button", { name: "Join call" })).click();
    expect(await screen.findByText("In a call")).toBeTruthy();
    expect(client.getActiveVoiceRoomId()).toBe("v1");
    expect(service.pathsOf("POST")).toEqual(["/api/voice/rooms/v1/token"]);
  });

  it("in a call it opened in a group chat the user may end it for all; a lost connection says it is trying again", async () => {
    service.reply("GET /api/chat/rooms", { items: [{ id: "g-1", chatType: "GROUP", status: "ACTIVE", name: "Team" }] });
    service.reply("GET /api/chat/rooms/g-1/messages", []);
    const mine = { id: "v2", status: "OPEN", chatRoomId: "g-1", createdByUserId: "me", participants: [{ userId: "me", status: "JOINED" }, { userId: "mina", status: "JOINED" }] };
    service.reply("POST /api/voice/rooms/v2/token", { serverUrl: "wss://voice.example", token: "t" });
    service.reply("PATCH /api/voice/rooms/v2/end", { ...mine, status: "ENDED" });
    getVoiceStore().update({ voice: { kind: "ready", room: mine }, micMuted: false });
    renderPage();
    await waitFor(() => expect(client.getActiveVoiceRoomId()).toBe("v2"));
    client.dropConnection();
    expect((await screen.findByRole("status")).textContent).toBe("Reconnecting the call…");

    (await screen.findByRole("button", { name: "End call" })).click();
    expect(await screen.findByRole("button", { name: "Voice call" })).toBeTruthy();
    expect(service.pathsOf("PATCH")).toEqual(["/api/voice/rooms/v2/end"]);
    await waitFor(() => expect(getVoiceStore().getSnapshot().voice.kind).toBe("idle"));
  });
});
