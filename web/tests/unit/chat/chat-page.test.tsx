import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { ChatPage } from "@/app-pages/chat/ChatPage";
import { chooseShownChat, projectRoomLabelOf, readChatPageQuery } from "@/app-pages/chat/chat-page-model";
import { I18nProvider } from "@/i18n/i18n-provider";
import { LOCALE_STORAGE_KEY } from "@/i18n/locale";
import type { RealtimeClient } from "@/realtime/client";
import { loadFramework } from "@/shell/bridge/load-framework";
import { getActiveProjectRoomId } from "@/startup/active-project-room";
import { createFakeVoiceClient } from "@/voice/fake-voice-client";
import { installFakeShell, type FakeShell } from "../shell-fixture";
import { message, scriptedService, type ScriptedService } from "./chat-fixture";

function fakeRealtime() {
  const handlers = new Map<string, (payload: unknown) => void>();
  const reconnects = new Set<() => void>();
  const client: RealtimeClient & { push(destination: string, payload: unknown): void; reconnect(): void; destinations(): string[] } = {
    subscribe(destination, handler) {
      handlers.set(destination, handler);
      return () => handlers.delete(destination);
    },
    publish: () => false,
    isOpen: () => true,
    onReconnect(listener) {
      reconnects.add(listener);
      return () => reconnects.delete(listener);
    },
    push: (destination, payload) => handlers.get(destination)?.(payload),
    reconnect: () => reconnects.forEach((listener) => listener()),
    destinations: () => [...handlers.keys()],
  };
  return client;
}

let service: ScriptedService;
let realtime: ReturnType<typeof fakeRealtime>;
let shell: FakeShell | null = null;

const rooms = {
  items: [
    { id: "chat-room", chatType: "ROOM", roomId: "room-1", status: "ACTIVE", name: "Launch 대화" },
    { id: "dm-1", chatType: "DIRECT", status: "ACTIVE", name: "Mina" },
    { id: "group-1", chatType: "GROUP", status: "ACTIVE", name: "Design crew" },
  ],
};

beforeEach(() => {
  window.localStorage.clear();
  window.sessionStorage.clear();
  window.localStorage.setItem(LOCALE_STORAGE_KEY, "en");
  service = scriptedService();
  realtime = fakeRealtime();
  service.reply("GET /api/me", { id: "me", teroaId: "me-handle" });
  service.reply("GET /api/chat/rooms", rooms);
  service.reply("GET /api/chat/rooms/chat-room/messages", [message(2), message(1, { sender: { id: "me", name: "Me" } })]);
  service.reply("GET /api/chat/rooms/dm-1/messages", [message(1, { chatRoomId: "dm-1", body: { text: "hi from Mina" } })]);
});

afterEach(() => {
  cleanup();
  shell?.uninstall();
  shell = null;
});

const show = (search: string, inShell = false) =>
  render(
    <I18nProvider>
      <ChatPage search={search} request={service.request} realtime={realtime} inShell={inShell} hasFocus={() => true} voiceClient={createFakeVoiceClient()} />
    </I18nProvider>,
  );

const composer = () => screen.getByRole("textbox", { name: "Message" });
const type = (text: string) => fireEvent.input(composer(), { target: { value: text } });
const sendButton = () => screen.getByRole("button", { name: "Send" });

describe("the chat page's address and choice of chat", () => {
  it.each([
    ["?mode=room&roomId=r1", { mode: "room", roomId: "r1", openFriends: false }],
    ["?mode=ROOM", { mode: "direct", roomId: null, openFriends: false }],
    ["?friends=1", { mode: "direct", roomId: null, openFriends: true }],
    ["", { mode: "direct", roomId: null, openFriends: false }],
  ])("%j", (search, expected) => {
    expect(readChatPageQuery(search)).toEqual(expected);
  });

  it("shows the chosen direct chat, else the first; the project room's chat in room mode", () => {
    expect(chooseShownChat(rooms.items, "direct", null, "group-1").chat?.id).toBe("group-1");
    expect(chooseShownChat(rooms.items, "direct", null, "gone").chat?.id).toBe("dm-1");
    expect(chooseShownChat(rooms.items, "room", "room-1", null).chat?.id).toBe("chat-room");
    expect(chooseShownChat(rooms.items, "room", "room-2", null)).toMatchObject({ chat: null, needsProjectChat: true });
    expect(projectRoomLabelOf("Launch 대화", "x")).toBe("Launch");
    expect(projectRoomLabelOf(" 대화", "fallback")).toBe("fallback");
  });
});

describe("the chat page", () => {
  it("shows a project room's chat, makes it the active room and marks the last message read", async () => {
    show("?mode=room&roomId=room-1");
    expect(await screen.findByRole("heading", { name: "Launch" })).toBeTruthy();
    const texts = [...document.querySelectorAll(".chat-page-text")].map((node) => node.textContent);
    expect(texts).toEqual(["text 1", "text 2"]);
    await waitFor(() => expect(getActiveProjectRoomId()).toBe("room-1"));
    expect(service.calls.find((call) => call.path === "/api/chat/rooms/chat-room/read")?.body).toEqual({ lastReadSequence: 2 });
  });

  it("/teroa alone asks the room agent with the default prompt, shown at once and replaced by the reply", async () => {
    let answer: (value: unknown) => void = () => {};
    service.reply("POST /api/project-rooms/room-1/agent/commands", () => new Promise((resolve) => (answer = resolve)));
    show("?mode=room&roomId=room-1");
    await screen.findByRole("heading", { name: "Launch" });
    type("/teroa");
    fireEvent.keyDown(composer(), { key: "Escape" });
    fireEvent.click(sendButton());
    expect(await screen.findByText("The agent is preparing an answer…")).toBeTruthy();
    expect(screen.getByText("/teroa", { selector: ".chat-page-text" })).toBeTruthy();
    const sent = service.calls.find((call) => call.path === "/api/project-rooms/room-1/agent/commands")!;
    expect(sent.body).toEqual({ message: "Help me based on the current project room context", mode: "ANSWER", resourceIds: [] });
    expect(sent.headers?.["Idempotency-Key"]).toMatch(/^[0-9a-f-]{36}$/);
    answer({ message: message(3, { id: "agent-1", messageType: "AGENT_RESPONSE", body: { text: "Here is a plan" }, sender: { name: "Teroa", type: "AGENT" } }) });
    expect(await screen.findByText("Here is a plan")).toBeTruthy();
    expect(screen.queryByText("/teroa", { selector: ".chat-page-text" })).toBeNull();
    expect(screen.queryByText("The agent is preparing an answer…")).toBeNull();
  });

  it.each([
    ["/teroa review the contract", "review the contract", "SUGGEST"],
    ["/teroa 요약 이번 주", "요약 이번 주", "SUMMARIZE"],
  ])("%j goes to the agent with its mode", async (text, expectedMessage, mode) => {
    service.reply("POST /api/project-rooms/room-1/agent/commands", { message: null });
    show("?mode=room&roomId=room-1");
    await screen.findByRole("heading", { name: "Launch" });
    type(text);
    fireEvent.click(sendButton());
    await waitFor(() => expect(service.calls.some((call) => call.path.endsWith("/agent/commands"))).toBe(true));
    expect(service.calls.find((call) => call.path.endsWith("/agent/commands"))?.body).toMatchObject({ message: expectedMessage, mode });
  });

  it("in a direct chat refuses a command and sends nothing", async () => {
    show("?mode=direct");
    await screen.findByText("hi from Mina");
    type("/teroa review the contract");
    fireEvent.click(sendButton());
    expect(await screen.findByText("/teroa commands work only in a project room's chat.")).toBeTruthy();
    expect(service.pathsOf("POST")).toEqual([]);
    expect((composer() as HTMLTextAreaElement).value).toBe("/teroa review the contract");
    // No command list outside a project room's chat.
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("sends a plain message, and says so when that fails", async () => {
    service.reply("POST /api/chat/rooms/dm-1/messages", message(2, { chatRoomId: "dm-1", body: { text: "hello back" }, sender: { id: "me", name: "Me" } }));
    show("");
    await screen.findByText("hi from Mina");
    type("  hello back  ");
    fireEvent.keyDown(composer(), { key: "Enter" });
    expect(await screen.findByText("hello back")).toBeTruthy();
    expect(service.calls.find((call) => call.method === "POST")?.body).toMatchObject({ body: { text: "hello back" }, messageType: "TEXT" });
    service.fail("POST /api/chat/rooms/dm-1/messages");
    type("again");
    fireEvent.click(sendButton());
    expect(await screen.findByText("Couldn't send the message.")).toBeTruthy();
  });

  it("merges pushed messages of the chat on screen and ignores other chats' and malformed ones", async () => {
    show("?mode=room&roomId=room-1");
    await screen.findByRole("heading", { name: "Launch" });
    await waitFor(() => expect(realtime.destinations()).toContain("/topic/chat/chat-room"));
    realtime.push("/topic/chat/chat-room", { eventType: "CHAT_MESSAGE_CREATED", payload: message(3, { body: { text: "pushed" } }) });
    realtime.push("/topic/chat/chat-room", message(4, { chatRoomId: "other", body: { text: "elsewhere" } }));
    realtime.push("/topic/chat/chat-room", message(5, { roomSequence: "5", body: { text: "no number" } }));
    expect(await screen.findByText("pushed")).toBeTruthy();
    expect(screen.queryByText("elsewhere")).toBeNull();
    expect(screen.queryByText("no number")).toBeNull();
    await waitFor(() => expect(service.calls.filter((call) => call.path === "/api/chat/rooms/chat-room/read").at(-1)?.body).toEqual({ lastReadSequence: 3 }));
    // After a reconnect the newest messages are read again.
    service.reply("GET /api/chat/rooms/chat-room/messages", [message(1), message(2), message(3, { body: { text: "pushed" } }), message(6, { body: { text: "missed" } })]);
    realtime.reconnect();
    expect(await screen.findByText("missed")).toBeTruthy();
  });

  it("creates a project room's chat that does not exist yet", async () => {
    service.reply("POST /api/project-rooms/room-9/chat-room", { id: "new-chat", chatType: "ROOM", roomId: "room-9", status: "ACTIVE", name: "New 대화" });
    service.reply("GET /api/chat/rooms/new-chat/messages", []);
    show("?mode=room&roomId=room-9");
    expect(await screen.findByRole("heading", { name: "New" })).toBeTruthy();
    expect(screen.getByText("Send the first message.")).toBeTruthy();
  });

  it("inside the shell shows the kept messages when the service cannot give them", async () => {
    await loadFramework();
    shell = installFakeShell({ label: "main" });
    window.localStorage.setItem(LOCALE_STORAGE_KEY, "en");
    shell.setReply("read_room_messages", { items: [{ bodyJson: JSON.stringify(message(8, { body: { text: "kept" } })) }] });
    service.fail("GET /api/chat/rooms/chat-room/messages");
    show("?mode=room&roomId=room-1", true);
    expect(await screen.findByText("kept")).toBeTruthy();
    expect(screen.getByText("Can't reach the server; showing saved messages.")).toBeTruthy();
  });

  it("a 401 asks to sign in; other failures are offline with a retry", async () => {
    service.fail("GET /api/chat/rooms", 401);
    show("");
    expect(await screen.findByRole("link", { name: "Log in" })).toBeTruthy();
    cleanup();
    service.fail("GET /api/chat/rooms", 503);
    show("");
    expect(await screen.findByRole("alert")).toBeTruthy();
  });

  it("starts a voice call in the chat and leaves it", async () => {
    service.reply("POST /api/voice/rooms", { id: "v1", status: "OPEN", chatRoomId: "dm-1", createdByUserId: "me" });
    service.reply("POST /api/voice/rooms/v1/token", { serverUrl: "wss://voice.example", token: "t" });
    show("");
    await screen.findByText("hi from Mina");
    fireEvent.click(screen.getByRole("button", { name: "Voice call" }));
    expect(await screen.findByText("In a call")).toBeTruthy();
    expect(service.calls.find((call) => call.path === "/api/voice/rooms")?.body).toEqual({ chatRoomId: "dm-1" });
    // The buttons come back once the start has run through.
    const leaveButton = screen.getByRole("button", { name: "Leave" }) as HTMLButtonElement;
    await waitFor(() => expect(leaveButton.disabled).toBe(false));
    fireEvent.click(leaveButton);
    await waitFor(() => expect(service.pathsOf("PATCH")).toContain("/api/voice/rooms/v1/end"));
    expect(await screen.findByRole("button", { name: "Voice call" })).toBeTruthy();
  });
});
