// What the bar shows for its parked bubbles: which states count as bar items, one chip per bubble
// type, and the number or badge on each chip.
import type { WidgetWindowState } from "../bubble-settings";
import type { WidgetBubbleData, WidgetBubbleRow } from "../data/types";
import { isWidgetBubbleType, type WidgetBubbleType } from "../query";

export const BAR_ITEMS_REFRESH_MS = 15000;
export const BROWSER_BAR_ITEMS_REFRESH_MS = 4000;

// States of the eight bubble types only.
export function keepBarItems(reply: unknown): WidgetWindowState[] {
  if (!Array.isArray(reply)) return [];
  return reply.filter((state): state is WidgetWindowState => !!state && typeof state === "object" && isWidgetBubbleType(state.activeBubble));
}

export function sameBarItems(a: readonly WidgetWindowState[], b: readonly WidgetWindowState[]): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

// Outside the shell nothing is parked; the bar shows these four instead.
export function browserBarItems(): WidgetWindowState[] {
  return (["timer", "todo", "schedule", "memo"] as const).map((type) => ({
    activeBubble: type,
    mode: "MINIMIZED",
    windowVisible: false,
    alwaysOnTop: true,
    windowId: type,
  }));
}

// Those three open from elsewhere (the bell, the orb, a row), never from a chip.
const NO_CHIP = new Set<string>(["alert", "agent", "resource"]);

export function chipTypesOf(items: readonly WidgetWindowState[]): WidgetBubbleType[] {
  const types: WidgetBubbleType[] = [];
  for (const item of items) {
    const type = item.activeBubble;
    if (!isWidgetBubbleType(type) || NO_CHIP.has(type) || types.includes(type)) continue;
    types.push(type);
  }
  return types;
}

// A positive whole number as a badge, "99+" above 99; nothing otherwise.
export function countBadge(metric: unknown, cap = 99): string | null {
  const text = typeof metric === "number" ? String(metric) : typeof metric === "string" ? metric.trim() : "";
  if (!/^\d+$/.test(text)) return null;
  const value = Number(text);
  if (value <= 0) return null;
  return value > cap ? `${cap}+` : String(value);
}

export type TodoTab = "mine" | "room";

export function currentTodoRows(bubble: WidgetBubbleData, tab: TodoTab | null): { rows: WidgetBubbleRow[]; roomTab: boolean } {
  const view = bubble.todoView;
  if (!view) return { rows: bubble.rows, roomTab: false };
  if (tab === "room" && view.hasRoom) return { rows: view.room, roomTab: true };
  return { rows: view.mine, roomTab: false };
}

const timeOf = (value: unknown) => {
  if (typeof value !== "string" || !value) return null;
  const time = new Date(value).getTime();
  return Number.isNaN(time) ? null : time;
};

// Rows whose period touches today in local time.
export function todayScheduleCount(rows: readonly WidgetBubbleRow[], now: Date): number {
  const todayStart = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  const tomorrowStart = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1).getTime();
  return rows.filter((row) => {
    const start = timeOf(row.startsAt);
    if (start === null) return false;
    const end = timeOf(row.endsAt) ?? start;
    return start < tomorrowStart && end >= todayStart;
  }).length;
}

export interface ChipContext {
  todoTab: TodoTab | null;
  now: Date;
  // The timer bubble's live label, when the timer view gives one.
  timerLabel?: string | null;
}

export function chipValue(type: WidgetBubbleType, bubble: WidgetBubbleData, context: ChipContext): string | null {
  switch (type) {
    case "todo":
      return String(currentTodoRows(bubble, context.todoTab).rows.filter((row) => !row.checked).length);
    case "memo":
      return String(bubble.rows.length);
    case "schedule":
      return String(todayScheduleCount(bubble.rows, context.now));
    case "timer":
      return context.timerLabel || bubble.metric || null;
    default:
      return countBadge(bubble.metric);
  }
}

// The chip's label for assistive technology: a catalogue key and its values.
export function chipAria(type: WidgetBubbleType, bubble: WidgetBubbleData, value: string | null): { key: string; values?: Record<string, string | number> } {
  if (type === "timer") return { key: "widget.timer.count", values: { value: value ?? "" } };
  if (type === "schedule" && value !== null) return { key: "widget.bar.todaySchedule", values: { count: value } };
  return { key: bubble.compactLabel, values: bubble.compactValues };
}
