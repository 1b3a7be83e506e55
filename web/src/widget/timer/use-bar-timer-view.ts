// The bar's view of the timer, for its timer chip and preview: the shared timer preferences read
// again every second and on every change, the shell's running work timer polled while the work
// timer is what the bar shows, and the pomodoro's ending cue played from the bar.
import { useEffect, useRef, useState } from "preact/hooks";
import { isTauriRuntime, tauriCommands } from "@/shell/bridge";
import type { WidgetServiceRequest } from "../service";
import {
  readPersonalTimerState,
  readPomodoroState,
  readWidgetTimerKind,
  readWidgetTimerMode,
  readWidgetWorkTimerSnapshot,
  subscribePersonalTimerStateChange,
  subscribePomodoroStateChange,
  subscribeWidgetTimerKindChange,
  subscribeWidgetTimerModeChange,
  writePomodoroState,
  type WorkTimerSnapshot,
} from "../preferences";
import { barLiveLabel, barPomodoroStep, barPreview, type BarTimerSources } from "./bar-view";
import { createCuePlayer, type CuePlayer } from "./ending-cue";
import { readTimeLog, timeLogFromSnapshot, timerRowOf, type TimerRow } from "./record";
import { recordWidgetUsage } from "../usage";
import { HEARTBEAT_INTERVAL_MS, type RecoveredTimer } from "./work-timer";

export const BAR_WORK_POLL_MS = 15_000;

export interface BarTimerViewOptions {
  request: WidgetServiceRequest;
  // The timer bubble record's row, when the bar's data holds one.
  recordRow?: TimerRow | null;
  // A count that rises on every bar-items event of the shell; each rise reads everything again.
  barItemsEvents?: number;
  createCue?: () => CuePlayer;
}

// The shell's running timer, kept alive by a heartbeat; none when nothing needs taking up.
export async function pollShellTimer(request: WidgetServiceRequest, recover: () => Promise<RecoveredTimer | null>): Promise<TimerRow | null> {
  const state = await recover().catch(() => null);
  if (!state?.recoveryRequired || !state.serverTimeLogId) return null;
  const answer = await request("PATCH", `/api/time-logs/${encodeURIComponent(state.serverTimeLogId)}/heartbeat`).catch(() => null);
  const log = readTimeLog(answer);
  return log && log.status !== "ENDED" ? timerRowOf(log) : null;
}

function onWake(handler: () => void): () => void {
  const visible = () => document.visibilityState !== "hidden" && handler();
  window.addEventListener("focus", handler);
  document.addEventListener("visibilitychange", visible);
  return () => {
    window.removeEventListener("focus", handler);
    document.removeEventListener("visibilitychange", visible);
  };
}

export function useBarTimerView(options: BarTimerViewOptions) {
  const inShell = isTauriRuntime();
  const [sources, setSources] = useState<Omit<BarTimerSources, "row">>({ mode: null, kind: null, personal: null, pomodoro: null });
  const [snapshot, setSnapshot] = useState<WorkTimerSnapshot | null>(null);
  const [polledRow, setPolledRow] = useState<TimerRow | null>(null);
  const [now, setNow] = useState(() => Date.now());
  // The newest sources, for the steps between renders.
  const latest = useRef(sources);
  const request = useRef(options.request);
  request.current = options.request;
  const cue = useRef<CuePlayer | null>(null);
  const wakeRef = useRef<(() => void) | null>(null);

  useEffect(() => {
    let live = true;
    const removers: (() => void)[] = [];
    const take = (change: Partial<typeof sources>) => {
      latest.current = { ...latest.current, ...change };
      setSources(latest.current);
    };
    const read = async () => {
      const [mode, kind, personal, pomodoro, stored] = await Promise.all([
        readWidgetTimerMode(),
        readWidgetTimerKind(),
        readPersonalTimerState(),
        readPomodoroState(),
        readWidgetWorkTimerSnapshot(),
      ]);
      if (!live) return;
      latest.current = { mode, kind, personal, pomodoro };
      setSources(latest.current);
      setSnapshot(stored);
      setNow(Date.now());
    };
    let polling = false;
    const poll = async () => {
      const { mode, kind } = latest.current;
      if (!inShell || polling || (mode && mode !== "work") || (kind && kind !== "work")) return;
      polling = true;
      try {
        const row = await pollShellTimer(request.current, () => tauriCommands.recoverTimerState() as Promise<RecoveredTimer | null>);
        if (live) setPolledRow(row);
      } finally {
        polling = false;
      }
    };
    cue.current = (options.createCue ?? createCuePlayer)();
    const pomodoroStep = async () => {
      const state = latest.current.pomodoro;
      if (!state || !cue.current) return;
      const next = await barPomodoroStep(state, Date.now(), cue.current);
      if (!live || !next) return;
      take({ pomodoro: next });
      writePomodoroState(next);
    };
    const everySecond = async () => {
      await read();
      await pomodoroStep();
    };
    const wake = () => {
      everySecond();
      poll();
    };
    wakeRef.current = wake;
    everySecond().then(poll);
    const second = setInterval(everySecond, 1000);
    const workPoll = setInterval(poll, BAR_WORK_POLL_MS);
    removers.push(() => clearInterval(second), () => clearInterval(workPoll), onWake(wake));
    removers.push(
      subscribeWidgetTimerModeChange((mode) => live && take({ mode })),
      subscribeWidgetTimerKindChange((kind) => live && take({ kind })),
      subscribePersonalTimerStateChange((personal) => live && take({ personal })),
      subscribePomodoroStateChange((pomodoro) => live && take({ pomodoro })),
    );
    return () => {
      live = false;
      wakeRef.current = null;
      removers.forEach((remove) => remove());
      cue.current?.close();
      cue.current = null;
    };
  }, []);

  const barItemsEvents = options.barItemsEvents ?? 0;
  useEffect(() => {
    if (barItemsEvents > 0) wakeRef.current?.();
  }, [barItemsEvents]);

  const snapshotRow = snapshot ? timerRowOf(timeLogFromSnapshot(snapshot)) : null;
  const full: BarTimerSources = { ...sources, row: options.recordRow ?? polledRow ?? snapshotRow };

  // The bar keeps a running timer it knows of alive too; the answer is the row it shows.
  const runningId = full.row?.status === "RUNNING" ? full.row.id : null;
  useEffect(() => {
    if (!runningId) return;
    let live = true;
    const beat = async () => {
      const answer = await request.current("PATCH", `/api/time-logs/${encodeURIComponent(runningId)}/heartbeat`).catch(() => null);
      const log = readTimeLog(answer);
      if (!live || !log) return;
      setPolledRow(log.status === "ENDED" ? null : timerRowOf(log));
      recordWidgetUsage({ eventType: "timer:heartbeat", bubbleType: "timer", itemId: log.id, itemType: "TIME_LOG" });
    };
    const timer = setInterval(beat, HEARTBEAT_INTERVAL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [runningId]);
  return { liveLabel: barLiveLabel(full, now), preview: barPreview(full, now), sources: full };
}
