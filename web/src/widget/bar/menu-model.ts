// The menu's data: the monitor list, today's usage summary and the room switch.
import { localSummaryDate } from "@/shell/bridge";

export const MONITORS_REFRESH_MS = 30000;
export const USAGE_REFRESH_MS = 45000;

export interface MonitorInfo {
  id: string;
  isPrimary: boolean;
  name?: string | null;
  position?: { x: number; y: number };
  scaleFactor?: number;
  size?: { width: number; height: number };
}

export function monitorsOf(reply: unknown): MonitorInfo[] {
  const list = (reply as { monitors?: unknown } | null)?.monitors;
  if (!Array.isArray(list)) return [];
  return list
    .filter((monitor) => monitor && typeof monitor === "object" && typeof monitor.id === "string")
    .map((monitor) => ({ ...monitor, isPrimary: monitor.isPrimary === true }));
}

// A new list is taken only when the count, the order of ids or the primary flags differ.
export function sameMonitors(a: readonly MonitorInfo[], b: readonly MonitorInfo[]): boolean {
  return a.length === b.length && a.every((monitor, index) => monitor.id === b[index].id && monitor.isPrimary === b[index].isPrimary);
}

export interface UsageSummary {
  open: number;
  interaction: number;
}

const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? Math.max(0, value) : 0);

export function summaryFromRollups(rollups: unknown): UsageSummary | null {
  if (!Array.isArray(rollups)) return null;
  let open = 0;
  let interaction = 0;
  for (const rollup of rollups) {
    open += count(rollup?.openCount);
    interaction += count(rollup?.interactionCount);
  }
  return open === 0 && interaction === 0 ? null : { open, interaction };
}

export function summaryFromService(answer: unknown): UsageSummary | null {
  const record = (answer ?? {}) as { totalOpenCount?: unknown; totalInteractionCount?: unknown };
  const open = count(record.totalOpenCount);
  const interaction = count(record.totalInteractionCount);
  return open === 0 && interaction === 0 ? null : { open, interaction };
}

export interface UsageDeps {
  inShell: boolean;
  waitForPendingRecords: () => Promise<void>;
  rollup: (input: { summaryDate: string }) => Promise<unknown>;
  readToday: () => Promise<unknown>;
  now?: () => Date;
}

// Any failure means no summary.
export async function readUsageSummary(deps: UsageDeps): Promise<UsageSummary | null> {
  try {
    if (!deps.inShell) return summaryFromService(await deps.readToday());
    await deps.waitForPendingRecords();
    return summaryFromRollups(await deps.rollup({ summaryDate: localSummaryDate((deps.now?.() ?? new Date()).toISOString()) }));
  } catch {
    return null;
  }
}

export const MENU_BUBBLES = ["todo", "chat", "timer", "memo", "schedule", "alert"] as const;
export const MENU_BUBBLE_LABELS: Record<(typeof MENU_BUBBLES)[number], string> = {
  todo: "widget.kind.todo",
  chat: "widget.kind.chat",
  timer: "widget.kind.timer",
  memo: "widget.kind.memo",
  schedule: "widget.kind.schedule",
  alert: "widget.kind.notification",
};
export const ARRANGE_LAYOUTS = [
  ["board", "widget.menu.arrangeBoard"],
  ["grid", "widget.menu.arrangeGrid"],
  ["column", "widget.menu.arrangeColumn"],
  ["row", "widget.menu.arrangeRow"],
  ["cascade", "widget.menu.arrangeCascade"],
] as const;
export type ArrangeLayout = (typeof ARRANGE_LAYOUTS)[number][0];
