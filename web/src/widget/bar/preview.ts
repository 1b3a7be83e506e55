// What the preview popover shows for the bell or a bubble: a label, a headline, a subline and the
// first three rows, with a "…" line when there are more.
import type { WidgetNotificationSignal } from "../data/load";
import type { WidgetBubbleData, WidgetBubbleRow } from "../data/types";
import type { WidgetBubbleType } from "../query";
import type { BarTimerPreview } from "../timer/bar-view";
import { currentTodoRows, type TodoTab } from "./chips";

export type PreviewTarget = "bell" | WidgetBubbleType;

export interface TextRef {
  key: string;
  values?: Record<string, string | number>;
  plain?: boolean;
}

export interface PreviewContent {
  label: TextRef;
  headline: TextRef;
  // Parts shown joined by " · ".
  subline: TextRef | TextRef[];
  rows: WidgetBubbleRow[];
  more: boolean;
}

const PREVIEW_ROWS = 3;

const ofRows = (rows: readonly WidgetBubbleRow[]) => ({ rows: rows.slice(0, PREVIEW_ROWS), more: rows.length > PREVIEW_ROWS });

export function previewContent(
  target: PreviewTarget,
  bubbles: Record<WidgetBubbleType, WidgetBubbleData>,
  signal: WidgetNotificationSignal,
  todoTab: TodoTab | null,
  timer: BarTimerPreview | null = null,
): PreviewContent {
  if (target === "timer" && timer)
    return {
      label: { key: timer.label },
      headline: { key: timer.headline, plain: true },
      subline: timer.subline.map((part) => (part.key ? { key: part.key, values: part.values } : { key: part.text ?? "", plain: true })),
      rows: [],
      more: false,
    };
  if (target === "bell")
    return {
      label: { key: "widget.kind.notification" },
      headline: { key: signal.compactLabel, values: signal.compactValues },
      subline: { key: signal.notificationLabel, values: signal.notificationValues },
      ...ofRows(signal.rows),
    };
  const bubble = bubbles[target];
  const label = { key: `widget.kind.${target === "alert" ? "notification" : target}` };
  if (target === "todo") {
    const { rows, roomTab } = currentTodoRows(bubble, todoTab);
    const open = rows.filter((row) => !row.checked).length;
    const roomName = bubble.todoView?.roomName;
    return {
      label,
      headline: { key: "widget.todo.remainSummary", values: { open, done: rows.length - open } },
      subline: roomTab && roomName ? { key: roomName, plain: true } : { key: roomTab ? "widget.todo.roomFallback" : "widget.todo.tabMine" },
      ...ofRows(rows),
    };
  }
  return {
    label,
    headline: { key: bubble.compactLabel, values: bubble.compactValues },
    subline: { key: bubble.notificationLabel, values: bubble.notificationValues },
    ...ofRows(bubble.rows),
  };
}
