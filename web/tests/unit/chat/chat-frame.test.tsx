import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { LOCALE_STORAGE_KEY } from "@/i18n/locale";
import { loadFramework } from "@/shell/bridge/load-framework";
import { forgetChatPanelPlace, WidgetChatFrame } from "@/widget/surfaces/chat-frame";
import { getWidgetPreviewBubble } from "@/widget/data/types";
import { idleBubbleHost, noRowActions } from "../bubble-host";
import { createFakeVoiceClient } from "@/voice/fake-voice-client";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { message, scriptedService, type ScriptedService } from "./chat-fixture";

let shell: FakeShell;
let service: ScriptedService;

const rooms = {
  items: [
    { id: "chat-room", chatType: "ROOM", roomId: "room-1", status: "ACTIVE", name: "Launch 대화" },
    { id: "dm-1", chatType: "DIRECT", status: "ACTIVE", name: "Mina" },
  ],
};

beforeEach(async () => {
  await loadFramework();
  shell = installFakeShell({ label: "teroa-widget-chat" });
  window.localStorage.setItem(LOCALE_STORAGE_KEY, "ko");
  service = scriptedService();
  service.reply("GET /api/chat/rooms", rooms);
  service.reply("GET /api/friends", [{ userId: "user-2", name: "Mina" }]);
  service.reply("GET /api/chat/rooms/chat-room/messages", [message(1), message(2, { sender: { id: "me", name: "Me" } })]);
});

afterEach(() => {
  cleanup();
  forgetChatPanelPlace();
  shell.uninstall();
});

function show(voiceClient = createFakeVoiceClient(), windowId = "chat") {
  render(
    <WidgetChatFrame
      bubble={getWidgetPreviewBubble("chat")}
      host={idleBubbleHost({ request: service.request, windowId: "chat", inShell: true, roomId: "room-1", alwaysOnTop: false })}
      actions={noRowActions}
      request={service.request}
      user={{ id: "me", teroaId: "me-handle" }}
      roomId="room-1"
      windowId={windowId}
      voiceClient={voiceClient}
    />,
  );
  return voiceClient;
}

const openRoomScope = async () => {
  fireEvent.click(await screen.findByRole("button", { name: "프로젝트룸" }));
};

describe("the chat bubble", () => {
  it("shows the project room's thread, marks it read, and sends a command to the room's agent", async () => {
    service.reply("POST /api/project-rooms/room-1/agent/commands", { message: { id: "reply-1" } });
    show();
    await openRoomScope();
    expect(await screen.findByText("text 1")).toBeTruthy();
    await waitFor(() => expect(service.calls.some((call) => call.path === "/api/chat/rooms/chat-room/read")).toBe(true));
    expect(service.calls.find((call) => call.path === "/api/chat/rooms/chat-room/read")?.body).toEqual({ lastReadSequence: 2 });

    const input = screen.getByRole("textbox", { name: "메시지" });
    fireEvent.input(input, { target: { value: "/teroa re" } });
    const list = await screen.findByRole("listbox");
    expect([...list.querySelectorAll('[role="option"] strong')].map((node) => node.textContent)).toEqual(["/teroa 요구사항", "/teroa 검토"]);
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect((input as HTMLInputElement).value).toBe("/teroa 검토 "));
    fireEvent.input(input, { target: { value: "/teroa 검토 계약서" } });
    fireEvent.click(screen.getByRole("button", { name: "메시지 보내기" }));
    await screen.findByText("보냈습니다");
    const sent = service.calls.find((call) => call.path === "/api/project-rooms/room-1/agent/commands");
    expect(sent?.body).toEqual({ message: "검토 계약서", mode: "SUGGEST", resourceIds: [] });
  });

  it("keeps the agent's reply to a command as read before telling the other windows", async () => {
    service.reply("POST /api/project-rooms/room-1/agent/commands", {
      message: { id: "reply-9", chatRoomId: "chat-room", roomSequence: 9, messageType: "AGENT_RESPONSE", sender: { type: "AGENT", name: "Teroa" }, body: { text: "Done" } },
    });
    show();
    await openRoomScope();
    const input = await screen.findByRole("textbox", { name: "메시지" });
    fireEvent.input(input, { target: { value: "/teroa 요약" } });
    fireEvent.click(screen.getByRole("button", { name: "메시지 보내기" }));
    await screen.findByText("보냈습니다");
    const marker = shell.calls.findIndex((call) => call.name === "store_widget_pref" && call.args.input?.kind === "agent_reply_read_state");
    expect(marker).toBeGreaterThanOrEqual(0);
    expect(shell.calls[marker].args.input).toMatchObject({ cacheKey: expect.stringContaining("room-1") });
    expect(JSON.parse(shell.calls[marker].args.input.valueJson)).toEqual({ lastReadSequenceByChatRoomId: { "chat-room": 9 } });
    const announced = shell.calls.findIndex((call) => call.name === "plugin:event|emit" && call.args.event === "teroa-widget-data-changed");
    expect(announced).toBeGreaterThan(marker);
  });

  it("with the service down shows the messages the shell kept", async () => {
    service.fail("GET /api/chat/rooms/chat-room/messages");
    shell.setReply("read_room_messages", { items: [{ bodyJson: JSON.stringify(message(5, { body: { text: "kept offline" } })) }] });
    show();
    await openRoomScope();
    expect(await screen.findByText("kept offline")).toBeTruthy();
    expect(commandCalls(shell).find((call) => call.name === "read_room_messages")?.args.input).toEqual({ limit: 40, roomId: "chat-room" });
  });

  it("a failed send says so and keeps the draft", async () => {
    service.fail("POST /api/chat/rooms/chat-room/messages");
    show();
    await openRoomScope();
    const input = await screen.findByRole("textbox", { name: "메시지" });
    fireEvent.input(input, { target: { value: "hello" } });
    fireEvent.click(screen.getByRole("button", { name: "메시지 보내기" }));
    expect(await screen.findByText("보내지 못했습니다. 다시 시도해 주세요.")).toBeTruthy();
    expect((input as HTMLInputElement).value).toBe("hello");
  });

  it("shows another window's incoming call in the chat window and accepting joins through the voice client", async () => {
    service.reply("POST /api/voice/rooms", { id: "v7", status: "OPEN", chatRoomId: "dm-1" });
    service.reply("POST /api/voice/rooms/v7/token", { serverUrl: "wss://voice.example", token: "t7" });
    const voice = show();
    await waitFor(() => expect(shell.listenerCount("teroa-widget-incoming-call-changed")).toBe(1));
    shell.emitFromShell("teroa-widget-incoming-call-changed", {
      call: { callerName: "Mina", notificationId: "n1", chatRoomId: "dm-1" },
      emitterId: "bar",
      occurredAt: 1,
    });
    const card = await screen.findByRole("dialog", { name: "걸려 온 음성 통화" });
    expect(card.textContent).toContain("Mina");
    fireEvent.click(screen.getByRole("button", { name: "받기" }));
    await waitFor(() => expect(voice.connects).toEqual([{ voiceRoomId: "v7", token: { serverUrl: "wss://voice.example", token: "t7" } }]));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(service.pathsOf("PATCH")).toContain("/api/notifications/n1/read");
    // The other windows hear of the voice room and of the call's end.
    const emitted = shell.calls.filter((call) => call.name === "plugin:event|emit").map((call) => [call.args.event, call.args.payload]);
    expect(emitted).toContainEqual(["teroa-widget-voice-call-state-changed", expect.objectContaining({ voiceRoomId: "v7" })]);
    expect(emitted).toContainEqual(["teroa-widget-incoming-call-changed", expect.objectContaining({ call: null })]);
  });

  it("comes back to the chat the user had open when the page shows it again", async () => {
    service.reply("GET /api/chat/rooms/dm-1/messages", [message(1, { chatRoomId: "dm-1", body: { text: "hi from Mina" } })]);
    show();
    fireEvent.click(await screen.findByRole("button", { name: /Mina/ }));
    await screen.findByText("hi from Mina");
    cleanup();
    show();
    expect(await screen.findByText("hi from Mina")).toBeTruthy();
  });

  it("a bubble window that is not the chat window shows no call card", async () => {
    show(createFakeVoiceClient(), "other");
    await waitFor(() => expect(shell.listenerCount("teroa-widget-incoming-call-changed")).toBe(1));
    shell.emitFromShell("teroa-widget-incoming-call-changed", { call: { callerName: "Mina", notificationId: "n1", chatRoomId: "dm-1" }, emitterId: "bar", occurredAt: 1 });
    await screen.findByRole("button", { name: "새 대화" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("in a direct chat the same command text goes out as a plain message", async () => {
    service.reply("GET /api/chat/rooms/dm-1/messages", []);
    show();
    fireEvent.click(await screen.findByRole("button", { name: /Mina/ }));
    const input = await screen.findByRole("textbox", { name: "메시지" });
    fireEvent.input(input, { target: { value: "/teroa todo" } });
    expect(screen.queryByRole("listbox")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "메시지 보내기" }));
    await screen.findByText("보냈습니다");
    expect(service.calls.find((call) => call.method === "POST")).toMatchObject({ path: "/api/chat/rooms/dm-1/messages", body: { body: { text: "/teroa todo" } } });
  });
});
