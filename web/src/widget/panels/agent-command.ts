// Sending a command to the assistant agent: the personal agent (with the last local exchanges as
// memory, the new exchange kept locally) or a project room's agent (its reply marked read).
import type { UsageRecord } from "../data/row-actions";
import type { WidgetServiceRequest } from "../service";
import type { PanelDomain } from "./panel-actions";

export const AGENT_MEMORY_LIMIT = 10;
export const REPLY_FALLBACK = "widget.agent.replyFallback";

type Item = Record<string, any>;

export interface AgentCommandDeps {
  request: WidgetServiceRequest;
  inShell: boolean;
  readLocalAgentMessages: (input: { limit: number }) => Promise<unknown>;
  storeLocalAgentMessages: (input: { messages: Item[] }) => Promise<unknown>;
  storeLocalAgentSuggestions: (input: { suggestions: Item[] }) => Promise<unknown>;
  markAgentReplyRead: (chatRoomId: string, sequence: number, roomId: string) => Promise<void>;
  recordUsage: (record: UsageRecord) => void;
  bump: (domain: PanelDomain) => void;
  tell: (domain: PanelDomain) => void;
  randomUUID: () => string;
  now: () => Date;
}

// The chat's command prefix, when the draft starts with it, is not part of the question.
export function stripAgentCommandPrefix(text: string): string {
  const trimmed = text.trim();
  const match = /^\/teroa(\s|$)/i.exec(trimmed);
  return match ? trimmed.slice(match[0].length).trim() : trimmed;
}

// The command's mode from its first word, in any of the three languages.
const modeWords: [string, string[]][] = [
  ["SUMMARIZE", ["정리", "organize", "整理", "요약", "要約", "summary", "summarize"]],
  ["SUGGEST", ["todo", "할일", "to-do", "작업", "task", "作業", "태스크", "タスク", "질문", "question", "質問", "요구사항", "requirement", "要件", "검토", "review", "検討", "리뷰", "レビュー", "제안", "suggest", "提案", "proposal"]],
];

export function inferAgentCommandMode(text: string): string {
  const word = text.trim().split(/\s+/)[0]?.toLowerCase() ?? "";
  if (!word) return "ANSWER";
  for (const [mode, words] of modeWords) if (words.includes(word)) return mode;
  return "ANSWER";
}

const nonBlank = (value: unknown): string | null => (typeof value === "string" && value.trim() ? value.trim() : null);
const asObject = (value: unknown): Item => (value && typeof value === "object" && !Array.isArray(value) ? (value as Item) : {});

// The reply's message: the answer's "message" member when it is a record, else the answer itself.
function replyMessage(answer: unknown): Item {
  const record = asObject(answer);
  const message = asObject(record.message);
  return Object.keys(message).length > 0 ? message : record;
}

function replyBody(message: Item): unknown {
  return "body" in message ? message.body : message;
}

export function personalReplyText(answer: unknown): string {
  const body = replyBody(replyMessage(answer));
  if (typeof body === "string") return nonBlank(body) ?? REPLY_FALLBACK;
  const record = asObject(body);
  return nonBlank(record.text) ?? nonBlank(record.message) ?? nonBlank(record.content) ?? REPLY_FALLBACK;
}

async function localMemory(deps: AgentCommandDeps) {
  const memory = { recentMessages: [] as { createdAt: unknown; role: unknown; text: unknown }[], summaries: [] as unknown[] };
  if (!deps.inShell) return memory;
  try {
    const answer = await deps.readLocalAgentMessages({ limit: AGENT_MEMORY_LIMIT });
    const items = Array.isArray(answer) ? answer : asObject(answer).items;
    if (Array.isArray(items))
      memory.recentMessages = items
        .slice(0, AGENT_MEMORY_LIMIT)
        .map((item: Item) => ({ createdAt: item?.createdAt, role: item?.role, text: item?.text }));
  } catch {
    // no memory
  }
  return memory;
}

const jsonOrNull = (value: unknown) => (value === undefined || value === null ? null : JSON.stringify(value));

async function sendPersonal(deps: AgentCommandDeps, text: string): Promise<string> {
  const memory = await localMemory(deps);
  const sentAt = deps.now().toISOString();
  const answer = await deps.request("POST", "/api/personal/agent/commands", {
    body: { memory, message: text, mode: inferAgentCommandMode(text), resourceIds: [] },
  });
  const reply = personalReplyText(answer);
  if (deps.inShell) {
    const message = replyMessage(answer);
    const stores: Promise<unknown>[] = [
      deps.storeLocalAgentMessages({
        messages: [
          { createdAt: sentAt, role: "USER", source: "PERSONAL_AGENT_WIDGET", text },
          {
            bodyJson: JSON.stringify(replyBody(message) ?? null),
            createdAt: nonBlank(message.createdAt) ?? deps.now().toISOString(),
            role: "AGENT",
            source: "PERSONAL_AGENT_WIDGET",
            text: reply,
          },
        ],
      }),
    ];
    const suggestions = asObject(answer).suggestions;
    if (Array.isArray(suggestions) && suggestions.length > 0)
      stores.push(
        deps.storeLocalAgentSuggestions({
          suggestions: suggestions.map((entry: Item) => ({
            evidenceJson: jsonOrNull(entry?.evidence),
            localSuggestionId: entry?.localSuggestionId ?? entry?.suggestionId ?? entry?.id ?? null,
            payloadJson: JSON.stringify(entry?.payload ?? null),
            suggestionType: entry?.suggestionType ?? null,
          })),
        }),
      );
    await Promise.allSettled(stores);
  }
  deps.recordUsage({ eventType: "agent:personal-command", bubbleType: "agent" });
  deps.bump("agent");
  deps.tell("agent");
  return reply;
}

const isAgentReply = (message: Item) => message.messageType === "AGENT_RESPONSE" || asObject(message.sender).type === "AGENT";

async function sendToRoom(deps: AgentCommandDeps, roomId: string, text: string): Promise<string> {
  const answer = await deps.request("POST", `/api/project-rooms/${encodeURIComponent(roomId)}/agent/commands`, {
    body: { message: text, mode: inferAgentCommandMode(text) },
    headers: { "Idempotency-Key": `widget-agent-${deps.randomUUID()}` },
  });
  const message = replyMessage(answer);
  const messageId = message.id === undefined || message.id === null ? undefined : String(message.id);
  deps.recordUsage({ eventType: "agent:command", bubbleType: "agent", itemId: messageId, itemType: "MESSAGE" });
  const chatRoomId = nonBlank(message.chatRoomId);
  if (isAgentReply(message) && chatRoomId && typeof message.roomSequence === "number")
    await deps.markAgentReplyRead(chatRoomId, message.roomSequence, roomId).catch(() => {});
  deps.bump("chat");
  deps.bump("agent");
  deps.tell("agent");
  deps.tell("chat");
  const body = replyBody(message);
  if (typeof body === "string") return nonBlank(body) ?? REPLY_FALLBACK;
  return nonBlank(asObject(body).text) ?? REPLY_FALLBACK;
}

// Resolves with the answer's text (a catalogue key when the agent said nothing readable).
export function sendAgentCommand(deps: AgentCommandDeps, input: { text: string; roomId: string | null }): Promise<string> {
  return input.roomId ? sendToRoom(deps, input.roomId, input.text) : sendPersonal(deps, input.text);
}

// Marks the agent replies of a project room's chat as read up to the newest one.
export async function markRoomAgentRepliesRead(
  request: WidgetServiceRequest,
  roomId: string,
  markAgentReplyRead: AgentCommandDeps["markAgentReplyRead"],
): Promise<void> {
  try {
    const rooms = await request("GET", "/api/chat/rooms", { query: { page: 0, size: 20 } });
    const list = Array.isArray(rooms) ? rooms : asObject(rooms).items;
    const chat = (Array.isArray(list) ? list : []).find(
      (item: Item) => item?.status === "ACTIVE" && item?.chatType === "ROOM" && item?.roomId === roomId,
    );
    if (!chat?.id) return;
    const answer = await request("GET", `/api/chat/rooms/${encodeURIComponent(String(chat.id))}/messages`, { query: { page: 0, size: 20 } });
    const messages = Array.isArray(answer) ? answer : asObject(answer).items;
    let top = 0;
    for (const message of Array.isArray(messages) ? messages : [])
      if (isAgentReply(asObject(message)) && typeof message.roomSequence === "number") top = Math.max(top, message.roomSequence);
    await markAgentReplyRead(String(chat.id), top, roomId);
  } catch {
    // the count stays as it was
  }
}
