// The bubble records one data-load run builds from its reads. Each starts from its type's default.
import { documentTypeKey } from "../../i18n/document-type";
import type { WidgetBubbleData, WidgetBubbleRow } from "./types";
import { getWidgetPreviewBubble } from "./types";
import { dayDifference, hasTimeOfDay, shownTime, timeValue } from "./dates";

type Item = Record<string, any>;

export interface BuildContext {
  now: Date;
  roomId: string | null;
  roomName: string | null;
  roomNames: Record<string, string>;
  currentUserId: string | null;
}

export function roomLabelOf(context: BuildContext): string {
  if (!context.roomId) return "widget.room.personal";
  return context.roomName || "widget.room.selected";
}

const withRoom = (route: string, roomId: string | null) => (roomId ? `${route}?roomId=${roomId}` : route);
const workRoute = (roomId: string) => `/app/project-rooms/${roomId}/work`;
const resourcesRoute = (roomId: string) => `/app/project-rooms/${roomId}/resources`;
const text = (value: unknown) => (typeof value === "string" ? value : "");

// --- todo ---

const taskStatusLabels: Record<string, string> = {
  BLOCKED: "widget.task.blocked",
  DONE: "widget.task.done",
  IN_PROGRESS: "widget.task.inProgress",
  REVIEW: "widget.task.review",
  TODO: "widget.task.todo",
};

export function taskStatusLabel(status: unknown): string {
  return taskStatusLabels[text(status)] ?? "widget.task.todo";
}

function dueGroup(diff: number | null): number {
  if (diff === null) return 4;
  if (diff < 0) return 0;
  if (diff === 0) return 1;
  if (diff === 1) return 2;
  return 3;
}

const byUpdatedDescending = (a: Item, b: Item) => (timeValue(b.updatedAt) ?? 0) - (timeValue(a.updatedAt) ?? 0);

function byDue(now: Date) {
  return (a: Item, b: Item) => {
    const group = dueGroup(dayDifference(a.dueAt, now)) - dueGroup(dayDifference(b.dueAt, now));
    if (group !== 0) return group;
    const at = hasTimeOfDay(a.dueAt) ? timeValue(a.dueAt) : null;
    const bt = hasTimeOfDay(b.dueAt) ? timeValue(b.dueAt) : null;
    if (at !== null && bt !== null && at !== bt) return at - bt;
    if ((at === null) !== (bt === null)) return at === null ? 1 : -1;
    return byUpdatedDescending(a, b);
  };
}

const boardOrder = ["IN_PROGRESS", "REVIEW", "TODO", "BLOCKED"];

export function sortTasks(tasks: Item[], now: Date, board = false): Item[] {
  const open = tasks.filter((task) => task.status !== "DONE");
  const done = tasks.filter((task) => task.status === "DONE").sort(byUpdatedDescending);
  const due = byDue(now);
  const rank = (task: Item) => {
    const found = boardOrder.indexOf(text(task.status));
    return found < 0 ? boardOrder.length : found;
  };
  open.sort(board ? (a, b) => rank(a) - rank(b) || due(a, b) : due);
  return [...open, ...done];
}

export function taskRow(task: Item, context: BuildContext, options: { roomView: boolean }): WidgetBubbleRow {
  const diff = dayDifference(task.dueAt, context.now);
  const statusLabel = taskStatusLabel(task.status);
  const taskRoom = text(task.roomId) || null;
  const routeRoom = taskRoom ?? (options.roomView ? context.roomId : null);
  const row: WidgetBubbleRow = {
    id: String(task.id),
    kind: "task",
    label: text(task.title),
    checked: task.status === "DONE",
    status: statusLabel,
    handoffLabel: statusLabel,
    handoffUrl: routeRoom ? workRoute(routeRoom) : "/app",
    sourceKind: taskRoom || options.roomView ? "room" : "personal",
  };
  if (diff !== null) {
    row.dueTone = diff < 0 ? "overdue" : diff === 0 ? "today" : diff === 1 ? "tomorrow" : "later";
    row.status = diff === 0 ? "D-DAY" : diff > 0 ? `D-${diff}` : `D+${-diff}`;
    if (diff === 0) row.handoffLabel = (hasTimeOfDay(task.dueAt) && shownTime(task.dueAt)) || "widget.due.today";
    else if (diff === 1) row.handoffLabel = "widget.due.tomorrow";
    else if (diff > 1) row.handoffLabel = `D-${diff}`;
    else row.handoffLabel = "widget.due.past";
  }
  if (options.roomView) {
    row.kanbanLabel = statusLabel;
    row.kanbanTone = text(task.status) || "TODO";
  } else if (taskRoom) {
    row.roomName = context.roomNames[taskRoom] || "widget.todo.roomFallback";
  }
  return row;
}

export function buildTodoBubble(myTasks: Item[], roomBoard: Item[] | null, context: BuildContext): WidgetBubbleData {
  const record = getWidgetPreviewBubble("todo");
  const mine = sortTasks(myTasks, context.now).map((task) => taskRow(task, context, { roomView: false }));
  const boardTasks = (roomBoard ?? []).filter((task) => !task.assigneeUserId || task.assigneeUserId === context.currentUserId);
  const room = context.roomId ? sortTasks(boardTasks, context.now, true).map((task) => taskRow(task, context, { roomView: true })) : [];
  const open = mine.filter((row) => !row.checked);
  const done = mine.length - open.length;
  return {
    ...record,
    roomId: context.roomId,
    roomLabel: roomLabelOf(context),
    rows: mine,
    todoView: { hasRoom: !!context.roomId, mine, room, roomName: context.roomId ? context.roomName : null },
    metric: String(open.length),
    compactLabel: "widget.todo.count",
    compactValues: { count: open.length },
    notificationLabel: open[0]?.label || "widget.todo.none",
    progressRatio: mine.length ? done / mine.length : 0,
    panelBody: "widget.todo.body",
  };
}

// --- schedule ---

export function scheduleRow(item: Item, roomId: string | null): WidgetBubbleRow {
  const allDay = item.allDay === true;
  const when = allDay ? "widget.schedule.allDay" : shownTime(item.startsAt);
  return {
    id: String(item.id),
    kind: "schedule",
    label: text(item.title),
    status: when,
    handoffLabel: when,
    startsAt: text(item.startsAt),
    endsAt: text(item.endsAt),
    allDay,
    handoffUrl: withRoom("/app/calendar", roomId),
  };
}

export function buildScheduleBubble(
  schedules: Item[] | null,
  personalSchedules: Item[] | null,
  todaySchedules: Item[] | null,
  context: BuildContext,
): WidgetBubbleData {
  const record = getWidgetPreviewBubble("schedule");
  const source = context.roomId ? (schedules ?? []) : (schedules ?? todaySchedules ?? []);
  const rows = source.map((item) => scheduleRow(item, context.roomId));
  const built: WidgetBubbleData = {
    ...record,
    roomId: context.roomId,
    roomLabel: roomLabelOf(context),
    rows,
    metric: rows[0]?.status || "0",
    compactLabel: "widget.schedule.count",
    compactValues: { count: rows.length },
    notificationLabel: rows[0]?.label || "widget.schedule.none",
    panelBody: "widget.schedule.body",
  };
  if (context.roomId) {
    built.personalRows = (personalSchedules ?? []).map((item) => scheduleRow(item, null));
    built.roomRows = rows;
  }
  return built;
}

// --- memo ---

export const MEMO_LABEL_LENGTH = 36;

export function memoLabel(body: unknown): string {
  const line = text(body)
    .split(/\r?\n/)
    .map((part) => part.trim())
    .find((part) => part.length > 0);
  if (!line) return "widget.memo.empty";
  const characters = Array.from(line);
  return characters.length > MEMO_LABEL_LENGTH ? `${characters.slice(0, MEMO_LABEL_LENGTH).join("")}...` : line;
}

export function memoRow(memo: Item, roomId: string | null): WidgetBubbleRow {
  const body = text(memo.body);
  const label = memoLabel(body);
  const trimmed = body.trim();
  const when = shownTime(memo.updatedAt);
  const row: WidgetBubbleRow = {
    id: String(memo.id),
    kind: "memo",
    label,
    status: when,
    handoffLabel: when,
    handoffUrl: withRoom("/app", roomId),
    memoBody: body,
  };
  if (trimmed && trimmed !== label && !label.startsWith(trimmed)) row.detail = trimmed;
  return row;
}

export function buildMemoBubble(memos: Item[] | null, personalMemos: Item[] | null, context: BuildContext): WidgetBubbleData {
  const record = getWidgetPreviewBubble("memo");
  const active = (items: Item[] | null) => (items ?? []).filter((memo) => memo.status === "ACTIVE");
  const rows = active(memos).map((memo) => memoRow(memo, context.roomId));
  const built: WidgetBubbleData = {
    ...record,
    roomId: context.roomId,
    roomLabel: roomLabelOf(context),
    rows,
    metric: String(rows.length),
    compactLabel: "widget.memo.count",
    compactValues: { count: rows.length },
    notificationLabel: rows.length ? "widget.memo.saved" : "widget.memo.noneSaved",
    panelBody: context.roomId ? "widget.memo.roomBody" : "widget.memo.personalBody",
  };
  if (context.roomId) {
    built.personalRows = active(personalMemos).map((memo) => memoRow(memo, null));
    built.roomRows = rows;
  }
  return built;
}

// --- resource ---

const resourceStatusLabels: Record<string, string> = {
  ANALYZED: "widget.resourceStatus.analyzed",
  ANALYZING: "widget.resourceStatus.analyzing",
  FAILED: "widget.resourceStatus.failed",
  READY: "widget.resourceStatus.ready",
  UPLOADING: "widget.resourceStatus.uploading",
};

export function resourceRow(resource: Item, selectedRoomId: string | null): WidgetBubbleRow {
  const room = text(resource.roomId) || selectedRoomId;
  const base = room ? resourcesRoute(room) : "/app/resources";
  const status = resourceStatusLabels[text(resource.status)] ?? "";
  return {
    id: String(resource.id),
    kind: "resource",
    label: text(resource.title),
    status,
    handoffLabel: status,
    handoffUrl: `${base}?resourceId=${encodeURIComponent(String(resource.id))}`,
  };
}

export function buildResourceBubble(resources: Item[] | null, context: BuildContext): WidgetBubbleData {
  const record = getWidgetPreviewBubble("resource");
  const rows = (resources ?? []).filter((item) => item.kind !== "MEMO").map((item) => resourceRow(item, context.roomId));
  return {
    ...record,
    roomId: context.roomId,
    roomLabel: roomLabelOf(context),
    rows,
    metric: String(rows.length),
    compactLabel: "widget.resource.count",
    compactValues: { count: rows.length },
    notificationLabel: rows.length ? "widget.resource.toCheck" : "widget.resource.noneToCheck",
    panelBody: rows.length ? "widget.resource.roomBody" : "widget.resource.noneBody",
  };
}

// --- alert ---

export interface FormattedNotification {
  title: string | null;
  body: string | null;
}

const alertRoutes: Record<string, string> = {
  MESSAGE: "/app/chat",
  CHAT_INVITE: "/app/chat",
  FRIEND_ACCEPTED: "/app/chat?mode=direct&friends=1",
  FRIEND_REQUEST: "/app/chat?mode=direct&friends=1",
  ROOM_INVITE: "/app/project-rooms",
  RESOURCE: "/app/resources",
  COMMENT: "/app/resources",
  AGENT: "/app/agent",
};

const alertKinds: Record<string, WidgetBubbleRow["kind"]> = {
  CHAT_INVITE: "message",
  COMMENT: "resource",
  RESOURCE: "resource",
  FRIEND_ACCEPTED: "friend",
  FRIEND_REQUEST: "friend",
  ROOM_INVITE: "friend",
  AGENT: "agent",
};

export function alertRow(notification: Item, formatted: FormattedNotification): WidgetBubbleRow {
  const source = text(notification.sourceType);
  const title = formatted.title?.trim() || "";
  const body = formatted.body?.trim() || "";
  const row: WidgetBubbleRow = {
    id: String(notification.id),
    label: title || body || "widget.kind.notification",
    status: "",
    handoffUrl: alertRoutes[source] ?? "/app",
  };
  if (body && body !== title) row.detail = body;
  const kind = alertKinds[source];
  if (kind) row.kind = kind;
  return row;
}

export function buildAlertBubble(rows: WidgetBubbleRow[]): WidgetBubbleData {
  const record = getWidgetPreviewBubble("alert");
  return {
    ...record,
    roomId: null,
    roomLabel: "widget.kind.notification",
    rows,
    metric: String(rows.length),
    compactLabel: "widget.signal.alertCount",
    compactValues: { count: rows.length },
    notificationLabel: rows.length ? "widget.signal.newAlertCount" : "widget.signal.noNewAlert",
    notificationValues: { count: rows.length },
    panelBody: rows.length ? "widget.alert.needCheck" : "widget.alert.noneNow",
    panelLabel: "widget.alert.panelLabel",
    actionLabel: "widget.alert.action",
  };
}

// --- agent ---

const suggestionStatusLabels: Record<string, string> = {
  APPROVED: "widget.suggestion.approved",
  DRAFT: "widget.suggestion.draft",
  HELD: "widget.suggestion.held",
  REJECTED: "widget.suggestion.rejected",
};

function nonBlank(value: unknown): string | null {
  return typeof value === "string" && value.trim() ? value : null;
}

export function suggestionRow(suggestion: Item, roomId: string | null): WidgetBubbleRow {
  const payload = (suggestion.payload && typeof suggestion.payload === "object" ? suggestion.payload : {}) as Item;
  const label =
    nonBlank(payload.title) ?? nonBlank(payload.text) ?? nonBlank(payload.content) ?? nonBlank(payload.summary) ?? text(suggestion.suggestionType);
  const status = suggestionStatusLabels[text(suggestion.status)] ?? "widget.suggestion.draft";
  return {
    id: String(suggestion.suggestionId ?? suggestion.id),
    kind: "agent",
    label,
    status,
    handoffLabel: status,
    handoffUrl: withRoom("/app/agent", roomId),
    reviewable: true,
    sourceKind: roomId ? "room" : "personal",
  };
}

export function documentRow(document: Item): WidgetBubbleRow {
  const type = documentTypeKey(document.documentType);
  return { id: String(document.id), kind: "document", label: text(document.title), status: type, handoffLabel: type };
}

export function buildAgentBubble(
  reads: {
    suggestions: Item[] | null;
    personalSuggestions: Item[] | null;
    documents: Item[] | null;
    allDocuments: Item[] | null;
    summaryTexts: string[];
  },
  context: BuildContext,
): WidgetBubbleData {
  const record = getWidgetPreviewBubble("agent");
  const suggestions = reads.suggestions ?? [];
  const rows: WidgetBubbleRow[] = suggestions.length
    ? suggestions.map((item) => suggestionRow(item, context.roomId))
    : reads.summaryTexts.map((summary, index) => ({
        id: `agent-summary-${index}`,
        kind: "agent",
        label: summary,
        status: "widget.suggestion.draft",
        handoffLabel: "widget.suggestion.draft",
        handoffUrl: withRoom("/app/agent", context.roomId),
        reviewable: false,
      }));
  const built: WidgetBubbleData = {
    ...record,
    roomId: context.roomId,
    rows,
    resourceRows: (reads.documents ?? []).map(documentRow),
    metric: String(rows.length),
    compactLabel: "widget.agent.candidateCount",
    compactValues: { count: rows.length },
    metricLabel: "widget.data.agent.metricLabel",
    notificationLabel: context.roomId ? "widget.agent.roomChatReady" : "widget.agent.personalChatReady",
    panelBody: context.roomId ? "widget.agent.roomChatBody" : "widget.agent.personalChatBody",
    panelLabel: "widget.data.agent.panelLabel",
    roomLabel: context.roomId ? roomLabelOf(context) : "widget.agent.personalMode",
  };
  if (context.roomId) {
    built.personalCandidateRows = (reads.personalSuggestions ?? []).map((item) => suggestionRow(item, null));
    built.personalResourceRows = (reads.allDocuments ?? []).map(documentRow);
  }
  return built;
}
