// What an agent reply carries besides its text: the sources it cites, and (for a suggesting
// command) the suggestions the user reviews in the chat.
import type { ChatRequest } from "./chat-record";

type Row = Record<string, unknown>;
const isObject = (value: unknown): value is Row => Boolean(value) && typeof value === "object" && !Array.isArray(value);
const firstText = (...values: unknown[]): string => {
  for (const value of values) if (typeof value === "string" && value.trim()) return value.trim();
  return "";
};
const firstNumber = (...values: unknown[]): number | null => {
  for (const value of values) {
    const number = typeof value === "string" && value.trim() ? Number(value) : value;
    if (typeof number === "number" && Number.isFinite(number)) return number;
  }
  return null;
};

export interface Citation {
  number: number;
  title: string;
  page: number | null;
  line: string | null;
  quote: string;
  kind: string;
  similarity: number | null;
}

const lineOf = (row: Row): string | null => {
  const start = firstNumber(row.lineStart, row.startLine);
  const end = firstNumber(row.lineEnd, row.endLine);
  if (start !== null) return end !== null && end !== start ? `${start}–${end}` : String(start);
  const line = firstNumber(row.line, row.lineNumber);
  return line !== null ? String(line) : null;
};

function citationOf(row: Row, index: number): Citation {
  return {
    number: firstNumber(row.index, row.number, row.citationIndex) ?? index + 1,
    title: firstText(row.title, row.resourceTitle, row.sourceTitle, row.documentTitle, row.fileName),
    page: firstNumber(row.page, row.pageNumber),
    line: lineOf(row),
    quote: firstText(row.quote, row.excerpt, row.passage, row.snippet, row.text),
    kind: firstText(row.kind, row.citationType, row.matchType, row.type).toUpperCase(),
    similarity: firstNumber(row.similarity, row.similarityScore, row.score),
  };
}

// The citations of a reply message, from its body (or the message itself).
export function citationsOf(message: { body?: unknown } & Row): Citation[] {
  const body = isObject(message.body) ? message.body : {};
  const list = [body.citations, message.citations].find(Array.isArray) as unknown[] | undefined;
  return (list ?? []).filter(isObject).map(citationOf);
}

// The similarity of a "SEMANTIC" citation as a percentage with one decimal (a score from 0 to 1);
// null for any other citation or without a score.
export function similarityLabel(citation: Pick<Citation, "kind" | "similarity">): string | null {
  if (citation.kind !== "SEMANTIC" || citation.similarity === null) return null;
  const percent = citation.similarity <= 1 ? citation.similarity * 100 : citation.similarity;
  return `${percent.toFixed(1)}%`;
}

export type ReviewAction = "APPROVE" | "HOLD" | "REJECT";
export type SuggestionStatus = "DRAFT" | "HELD" | "APPROVED" | "REJECTED";

export interface ReplySuggestion {
  id: string;
  title: string;
  detail: string;
  suggestionType: string;
  status: SuggestionStatus;
}

const payloadOf = (row: Row): Row => {
  if (isObject(row.payload)) return row.payload;
  if (typeof row.payloadJson === "string") {
    try {
      const parsed = JSON.parse(row.payloadJson);
      if (isObject(parsed)) return parsed;
    } catch {
      // a payload that is not JSON leaves the row's own fields
    }
  }
  return {};
};

const STATUS_AFTER: Record<ReviewAction, SuggestionStatus> = { APPROVE: "APPROVED", HOLD: "HELD", REJECT: "REJECTED" };
const KNOWN_STATUS = new Set<string>(["DRAFT", "HELD", "APPROVED", "REJECTED"]);

export function statusAfter(action: ReviewAction): SuggestionStatus {
  return STATUS_AFTER[action];
}

// The suggestions of a command reply that have an id to review them by.
export function suggestionsOf(reply: unknown): ReplySuggestion[] {
  const list = isObject(reply) && Array.isArray(reply.suggestions) ? reply.suggestions : [];
  return list.filter(isObject).flatMap((row) => {
    const id = typeof row.id === "number" ? String(row.id) : firstText(row.id);
    if (!id) return [];
    const payload = payloadOf(row);
    const type = firstText(row.suggestionType);
    const status = firstText(row.status).toUpperCase();
    return [
      {
        id,
        title: firstText(row.title, payload.title, payload.taskTitle, payload.todoTitle, payload.name, payload.text, payload.summary) || type,
        detail: firstText(payload.description, payload.detail, payload.body, payload.reason, row.description),
        suggestionType: type,
        status: (KNOWN_STATUS.has(status) ? status : "DRAFT") as SuggestionStatus,
      },
    ];
  });
}

// What can still be done with a suggestion: all three while a draft, approve or reject once held.
export function actionsFor(status: SuggestionStatus): ReviewAction[] {
  if (status === "DRAFT") return ["APPROVE", "HOLD", "REJECT"];
  if (status === "HELD") return ["APPROVE", "REJECT"];
  return [];
}

export function reviewSuggestion(request: ChatRequest, suggestionId: string, action: ReviewAction): Promise<unknown> {
  return request("PATCH", `/api/agent/suggestions/${encodeURIComponent(suggestionId)}`, { body: { action } });
}
