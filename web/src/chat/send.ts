// Sending from a chat: plain messages, and "/teroa" commands that go to the project room's agent.
import { AGENT_DEFAULT_PROMPT_KEY, parseAgentCommandText, type AgentCommandMode } from "./agent-commands";
import type { ChatRequest } from "./chat-record";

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

export type WidgetSendResult = { kind: "agent"; reply: unknown; replyMessageId: string | null } | { kind: "message"; reply: unknown };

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
    return { kind: "agent", reply, replyMessageId: typeof message?.id === "string" ? message.id : null };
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
