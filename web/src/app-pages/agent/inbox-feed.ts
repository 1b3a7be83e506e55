// The AI inbox's feed: suggestions, confirmed requirements, contract references, daily summaries,
// generated documents and AI documents in one list, newest first, with filters and their counts.
export type Row = Record<string, any>;

export type FeedKind = "suggestion" | "confirmed-requirement" | "contract-reference" | "daily-summary" | "generated-document" | "ai-document";
export type FeedCategory = "requirement" | "task" | "schedule" | "document" | "daily";
export type FeedFilter = "ALL" | FeedCategory | "HELD" | "APPLIED";

export const FEED_FILTERS: readonly FeedFilter[] = ["ALL", "requirement", "task", "schedule", "document", "daily", "HELD", "APPLIED"];

export interface FeedItem {
  key: string;
  kind: FeedKind;
  id: string;
  category: FeedCategory | null;
  title: string;
  body: string;
  status: string;
  // Unix milliseconds, or null when the item carries no readable time.
  time: number | null;
  // Confirmed requirements and contract references: what has already been applied.
  confirmed: boolean;
  source: Row;
}

export interface FeedSources {
  suggestions: Row[];
  confirmedRequirements: Row[];
  contractReferences: Row[];
  dailySummaries: Row[];
  generatedDocuments: Row[];
  aiDocuments: Row[];
}

export function payloadOf(row: Row): Row {
  if (row.payload && typeof row.payload === "object") return row.payload;
  if (typeof row.payloadJson === "string") {
    try {
      const parsed = JSON.parse(row.payloadJson);
      return parsed && typeof parsed === "object" ? parsed : {};
    } catch {
      return {};
    }
  }
  return {};
}

const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");
const firstText = (...values: unknown[]) => values.map(text).find(Boolean) ?? "";

const SUGGESTION_CATEGORY: Record<string, FeedCategory> = {
  REQUIREMENT: "requirement",
  REQUIREMENTS: "requirement",
  TASK: "task",
  TODO: "task",
  WBS: "task",
  SCHEDULE: "schedule",
  CALENDAR: "schedule",
  EVENT: "schedule",
  DOCUMENT: "document",
  DOCUMENT_DRAFT: "document",
  DRAFT: "document",
  DAILY_SUMMARY: "daily",
};

export function suggestionCategory(row: Row): FeedCategory | null {
  return SUGGESTION_CATEGORY[text(row.suggestionType).toUpperCase()] ?? null;
}

function timeOf(...values: unknown[]): number | null {
  for (const value of values) {
    const time = typeof value === "string" ? Date.parse(value) : Number.NaN;
    if (Number.isFinite(time)) return time;
  }
  return null;
}

function suggestionItem(row: Row): FeedItem | null {
  const payload = payloadOf(row);
  const category = suggestionCategory(row);
  // A task needs a name of its own to be worth reviewing.
  const taskTitle = firstText(row.title, payload.title, payload.taskTitle, payload.todoTitle, payload.name);
  if (category === "task" && !taskTitle) return null;
  return {
    key: `suggestion:${row.id}`,
    kind: "suggestion",
    id: String(row.id),
    category,
    title: category === "task" ? taskTitle : firstText(row.title, payload.title, payload.text, payload.content, payload.summary) || text(row.suggestionType),
    body: firstText(payload.description, payload.detail, payload.body, payload.reason, row.description, category === "task" ? "" : payload.summary),
    status: text(row.status),
    time: timeOf(row.reviewedAt, row.updatedAt, row.createdAt),
    confirmed: false,
    source: row,
  };
}

function plainItem(kind: FeedKind, category: FeedCategory, confirmed: boolean, row: Row): FeedItem {
  const payload = payloadOf(row);
  return {
    key: `${kind}:${row.id}`,
    kind,
    id: String(row.id),
    category,
    title: firstText(row.title, row.name, row.requirement, payload.title, row.summaryDate, row.documentType),
    body: firstText(row.summary, row.content, row.body, row.description, row.quote, row.text, payload.summary),
    status: text(row.status),
    time: timeOf(row.updatedAt, row.createdAt, row.summaryDate),
    confirmed,
    source: row,
  };
}

export function buildFeed(sources: FeedSources): FeedItem[] {
  const items: FeedItem[] = [
    ...sources.suggestions.map(suggestionItem).filter((item): item is FeedItem => item !== null),
    ...sources.confirmedRequirements.map((row) => plainItem("confirmed-requirement", "requirement", true, row)),
    ...sources.contractReferences.map((row) => plainItem("contract-reference", "document", true, row)),
    ...sources.dailySummaries.map((row) => plainItem("daily-summary", "daily", false, row)),
    ...sources.generatedDocuments.map((row) => plainItem("generated-document", "document", false, row)),
    ...sources.aiDocuments.map((row) => plainItem("ai-document", "document", false, row)),
  ];
  // Newest first; items without a time go last, in the order they came.
  return items
    .map((item, index) => ({ item, index }))
    .sort((a, b) => (b.item.time ?? -Infinity) - (a.item.time ?? -Infinity) || a.index - b.index)
    .map(({ item }) => item);
}

export function matchesFilter(item: FeedItem, filter: FeedFilter): boolean {
  switch (filter) {
    case "ALL":
      return !item.confirmed && item.kind !== "ai-document" && item.kind !== "generated-document";
    case "HELD":
      return item.kind === "suggestion" && item.status === "HELD";
    case "APPLIED":
      return item.confirmed;
    default:
      return !item.confirmed && item.category === filter;
  }
}

export function filterCounts(items: readonly FeedItem[]): Record<FeedFilter, number> {
  return Object.fromEntries(FEED_FILTERS.map((filter) => [filter, items.filter((item) => matchesFilter(item, filter)).length])) as Record<FeedFilter, number>;
}

export type Translate = (key: string, values?: Record<string, string | number>) => string;

// How long ago, in the page's language; a week or more ago shows the short date.
export function relativeTime(time: number, now: number, locale: string, t: Translate): string {
  const elapsed = Math.max(0, now - time);
  if (elapsed < 60_000) return t("agent.page.dateJustNow");
  if (elapsed < 3_600_000) return t("agent.page.dateMinutesAgo", { count: Math.floor(elapsed / 60_000) });
  if (elapsed < 86_400_000) return t("agent.page.dateHoursAgo", { count: Math.floor(elapsed / 3_600_000) });
  const days = Math.floor(elapsed / 86_400_000);
  if (days <= 7) return t("agent.page.dateDaysAgo", { count: days });
  return new Intl.DateTimeFormat(locale, { dateStyle: "short" }).format(new Date(time));
}

// The day a summary is asked for: today in UTC, YYYY-MM-DD.
export function utcDate(now: Date): string {
  return now.toISOString().slice(0, 10);
}
