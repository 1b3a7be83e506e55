// The widget's record of one bubble type and its rows, and each type's default record.
import { desktopWidgetBubbleTypes, isWidgetBubbleType, type WidgetBubbleType } from "../query";

export type WidgetRowKind = "task" | "schedule" | "memo" | "resource" | "document" | "agent" | "message" | "friend" | "voice" | "time";
export type WidgetItemState = "VISIBLE" | "PINNED" | "CONFIRMED" | "HIDDEN" | "SNOOZED";

export interface WidgetBubbleRow {
  id: string;
  kind?: WidgetRowKind;
  label: string;
  status?: string;
  detail?: string;
  handoffLabel?: string;
  handoffUrl?: string;
  checked?: boolean;
  dueTone?: "overdue" | "today" | "tomorrow" | "later";
  kanbanLabel?: string;
  kanbanTone?: string;
  roomName?: string;
  sourceKind?: "room" | "personal";
  pinned?: boolean;
  reviewable?: boolean;
  memoBody?: string;
  startsAt?: string;
  endsAt?: string;
  allDay?: boolean;
  stateId?: string;
}

// Texts are catalogue keys; `labelValues` carries a key's placeholders where it has any.
export interface WidgetBubbleData {
  id: WidgetBubbleType;
  accent: "blue" | "pearl" | "lilac" | "rose";
  label: string;
  actionLabel: string;
  inputPlaceholder?: string;
  compactLabel: string;
  compactValues?: Record<string, string | number>;
  metricLabel: string;
  panelLabel: string;
  metric: string;
  notificationLabel: string;
  notificationValues?: Record<string, string | number>;
  panelBody: string;
  roomLabel: string;
  roomId?: string | null;
  rows: WidgetBubbleRow[];
  progressRatio?: number;
  todoView?: { hasRoom: boolean; mine: WidgetBubbleRow[]; room: WidgetBubbleRow[]; roomName: string | null };
  personalRows?: WidgetBubbleRow[];
  roomRows?: WidgetBubbleRow[];
  resourceRows?: WidgetBubbleRow[];
  personalCandidateRows?: WidgetBubbleRow[];
  personalResourceRows?: WidgetBubbleRow[];
}

const looks: Record<WidgetBubbleType, [WidgetBubbleData["accent"], string | undefined]> = {
  todo: ["blue", "widget.data.todo.inputPlaceholder"],
  schedule: ["blue", "widget.schedule.prompt"],
  timer: ["pearl", undefined],
  resource: ["lilac", undefined],
  memo: ["pearl", "widget.data.memo.inputPlaceholder"],
  chat: ["rose", "widget.data.chat.inputPlaceholder"],
  agent: ["lilac", "widget.data.agent.inputPlaceholder"],
  alert: ["blue", undefined],
};

function previewBubble(type: WidgetBubbleType): WidgetBubbleData {
  const [accent, inputPlaceholder] = looks[type];
  const record: WidgetBubbleData = {
    id: type,
    accent,
    label: `widget.data.${type}.label`,
    actionLabel: `widget.data.${type}.action`,
    compactLabel: `widget.data.${type}.compact`,
    metricLabel: `widget.data.${type}.metricLabel`,
    panelLabel: `widget.data.${type}.panelLabel`,
    metric: "0",
    notificationLabel: "widget.data.emptyItems",
    panelBody: "widget.data.emptyBody",
    roomLabel: "widget.data.roomFallback",
    rows: [],
  };
  if (inputPlaceholder) record.inputPlaceholder = inputPlaceholder;
  return record;
}

export const widgetPreviewBubbles: Readonly<Record<WidgetBubbleType, WidgetBubbleData>> = Object.freeze(
  Object.fromEntries(desktopWidgetBubbleTypes.map((type) => [type, previewBubble(type)])) as Record<WidgetBubbleType, WidgetBubbleData>,
);

export function getWidgetPreviewBubble(type: unknown): WidgetBubbleData {
  return structuredClone(widgetPreviewBubbles[isWidgetBubbleType(type) ? type : "todo"]);
}

// Before any data has arrived.
export function loadingBubble(type: WidgetBubbleType, windowsProfile: boolean): WidgetBubbleData {
  const record = getWidgetPreviewBubble(type);
  if (windowsProfile) return { ...record, notificationLabel: "widget.data.loading", panelBody: "widget.data.loadingBody" };
  return {
    ...record,
    compactLabel: "widget.data.loadingCompact",
    metric: "...",
    notificationLabel: "widget.data.loading",
    panelBody: "widget.data.loadingBody",
  };
}

export function itemTypeOfRow(row: Pick<WidgetBubbleRow, "kind">): "MESSAGE" | "SCHEDULE" | "NOTIFICATION" | "TASK" {
  if (row.kind === "message") return "MESSAGE";
  if (row.kind === "schedule") return "SCHEDULE";
  if (row.kind === "resource" || row.kind === "agent" || row.kind === "document") return "NOTIFICATION";
  return "TASK";
}

const uuidForm = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

export function isServiceItemId(id: unknown): id is string {
  return typeof id === "string" && uuidForm.test(id);
}
