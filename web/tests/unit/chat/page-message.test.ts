import { describe, expect, it } from "vitest";
import { attachmentNameOf, messageRequestBody, replyOf, replyTargetOf, sendPageMessage, uploadForm } from "@/chat/page-message";
import { message, scriptedService } from "./chat-fixture";

const file = (name = "견적서 v2.pdf") => new File(["%PDF-1.4"], name, { type: "application/pdf" });
const formFields = (form: FormData) => [...form.entries()].map(([name, value]) => [name, typeof value === "string" ? value : (value as File).name]);
const reply = { messageId: "m7", senderName: "Mina", text: "Can you check?" };

describe("the upload form of a chat file", () => {
  it.each([
    ["a project room's chat", "room-1", [["title", "견적서 v2.pdf"], ["kind", "FILE"], ["visibility", "ROOM_SHARED"], ["roomId", "room-1"], ["file", "견적서 v2.pdf"]]],
    ["a direct or group chat", null, [["title", "견적서 v2.pdf"], ["kind", "FILE"], ["visibility", "PERSONAL"], ["file", "견적서 v2.pdf"]]],
  ])("in %s", (_name, projectRoomId, fields) => {
    expect(formFields(uploadForm(file(), { chatRoomId: "chat", projectRoomId }))).toEqual(fields);
  });
});

describe("the message's request body", () => {
  it.each([
    ["text only", { text: "  hello  ", file: null, replyTo: null }, null, { body: { text: "hello" }, clientMessageId: "c1", messageType: "TEXT" }],
    ["a file without text", { text: "  ", file: file(), replyTo: null }, "res-1", {
      body: { text: "견적서 v2.pdf", attachmentName: "견적서 v2.pdf" }, clientMessageId: "c1", messageType: "FILE", resourceId: "res-1",
    }],
    ["a file with text", { text: "see this", file: file(), replyTo: null }, "res-1", {
      body: { text: "see this", attachmentName: "견적서 v2.pdf" }, clientMessageId: "c1", messageType: "TEXT", resourceId: "res-1",
    }],
    ["a reply", { text: "yes", file: null, replyTo: reply }, null, { body: { text: "yes", replyTo: reply }, clientMessageId: "c1", messageType: "TEXT" }],
  ])("%s", (_name, outgoing, resourceId, expected) => {
    expect(messageRequestBody(outgoing, "c1", resourceId)).toEqual(expected);
  });
});

describe("sending from the chat page", () => {
  it("uploads the file first and then sends the message naming the resource", async () => {
    const service = scriptedService();
    service.reply("POST /api/resources", { id: "res-9", title: "plan.txt" });
    service.reply("POST /api/chat/rooms/chat-room/messages", (body) => ({ id: "m3", roomSequence: 3, ...(body as object) }));
    const sent = await sendPageMessage(service.request, { chatRoomId: "chat-room", projectRoomId: "room-1" }, { text: "", file: file("plan.txt"), replyTo: reply }, "c9");
    expect(service.calls.map((call) => `${call.method} ${call.path}`)).toEqual(["POST /api/resources", "POST /api/chat/rooms/chat-room/messages"]);
    expect(service.calls[0].body).toBeInstanceOf(FormData);
    expect(formFields(service.calls[0].body as FormData)).toContainEqual(["visibility", "ROOM_SHARED"]);
    expect(service.calls[1].body).toEqual({
      body: { text: "plan.txt", attachmentName: "plan.txt", replyTo: reply },
      clientMessageId: "c9",
      messageType: "FILE",
      resourceId: "res-9",
    });
    expect(sent.clientMessageId).toBe("c9");
    expect((sent.reply as { id: string }).id).toBe("m3");
  });

  it.each([
    ["the upload fails", (service: ReturnType<typeof scriptedService>) => service.fail("POST /api/resources", 500)],
    ["the upload names no resource", (service: ReturnType<typeof scriptedService>) => service.reply("POST /api/resources", { title: "plan.txt" })],
  ])("sends no message when %s", async (_name, arrange) => {
    const service = scriptedService();
    arrange(service);
    await expect(sendPageMessage(service.request, { chatRoomId: "chat-room", projectRoomId: null }, { text: "x", file: file(), replyTo: null })).rejects.toThrow();
    expect(service.pathsOf("POST")).toEqual(["/api/resources"]);
  });

  it("sends a text without any upload", async () => {
    const service = scriptedService();
    await sendPageMessage(service.request, { chatRoomId: "dm 1", projectRoomId: null }, { text: "hi", file: null, replyTo: null }, "c1");
    expect(service.calls).toEqual([{ method: "POST", path: "/api/chat/rooms/dm%201/messages", body: { body: { text: "hi" }, clientMessageId: "c1", messageType: "TEXT" }, headers: undefined }]);
  });
});

describe("what a message answers and carries", () => {
  it("answers a real message with its sender and text, never a local stand-in", () => {
    expect(replyTargetOf(message(4, { body: { text: "" }, messageType: "FILE" }) as never)).toEqual({ messageId: "m4", senderName: "Mina", text: "FILE" });
    expect(replyTargetOf(message(4) as never)).toEqual({ messageId: "m4", senderName: "Mina", text: "text 4" });
    expect(replyTargetOf(message(5, { id: "local-agent-command-x" }) as never)).toBeNull();
  });

  it("reads the answered message and the attachment from a message body", () => {
    expect(replyOf({ body: { text: "ok", replyTo: reply } })).toEqual(reply);
    expect(replyOf({ body: { replyTo: { senderName: "x" } } })).toBeNull();
    expect(replyOf({ body: { replyTo: "m7" } })).toBeNull();
    expect(attachmentNameOf({ body: { attachmentName: "a.pdf" } })).toBe("a.pdf");
    expect(attachmentNameOf({ body: { attachmentName: " " } })).toBeNull();
  });
});
