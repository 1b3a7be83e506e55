// The writes the panels make at the service. Each resolves true after a successful change, false
// when there was nothing to change; a failed call rejects and changes nothing locally.
import type { UsageRecord } from "../data/row-actions";
import type { WidgetBubbleRow, WidgetItemState } from "../data/types";
import type { WidgetServiceRequest } from "../service";

export type PanelDomain = "todo" | "schedule" | "memo" | "agent" | "chat" | "alert";

export interface PanelDeps {
  request: WidgetServiceRequest;
  recordUsage: (record: UsageRecord) => void;
  // Raises the page's own counter of the domain.
  bump: (domain: PanelDomain) => void;
  // Tells the other windows that a domain changed ("alert" travels as "notification").
  tell: (domain: PanelDomain) => void;
  applyLocally: (rowId: string, state: WidgetItemState) => void;
}

export const TITLE_LIMIT = 200;

const id = (value: string) => encodeURIComponent(value);
const newId = (answer: unknown) => {
  const found = (answer as { id?: unknown } | null)?.id;
  return found === undefined || found === null ? undefined : String(found);
};

function changed(deps: PanelDeps, domain: PanelDomain) {
  deps.bump(domain);
  deps.tell(domain);
}

export async function createTodo(deps: PanelDeps, input: { title: string; roomId: string | null }): Promise<boolean> {
  const title = input.title.trim().slice(0, TITLE_LIMIT);
  if (!title) return false;
  const path = input.roomId ? `/api/project-rooms/${id(input.roomId)}/tasks` : "/api/tasks";
  const answer = await deps.request("POST", path, { body: { status: "TODO", title } });
  deps.recordUsage({ eventType: "todo:create", bubbleType: "todo", itemId: newId(answer), itemType: "TASK" });
  changed(deps, "todo");
  return true;
}

export async function editTodo(deps: PanelDeps, row: WidgetBubbleRow, text: string): Promise<boolean> {
  const title = text.trim().slice(0, TITLE_LIMIT);
  if (!title || title === row.label) return false;
  await deps.request("PATCH", `/api/tasks/${id(row.id)}`, { body: { title } });
  deps.recordUsage({ eventType: "todo:update", bubbleType: "todo", itemId: row.id, itemType: "TASK" });
  changed(deps, "todo");
  return true;
}

export async function deleteTodo(deps: PanelDeps, row: WidgetBubbleRow): Promise<boolean> {
  await deps.request("DELETE", `/api/tasks/${id(row.id)}`);
  deps.recordUsage({ eventType: "todo:delete", bubbleType: "todo", itemId: row.id, itemType: "TASK" });
  changed(deps, "todo");
  return true;
}

// An unreadable chosen time sends the next half hour instead.
export async function createSchedule(
  deps: PanelDeps,
  input: { title: string; roomId: string | null; startsAt: Date; fallback: () => Date },
): Promise<boolean> {
  const title = input.title.trim().slice(0, TITLE_LIMIT);
  if (!title) return false;
  const when = Number.isNaN(input.startsAt.getTime()) ? input.fallback() : input.startsAt;
  const answer = await deps.request("POST", "/api/schedules", {
    body: { allDay: false, endsAt: null, roomId: input.roomId, startsAt: when.toISOString(), title },
  });
  deps.recordUsage({ eventType: "schedule:create", bubbleType: "schedule", itemId: newId(answer), itemType: "SCHEDULE" });
  changed(deps, "schedule");
  return true;
}

export async function createMemo(deps: PanelDeps, input: { body: string; roomId: string | null }): Promise<boolean> {
  const body = input.body.trim();
  if (!body) return false;
  const path = input.roomId ? `/api/project-rooms/${id(input.roomId)}/memos` : "/api/memos";
  const answer = await deps.request("POST", path, { body: { body } });
  deps.recordUsage({ eventType: "memo:create", bubbleType: "memo", itemId: newId(answer), itemType: "TASK" });
  changed(deps, "memo");
  return true;
}

export async function editMemo(deps: PanelDeps, row: WidgetBubbleRow, text: string): Promise<boolean> {
  const body = text.trim();
  if (!body || body === (row.memoBody ?? row.label).trim()) return false;
  await deps.request("PATCH", `/api/memos/${id(row.id)}`, { body: { body } });
  deps.recordUsage({ eventType: "memo:update", bubbleType: "memo", itemId: row.id, itemType: "TASK" });
  changed(deps, "memo");
  return true;
}

export async function deleteMemo(deps: PanelDeps, row: WidgetBubbleRow): Promise<boolean> {
  await deps.request("DELETE", `/api/memos/${id(row.id)}`);
  deps.recordUsage({ eventType: "memo:delete", bubbleType: "memo", itemId: row.id, itemType: "TASK" });
  changed(deps, "memo");
  return true;
}

// The bubble and the bell are emptied before the call; the alert counter rises whatever happens.
export async function markAllNotificationsRead(deps: PanelDeps, emptyAtOnce: () => void): Promise<boolean> {
  emptyAtOnce();
  try {
    await deps.request("PATCH", "/api/notifications/read-all");
    deps.tell("alert");
    return true;
  } catch {
    return false;
  } finally {
    deps.bump("alert");
  }
}

export type ReviewAction = "APPROVE" | "HOLD" | "REJECT";

export async function reviewSuggestion(deps: PanelDeps, row: WidgetBubbleRow, action: ReviewAction): Promise<boolean> {
  if (!row.reviewable) return false;
  await deps.request("PATCH", `/api/agent/suggestions/${id(row.id)}`, { body: { action } });
  deps.recordUsage({ eventType: `agent:${action.toLowerCase()}`, bubbleType: "agent", itemId: row.id, itemType: "NOTIFICATION" });
  deps.applyLocally(row.id, "CONFIRMED");
  deps.bump("agent");
  if (action === "APPROVE") {
    changed(deps, "todo");
    changed(deps, "schedule");
  }
  deps.tell("agent");
  return true;
}
