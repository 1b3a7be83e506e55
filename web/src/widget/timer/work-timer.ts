// The work timer's actions: start, pause and resume at the service, the adoption of each answer,
// the notice and re-sync after a refusal, taking a running timer up again at start, and the
// heartbeat that keeps a running one alive.
import type { WidgetServiceRequest } from "../service";
import type { WorkTimerSnapshot } from "../preferences";
import { readTimeLog, snapshotOf, type TimeLog, type TimerRow } from "./record";

export const TIMER_NOTICE_MS = 4200;
export const HEARTBEAT_INTERVAL_MS = 60_000;

export interface RecoveredTimer {
  localTimeLogId?: string | null;
  recoveryRequired?: boolean;
  serverTimeLogId?: string | null;
  status?: string;
}

export interface WorkTimerEnv {
  request: WidgetServiceRequest;
  // The bubble's room, else the scope's; none for personal work.
  room: string | null;
  // The page's state.
  setWorkTimer: (log: TimeLog | null) => void;
  setRunningId: (id: string | null) => void;
  setNotice: (key: string | null) => void;
  bumpTimer: () => void;
  announceTimer: () => void;
  // The shell and the stored preferences.
  recordTimerState: (input: { roomId: string | null; serverTimeLogId: string; startedAt: string | null; status: string }) => Promise<unknown>;
  writeSnapshot: (snapshot: WorkTimerSnapshot | null) => Promise<void>;
  recordUsage: (eventType: string, timeLogId: string) => void;
  // The page's summary read for a room (the cache refreshed from the service on a hit).
  readSummary: (room: string | null) => Promise<unknown>;
  newIdempotencyKey: () => string;
  logFailure: (message: string, error: unknown) => void;
}

export function adoptTimeLog(env: WorkTimerEnv, log: TimeLog): void {
  const ended = log.status === "ENDED";
  env.setWorkTimer(ended ? null : log);
  env.setRunningId(log.status === "RUNNING" ? log.id : null);
  env.recordTimerState({ roomId: log.roomId, serverTimeLogId: log.id, startedAt: log.startedAt, status: log.status }).catch(() => {});
  env.writeSnapshot(ended ? null : snapshotOf(log)).catch(() => {});
  env.bumpTimer();
  env.setNotice(null);
}

// A refusal the user should read about, by the service's status and code.
export function noticeForFailure(error: unknown): { notice: string | null; quiet: boolean } {
  const status = (error as { status?: unknown } | null)?.status;
  const code = (error as { code?: unknown } | null)?.code;
  if (typeof status !== "number") return { notice: null, quiet: false };
  if (status === 409 && code === "PERSONAL_409_001") return { notice: "widget.timer.alreadyRunning", quiet: true };
  if (status === 403) return { notice: "widget.timer.forbidden", quiet: true };
  if (typeof code === "string" && code.startsWith("PERSONAL_")) return { notice: null, quiet: true };
  return { notice: null, quiet: false };
}

async function step(env: WorkTimerEnv, call: () => Promise<unknown>, eventType: string): Promise<void> {
  try {
    const log = readTimeLog(await call());
    if (!log) throw new Error("The time log answer had no id");
    adoptTimeLog(env, log);
    env.recordUsage(eventType, log.id);
    env.announceTimer();
  } catch (error) {
    await recoverFromFailure(env, error);
  }
}

const running = (row: TimerRow | undefined) => row?.status === "RUNNING";
const path = (id: string, name: string) => `/api/time-logs/${encodeURIComponent(id)}/${name}`;

export async function pauseWorkTimer(env: WorkTimerEnv, row: TimerRow | undefined): Promise<void> {
  if (!row || !running(row)) return;
  await step(env, () => env.request("PATCH", path(row.id, "pause")), "timer:pause");
}

export async function primaryWorkTimerAction(env: WorkTimerEnv, row: TimerRow | undefined): Promise<void> {
  if (row && running(row)) return pauseWorkTimer(env, row);
  if (row?.status === "PAUSED") return step(env, () => env.request("PATCH", path(row.id, "resume")), "timer:resume");
  const body = {
    idempotencyKey: `widget-timer-${env.newIdempotencyKey()}`,
    roomId: env.room,
    timerType: env.room ? "WORK" : "GENERAL",
  };
  return step(env, () => env.request("POST", "/api/time-logs/start", { body }), "timer:start");
}

const runningTimerOf = (value: unknown): TimeLog | null =>
  value && typeof value === "object" ? readTimeLog((value as { runningTimer?: unknown }).runningTimer) : null;

// After a failed action: tell the user where it matters, then show what the service holds now.
export async function recoverFromFailure(env: WorkTimerEnv, error: unknown): Promise<void> {
  const { notice, quiet } = noticeForFailure(error);
  if (notice) env.setNotice(notice);
  else if (!quiet) env.logFailure("Widget timer action failed", error);
  const [summary, dashboard] = await Promise.all([
    env.readSummary(env.room).catch(() => null),
    env.request("GET", "/api/dashboard/work").catch(() => null),
  ]);
  const current = runningTimerOf(summary) ?? runningTimerOf(dashboard);
  if (current && (!env.room || current.roomId === env.room)) {
    // Adopting clears the notice; the refusal stays readable for its while.
    adoptTimeLog(env, current);
    if (notice) env.setNotice(notice);
  } else env.bumpTimer();
  env.announceTimer();
}

// At start of a bubble window: a timer the shell still holds as running is taken up again.
export async function takeUpRunningTimer(env: WorkTimerEnv, recover: () => Promise<RecoveredTimer | null>): Promise<void> {
  try {
    const state = await recover();
    if (!state?.recoveryRequired || !state.serverTimeLogId) return;
    const log = readTimeLog(await env.request("PATCH", path(state.serverTimeLogId, "heartbeat")));
    if (!log) return;
    adoptTimeLog(env, log);
    env.recordUsage("timer:recover", log.id);
  } catch {
    // a timer that cannot be taken up stays as the service has it
  }
}

export async function sendHeartbeat(env: WorkTimerEnv, timeLogId: string): Promise<void> {
  try {
    const log = readTimeLog(await env.request("PATCH", path(timeLogId, "heartbeat")));
    if (!log) return;
    adoptTimeLog(env, log);
    env.recordUsage("timer:heartbeat", log.id);
  } catch {
    // the next beat tries again
  }
}

// Beats every minute for one running time log; the returned function stops it.
export function startHeartbeat(env: WorkTimerEnv, timeLogId: string | null): () => void {
  if (!timeLogId) return () => {};
  const timer = setInterval(() => void sendHeartbeat(env, timeLogId), HEARTBEAT_INTERVAL_MS);
  return () => clearInterval(timer);
}
