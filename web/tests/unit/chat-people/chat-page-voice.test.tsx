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
