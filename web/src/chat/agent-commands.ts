// The room agent's commands typed into a project room's chat: "/teroa", a keyword that picks the
// agent's mode, and the rest of the message. The keywords are the command texts of all three
// languages, so a user who switches languages keeps the words they know.
import { useEffect, useRef, useState } from "preact/hooks";
import { LOCALES, translateIn } from "@/i18n/messages";

export const AGENT_COMMAND_PREFIX = "/teroa";
export const AGENT_DEFAULT_PROMPT_KEY = "chat.agentDefaultPrompt";

export type AgentCommandMode = "SUMMARIZE" | "SUGGEST" | "ANSWER";
export type AgentCommandId = "summarize" | "todo" | "task" | "question" | "requirement" | "review" | "suggest" | "answer";

export interface AgentCommand {
  id: AgentCommandId;
  commandKey: string;
  descriptionKey: string;
  aliases: readonly string[];
  mode: AgentCommandMode;
}

const command = (id: AgentCommandId, aliases: readonly string[], mode: AgentCommandMode): AgentCommand => ({
  id,
  commandKey: `chat.agentCommands.${id}Command`,
  descriptionKey: `chat.agentCommands.${id}Desc`,
  aliases,
  mode,
});

export const AGENT_COMMANDS: readonly AgentCommand[] = [
  command("summarize", ["요약", "要約", "summary", "summarize"], "SUMMARIZE"),
  command("todo", ["할일", "todo", "to-do"], "SUGGEST"),
  command("task", ["태스크", "タスク", "task"], "SUGGEST"),
  command("question", ["question"], "SUGGEST"),
  command("requirement", ["requirement"], "SUGGEST"),
  command("review", ["리뷰", "レビュー", "review"], "SUGGEST"),
  command("suggest", ["suggest", "proposal"], "SUGGEST"),
  command("answer", [], "ANSWER"),
];

export type Translate = (key: string) => string;

// A command text without the prefix: its keyword in that language.
export function keywordOf(commandText: string): string {
  const text = commandText.trim();
  return (text.toLowerCase().startsWith(AGENT_COMMAND_PREFIX) ? text.slice(AGENT_COMMAND_PREFIX.length) : text).trim();
}

function keywordsInAllLocales(entry: AgentCommand): string[] {
  return LOCALES.map((locale) => keywordOf(translateIn(locale, entry.commandKey)).toLowerCase()).filter(Boolean);
}

// "/teroa" alone or followed by white space; letter case does not matter.
const prefixForm = /^\/teroa(?:\s+([\s\S]*))?$/i;

export function parseAgentCommandText(text: string): { message: string; mode: AgentCommandMode } | null {
  const match = prefixForm.exec(text.trim());
  if (!match) return null;
  const message = (match[1] ?? "").trim();
  return { message, mode: message ? inferAgentCommandMode(message) : "ANSWER" };
}

export function inferAgentCommandMode(text: string): AgentCommandMode {
  const word = (text.trim().split(/\s+/)[0] ?? "").trim().toLowerCase();
  if (!word) return "ANSWER";
  for (const entry of AGENT_COMMANDS) {
    if (entry.id === "answer") continue;
    if (keywordsInAllLocales(entry).includes(word) || entry.aliases.some((alias) => alias.toLowerCase() === word)) return entry.mode;
  }
  return "ANSWER";
}

export function stripAgentCommandPrefix(text: string): string {
  const trimmed = text.trim();
  if (/^\/teroa(?:\s|$)/i.test(trimmed)) return trimmed.slice(AGENT_COMMAND_PREFIX.length).trim();
  return trimmed;
}

export function getAgentCommandSuggestions(draft: string, translate: Translate): AgentCommand[] | null {
  if (/[\r\n]/.test(draft)) return null;
  const start = draft.replace(/^ +/, "");
  if (!start.startsWith("/")) return null;
  const lower = start.toLowerCase();
  if (AGENT_COMMAND_PREFIX.startsWith(lower)) return [...AGENT_COMMANDS];
  if (!lower.startsWith(AGENT_COMMAND_PREFIX)) return null;
  const rest = lower.slice(AGENT_COMMAND_PREFIX.length);
  if (rest !== "" && !rest.startsWith(" ")) return null;
  const word = rest.replace(/^ +/, "");
  if (word.includes(" ")) return null;
  if (!word) return [...AGENT_COMMANDS];
  const found = AGENT_COMMANDS.filter(
    (entry) =>
      entry.id !== "answer" &&
      [keywordOf(translate(entry.commandKey)), ...entry.aliases].some((candidate) => candidate.toLowerCase().startsWith(word)),
  );
  return found.length ? found : null;
}

export function completeAgentCommand(entry: AgentCommand, translate: Translate): string {
  return `${translate(entry.commandKey)} `;
}

export interface AgentCommandAutocomplete {
  items: AgentCommand[];
  open: boolean;
  activeIndex: number;
  handleKeyDown: (event: KeyboardEvent) => boolean;
  pick: (entry: AgentCommand) => void;
  setActiveIndex: (index: number) => void;
}

// The suggestion list under a composer. `handleKeyDown` says whether it used the key, so the
// composer's own Enter does not also send.
export function useAgentCommandAutocomplete(options: {
  draft: string;
  enabled: boolean;
  translate: Translate;
  onApply: (text: string) => void;
}): AgentCommandAutocomplete {
  const { draft, enabled, translate, onApply } = options;
  const [activeIndex, setActiveIndex] = useState(0);
  const [dismissedFor, setDismissedFor] = useState<string | null>(null);
  const lastDraft = useRef(draft);
  useEffect(() => {
    if (lastDraft.current === draft) return;
    lastDraft.current = draft;
    setActiveIndex(0);
    setDismissedFor(null);
  }, [draft]);
  const items = (enabled && getAgentCommandSuggestions(draft, translate)) || [];
  const open = items.length > 0 && dismissedFor !== draft;
  const index = Math.min(activeIndex, Math.max(0, items.length - 1));
  const pick = (entry: AgentCommand) => {
    const text = completeAgentCommand(entry, translate);
    setDismissedFor(text);
    onApply(text);
  };
  const handleKeyDown = (event: KeyboardEvent): boolean => {
    if (!open || event.isComposing) return false;
    let handled = true;
    if (event.key === "ArrowDown") setActiveIndex((index + 1) % items.length);
    else if (event.key === "ArrowUp") setActiveIndex((index - 1 + items.length) % items.length);
    else if (event.key === "Tab" || event.key === "Enter") pick(items[index]);
    else if (event.key === "Escape") setDismissedFor(draft);
    else handled = false;
    if (handled) event.preventDefault();
    return handled;
  };
  return { items, open, activeIndex: index, handleKeyDown, pick, setActiveIndex };
}
