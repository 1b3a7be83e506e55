// What the service is told of a bubble after the shell opened it or changed its mode.
import { isWidgetBubbleType, serviceBubbleType, type WidgetBubbleType, type WidgetMode } from "./query";

export interface WidgetWindowState {
  activeBubble?: string;
  mode?: string;
  alwaysOnTop?: boolean;
  clickThrough?: boolean;
  windowVisible?: boolean;
  position?: { x?: number; y?: number } | null;
  selectedRoomId?: string | null;
  windowId?: string | null;
  [key: string]: unknown;
}

const defaultSizes: Record<WidgetBubbleType, [number, number]> = {
  chat: [380, 464],
  agent: [376, 464],
  timer: [400, 444],
  resource: [368, 374],
  memo: [352, 364],
  schedule: [368, 384],
  todo: [368, 404],
  alert: [368, 404],
};

export function nominalBubbleSize(type: WidgetBubbleType, mode: string): { width: number; height: number } {
  if (mode === "MINIMIZED") return { width: 208, height: 92 };
  if (mode === "GHOST") {
    if (type === "timer") return { width: 300, height: 232 };
    if (type === "todo") return { width: 288, height: 300 };
    return { width: 212, height: 212 };
  }
  const [width, height] = defaultSizes[type];
  return { width, height };
}

const UNPLACED_AT_OR_BELOW = -1_000_000;

export function bubbleSettingsEntry(type: WidgetBubbleType, mode: WidgetMode | string, state: WidgetWindowState | null) {
  const entry: Record<string, unknown> = {
    bubbleType: serviceBubbleType(type),
    enabled: true,
    ghostMode: mode === "GHOST",
    minimized: mode === "MINIMIZED",
    opacity: mode === "TRANSLUCENT" ? 0.72 : mode === "GHOST" ? 0.62 : 1,
    ...nominalBubbleSize(type, mode),
  };
  for (const axis of ["x", "y"] as const) {
    const value = state?.position?.[axis];
    if (typeof value === "number" && Number.isFinite(value) && value > UNPLACED_AT_OR_BELOW) entry[axis] = value;
  }
  return entry;
}

// An unplaced window (both coordinates -2147483648) is reported without a position.
// Nothing is reported for the bar or the menu; failures are the caller's to ignore.
export function bubbleSettingsReport(bubble: string, mode: string, state: WidgetWindowState | null) {
  if (!isWidgetBubbleType(bubble)) return null;
  return { bubbles: [bubbleSettingsEntry(bubble, mode, state)] };
}
