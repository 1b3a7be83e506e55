import { describe, expect, it } from "vitest";
import { agentReplyReadMark, planPageSend, sendFromWidget } from "@/chat/send";
import { translateIn } from "@/i18n/messages";
import { scriptedService } from "./chat-fixture";

const en = (key: string) => translateIn("en", key);
const roomChat = { isProjectRoomChat: true, roomId: "room-1" };
const directChat = { isProjectRoomChat: false, roomId: null };

describe("the chat page's send", () => {
  it.each([
    ["/teroa", roomChat, { kind: "agent", roomId: "room-1", message: "Help me based on the current project room context", mode: "ANSWER" }],
    ["/teroa review the draft", roomChat, { kind: "agent", roomId: "room-1", message: "review the draft", mode: "SUGGEST" }],
    ["/teroa 요약 이번 주", roomChat, { kind: "agent", roomId: "room-1", message: "요약 이번 주", mode: "SUMMARIZE" }],
    ["/teroa", directChat, { kind: "refused", notice: "chat.notice.agentOnlyRoom" }],
    ["/teroa review the draft", directChat, { kind: "refused", notice: "chat.notice.agentOnlyRoom" }],
    ["  hello  ", directChat, { kind: "message", text: "hello" }],
    ["/teroareview", roomChat, { kind: "message", text: "/teroareview" }],
    ["   ", roomChat, { kind: "nothing" }],
  ])("%j", (draft, chat, expected) => {
    expect(planPageSend(draft, chat, en)).toEqual(expected);
  });
});

describe("the chat bubble's send", () => {
  it("sends a room chat's command to the agent with the widget's key, and the same text elsewhere as a message", async () => {
    const service = scriptedService();
    service.reply("POST /api/project-rooms/room-1/agent/commands", { message: { id: "agent-reply" } });
    const sent = await sendFromWidget(service.request, { chatRoomId: "c1", roomId: "room-1" }, "/teroa todo write the plan", en);
    expect(sent).toMatchObject({ kind: "agent", replyMessageId: "agent-reply" });
    expect(service.calls[0].body).toEqual({ message: "todo write the plan", mode: "SUGGEST", resourceIds: [] });
    expect(service.calls[0].headers?.["Idempotency-Key"]).toMatch(/^widget-chat-agent-.+/);

    await sendFromWidget(service.request, { chatRoomId: "c1", roomId: "room-1" }, "/teroa", en);
    expect(service.calls[1].body).toMatchObject({ message: "Help me based on the current project room context", mode: "ANSWER" });

    await sendFromWidget(service.request, { chatRoomId: "dm", roomId: null }, " /teroa todo ", en);
    expect(service.calls[2]).toMatchObject({
      path: "/api/chat/rooms/dm/messages",
      body: { body: { text: "/teroa todo" }, messageType: "TEXT", clientMessageId: expect.any(String) },
    });
  });

  it("sends nothing without a chat room or text", async () => {
    const service = scriptedService();
    expect(await sendFromWidget(service.request, { chatRoomId: null, roomId: "room-1" }, "hi", en)).toBeNull();
    expect(await sendFromWidget(service.request, { chatRoomId: "c1" }, "  ", en)).toBeNull();
    expect(service.calls).toEqual([]);
  });
});

describe("the read marker an agent reply leaves", () => {
  const reply = (message: Record<string, unknown>) => ({ message: { id: "r", chatRoomId: "c1", roomSequence: 7, body: { text: "ok" }, ...message } });
  it.each([
    ["an agent response", reply({ messageType: "AGENT_RESPONSE" }), { chatRoomId: "c1", sequence: 7 }],
    ["a message sent by the agent", reply({ messageType: "TEXT", sender: { type: "AGENT" } }), { chatRoomId: "c1", sequence: 7 }],
    ["a user's message", reply({ messageType: "TEXT", sender: { type: "USER" } }), null],
    ["an agent reply without a sequence", reply({ messageType: "AGENT_RESPONSE", roomSequence: undefined }), null],
    ["an agent reply without its chat room", reply({ messageType: "AGENT_RESPONSE", chatRoomId: " " }), null],
    ["an answer without a message", { reply: "text" }, null],
  ])("%s", (_, answer, expected) => {
    expect(agentReplyReadMark(answer)).toEqual(expected);
  });
});
