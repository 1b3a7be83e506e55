// The timer bubble's record: built from the running time log (the service's, else the page's
// last adopted one, else the stored snapshot), with its one timer row and the labels around it.
import type { WorkTimerSnapshot } from "../preferences";
import { getWidgetPreviewBubble, type WidgetBubbleData, type WidgetBubbleRow } from "../data/types";
import { roomLabelOf, type BuildContext } from "../data/builders";
import { formatDuration, secondsSince } from "./format";

export type TimeLogStatus = "RUNNING" | "PAUSED" | "ENDED" | "NEEDS_RECOVERY";

export interface TimeLog {
  id: string;
  status: TimeLogStatus | string;
  timerType: "WORK" | "GENERAL" | string | null;
  roomId: string | null;
  startedAt: string | null;
  lastStartedAt: string | null;
  durationSeconds: number | null;
}

export interface TimerRow extends WidgetBubbleRow {
  kind: "time";
  status: string;
  timerDurationSeconds: number | null;
  timerLastStartedAt: string | null;
  timerStartedAt: string | null;
}

export type TimerBubbleData = Omit<WidgetBubbleData, "rows"> & { rows: TimerRow[] };

const text = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);

// A service answer read as a time log; anything without an id is none.
export function readTimeLog(value: unknown): TimeLog | null {
  if (!value || typeof value !== "object") return null;
  const item = value as Record<string, unknown>;
  if (typeof item.id !== "string" && typeof item.id !== "number") return null;
  const duration = typeof item.durationSeconds === "number" && Number.isFinite(item.durationSeconds) ? item.durationSeconds : null;
  return {
    id: String(item.id),
    status: typeof item.status === "string" ? item.status : "",
    timerType: text(item.timerType),
    roomId: text(item.roomId),
    startedAt: text(item.startedAt),
    lastStartedAt: text(item.lastStartedAt),
    durationSeconds: duration,
  };
}

export function timeLogFromSnapshot(snapshot: WorkTimerSnapshot): TimeLog {
  return { ...snapshot, durationSeconds: snapshot.durationSeconds ?? null };
}

// What the shell and the other windows keep of a time log; an ended one is kept as none.
export function snapshotOf(log: TimeLog): WorkTimerSnapshot | null {
  if (log.status !== "RUNNING" && log.status !== "PAUSED" && log.status !== "NEEDS_RECOVERY") return null;
  if (!log.startedAt) return null;
  const snapshot: WorkTimerSnapshot = {
    id: log.id,
    lastStartedAt: log.lastStartedAt,
    roomId: log.roomId,
    startedAt: log.startedAt,
    status: log.status,
    timerType: log.timerType === "WORK" || log.timerType === "GENERAL" ? log.timerType : null,
  };
  if (log.durationSeconds !== null) snapshot.durationSeconds = log.durationSeconds;
  return snapshot;
}

export const timerLabelOf = (timerType: unknown) => (timerType === "WORK" ? "widget.timer.workTimer" : "widget.timer.generalTimer");

export function timerRowOf(log: TimeLog, roomName: string | null = null): TimerRow {
  return {
    id: log.id,
    kind: "time",
    label: timerLabelOf(log.timerType),
    ...(roomName ? { roomName } : {}),
    status: log.status,
    timerDurationSeconds: log.durationSeconds,
    timerLastStartedAt: log.lastStartedAt,
    timerStartedAt: log.startedAt,
  };
}

type ElapsedSource = Pick<TimerRow, "status" | "timerDurationSeconds" | "timerLastStartedAt" | "timerStartedAt">;

// Seconds on the clock of a timer row; null when a running row's start cannot be read.
export function elapsedSecondsOf(row: ElapsedSource, now: number): number | null {
  const before = row.timerDurationSeconds ?? 0;
  if (row.status !== "RUNNING") return Math.max(0, before);
  const since = secondsSince(row.timerLastStartedAt ?? row.timerStartedAt, now);
  if (since === null) return null;
  // A clock behind the service's never takes back what the timer already holds.
  return Math.max(0, before) + Math.max(0, since);
}

export function elapsedTextOf(row: ElapsedSource, now: number, fallback = "00:00"): string {
  const seconds = elapsedSecondsOf(row, now);
  return seconds === null ? fallback : formatDuration(seconds);
}

const statusLabels: Record<string, string> = {
  RUNNING: "widget.timerStatus.running",
  PAUSED: "widget.timerStatus.paused",
  ENDED: "widget.timerStatus.ended",
  NEEDS_RECOVERY: "widget.timerStatus.needsRecovery",
};

export function actionLabelOf(status: string | undefined): string {
  if (status === "PAUSED") return "widget.timerAction.resume";
  if (status === "RUNNING") return "widget.timer.pause";
  return "widget.timerAction.start";
}

// The running time log is the service's, else the page's last one, else the stored snapshot.
export function pickRunningTimeLog(service: TimeLog | null, page: TimeLog | null, stored: WorkTimerSnapshot | null): TimeLog | null {
  return service ?? page ?? (stored ? timeLogFromSnapshot(stored) : null);
}

export function buildTimerBubble(log: TimeLog | null, context: BuildContext): TimerBubbleData {
  const record = getWidgetPreviewBubble("timer");
  const now = context.now.getTime();
  let rows: TimerRow[] = [];
  if (log) {
    const roomName = (log.roomId && context.roomNames[log.roomId]) || (log.roomId && log.roomId === context.roomId ? context.roomName : null);
    rows = [timerRowOf(log, roomName || null)];
  }
  const value = rows[0] ? elapsedTextOf(rows[0], now) : "00:00";
  return {
    ...record,
    roomId: context.roomId,
    roomLabel: roomLabelOf(context),
    rows,
    metric: value,
    compactLabel: "widget.timer.count",
    compactValues: { value },
    metricLabel: log ? (statusLabels[log.status] ?? log.status) : "widget.timer.waiting",
    actionLabel: actionLabelOf(log?.status),
    notificationLabel: log ? "widget.timer.recording" : "widget.timer.noneRunning",
    panelBody: "widget.timer.body",
  };
}
