// Sending from a chat: plain messages, and "/teroa" commands that go to the project room's agent.
import { AGENT_DEFAULT_PROMPT_KEY, parseAgentCommandText, type AgentCommandMode } from "./agent-commands";
import type { ChatRequest } from "./chat-record";
import { isAgentReply } from "./messages";

export const newClientId = (): string =>
  typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
    ? crypto.randomUUID()
    : `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`;

export interface AgentCommandRequest {
  roomId: string;
  message: string;
  mode: AgentCommandMode;
  idempotencyKey: string;
}

export function sendAgentCommand(request: ChatRequest, command: AgentCommandRequest): Promise<unknown> {
  return request("POST", `/api/project-rooms/${encodeURIComponent(command.roomId)}/agent/commands`, {
    body: { message: command.message, mode: command.mode, resourceIds: [] },
    headers: { "Idempotency-Key": command.idempotencyKey },
  });
}

export function sendTextMessage(request: ChatRequest, chatRoomId: string, text: string, clientMessageId = newClientId()): Promise<unknown> {
  return request("POST", `/api/chat/rooms/${encodeURIComponent(chatRoomId)}/messages`, {
    body: { body: { text }, clientMessageId, messageType: "TEXT" },
  });
}

// Where the agent's reply puts the read marker of its chat room: the reply's own sequence, so that
// the reply the user has just seen does not count as unread on the menu orb.
export interface AgentReplyReadMark {
  chatRoomId: string;
  sequence: number;
}

export type WidgetSendResult =
  | { kind: "agent"; reply: unknown; replyMessageId: string | null; readMark: AgentReplyReadMark | null }
  | { kind: "message"; reply: unknown };

export function agentReplyReadMark(reply: unknown): AgentReplyReadMark | null {
  const message = (reply as { message?: unknown } | null)?.message as Record<string, any> | null | undefined;
  if (!message || typeof message !== "object" || !isAgentReply(message as never)) return null;
  const chatRoomId = typeof message.chatRoomId === "string" ? message.chatRoomId.trim() : "";
  const sequence = message.roomSequence;
  return chatRoomId && typeof sequence === "number" && Number.isFinite(sequence) ? { chatRoomId, sequence } : null;
}

// The chat bubble: a command in a project room's chat goes to the agent; anywhere else the same
// text is an ordinary message.
export async function sendFromWidget(
  request: ChatRequest,
  record: { chatRoomId: string | null; roomId?: string | null },
  draft: string,
  translate: (key: string) => string,
): Promise<WidgetSendResult | null> {
  const text = draft.trim();
  if (!text || !record.chatRoomId) return null;
  const command = parseAgentCommandText(text);
  if (command && record.roomId) {
    const reply = await sendAgentCommand(request, {
      roomId: record.roomId,
      message: command.message || translate(AGENT_DEFAULT_PROMPT_KEY),
      mode: command.mode,
      idempotencyKey: `widget-chat-agent-${newClientId()}`,
    });
    const message = (reply as { message?: { id?: unknown } } | null)?.message;
    return { kind: "agent", reply, replyMessageId: typeof message?.id === "string" ? message.id : null, readMark: agentReplyReadMark(reply) };
  }
  return { kind: "message", reply: await sendTextMessage(request, record.chatRoomId, text) };
}

export type PageSendPlan =
  | { kind: "refused"; notice: "chat.notice.agentOnlyRoom" }
  | { kind: "agent"; roomId: string; message: string; mode: AgentCommandMode }
  | { kind: "message"; text: string }
  | { kind: "nothing" };

// The chat page: commands belong to project-room chats only; elsewhere they are refused.
export function planPageSend(draft: string, chat: { isProjectRoomChat: boolean; roomId: string | null }, translate: (key: string) => string): PageSendPlan {
  const text = draft.trim();
  if (!text) return { kind: "nothing" };
  const command = parseAgentCommandText(text);
  if (!command) return { kind: "message", text };
  if (!chat.isProjectRoomChat || !chat.roomId) return { kind: "refused", notice: "chat.notice.agentOnlyRoom" };
  return { kind: "agent", roomId: chat.roomId, message: command.message || translate(AGENT_DEFAULT_PROMPT_KEY), mode: command.mode };
}
