// The bell's pop label: the newest notice pops out when the unread count rises, never for the
// first count a scan gave and never when it falls. A count without a scan behind it (the first
// display reads no notifications) is no value at all.
import type { WidgetNotificationSignal } from "../data/load";

export const POP_LABEL_MS = 3000;

export interface PopTracker {
  // The label to pop for this signal, or null.
  next(signal: WidgetNotificationSignal): string | null;
}

export function createPopTracker(): PopTracker {
  let previous: number | null = null;
  return {
    next(signal) {
      if (!signal.scanned) return null;
      const value = Number.parseInt(String(signal.metric ?? ""), 10);
      if (!Number.isFinite(value)) return null;
      const rose = previous !== null && value > previous;
      previous = value;
      if (!rose) return null;
      const label = signal.rows[0]?.label ?? "";
      return label.trim() ? label : null;
    },
  };
}
