// Which widget windows a launch opens, by the user's start-up layout: the bar and the menu always,
// and a set of bubbles for the "board" and "cascade" layouts.
import { STORAGE_KEYS } from "@/config/storage-keys";

export type StartupMode = "bar" | "board" | "cascade";

export interface WindowPlanEntry {
  bubbleType: string;
  mode: "DEFAULT";
  windowId: string;
}

export const PLAN_BUBBLES = ["todo", "agent", "chat", "timer", "memo", "schedule", "alert"] as const;

const entry = (type: string): WindowPlanEntry => ({ bubbleType: type, mode: "DEFAULT", windowId: type });

const PLANS: Record<StartupMode, string[]> = {
  bar: ["bar", "menu"],
  board: ["bar", "menu", "todo", "agent", "timer", "schedule"],
  cascade: ["bar", "menu", "todo", "agent", "timer"],
};

export function windowPlanFor(mode: unknown): WindowPlanEntry[] {
  const known = typeof mode === "string" && mode in PLANS ? (mode as StartupMode) : "bar";
  return PLANS[known].map(entry);
}

export const planBubbles = (plan: WindowPlanEntry[]) => plan.filter((item) => item.bubbleType !== "bar" && item.bubbleType !== "menu");

// The layout chosen during onboarding (a record of the signed-in user's, with its completion time);
// "bar" when nothing valid is stored or storage cannot be read.
export function readStartupMode(): StartupMode {
  try {
    const record = JSON.parse(window.localStorage.getItem(STORAGE_KEYS.onboarding) ?? "null") as {
      userId?: unknown;
      completedAt?: unknown;
      desktopWidgetStartup?: { mode?: unknown } | null;
    } | null;
    if (!record || typeof record.userId !== "string" || !record.userId || !record.completedAt) return "bar";
    const mode = record.desktopWidgetStartup?.mode;
    return mode === "board" || mode === "cascade" || mode === "bar" ? mode : "bar";
  } catch {
    return "bar";
  }
}
