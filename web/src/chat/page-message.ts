// A message written on the chat page: text and/or one file, possibly a reply to another message.
// A file is uploaded as a resource first; the message then names it.
import type { ChatRequest } from "./chat-record";
import { messageText, type ChatMessage } from "./messages";
import { newClientId } from "./send";

export interface ReplyTarget {
  messageId: string;
  senderName: string;
  text: string;
}

export interface OutgoingMessage {
  text: string;
  file: File | null;
  replyTo: ReplyTarget | null;
}

export interface ChatScope {
  chatRoomId: string;
  // The project room of a project room's chat; its files are shared with the room.
  projectRoomId: string | null;
}

// Only real messages can be answered; the page's own stand-ins have no id on the service.
export function replyTargetOf(message: ChatMessage): ReplyTarget | null {
  if (!message.id || message.id.startsWith("local-")) return null;
  return { messageId: message.id, senderName: message.sender?.name ?? "", text: messageText(message) };
}

export function replyOf(message: Pick<ChatMessage, "body">): ReplyTarget | null {
  const value = (message.body as { replyTo?: unknown } | undefined)?.replyTo as Partial<ReplyTarget> | undefined;
  if (!value || typeof value !== "object" || typeof value.messageId !== "string") return null;
  return { messageId: value.messageId, senderName: typeof value.senderName === "string" ? value.senderName : "", text: typeof value.text === "string" ? value.text : "" };
}

export function attachmentNameOf(message: Pick<ChatMessage, "body">): string | null {
  const name = (message.body as { attachmentName?: unknown } | undefined)?.attachmentName;
  return typeof name === "string" && name.trim() ? name : null;
}

export function uploadForm(file: File, scope: ChatScope): FormData {
  const form = new FormData();
  form.append("title", file.name);
  form.append("kind", "FILE");
  form.append("visibility", scope.projectRoomId ? "ROOM_SHARED" : "PERSONAL");
  if (scope.projectRoomId) form.append("roomId", scope.projectRoomId);
  form.append("file", file);
  return form;
}

export async function uploadChatFile(request: ChatRequest, file: File, scope: ChatScope): Promise<string> {
  const reply = (await request("POST", "/api/resources", { body: uploadForm(file, scope) })) as { id?: unknown; resourceId?: unknown } | null;
  const id = reply?.id ?? reply?.resourceId;
  if (typeof id === "string" && id) return id;
  if (typeof id === "number") return String(id);
  throw new Error("upload answered without a resource id");
}

export function messageRequestBody(outgoing: OutgoingMessage, clientMessageId: string, resourceId: string | null): Record<string, unknown> {
  const text = outgoing.text.trim();
  const body: Record<string, unknown> = { text: text || outgoing.file?.name || "" };
  if (outgoing.file) body.attachmentName = outgoing.file.name;
  if (outgoing.replyTo) body.replyTo = { ...outgoing.replyTo };
  const request: Record<string, unknown> = { body, clientMessageId, messageType: outgoing.file && !text ? "FILE" : "TEXT" };
  if (resourceId) request.resourceId = resourceId;
  return request;
}

export interface SentMessage {
  clientMessageId: string;
  reply: unknown;
  request: Record<string, unknown>;
}

// Upload (when there is a file), then the message. Any failure rejects; nothing is sent after a
// failed upload.
export async function sendPageMessage(request: ChatRequest, scope: ChatScope, outgoing: OutgoingMessage, clientMessageId = newClientId()): Promise<SentMessage> {
  const resourceId = outgoing.file ? await uploadChatFile(request, outgoing.file, scope) : null;
  const body = messageRequestBody(outgoing, clientMessageId, resourceId);
  const reply = await request("POST", `/api/chat/rooms/${encodeURIComponent(scope.chatRoomId)}/messages`, { body });
  return { clientMessageId, reply, request: body };
}
