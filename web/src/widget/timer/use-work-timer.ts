// The page's side of the work timer: the adopted time log, the running id and its heartbeat,
// the action notice, the record read again whenever the timer changes here or in another window,
// and the taking up of a running timer when a bubble window starts.
import { useEffect, useRef, useState } from "preact/hooks";
import { emitWidgetDataChanged, isTauriRuntime, listenWidgetDataChanged, notifyDataChanged, tauriCommands, type Unsubscribe } from "@/shell/bridge";
import type { WidgetServiceRequest } from "../service";
import { readWidgetWorkTimerSnapshot, writeWidgetWorkTimerSnapshot } from "../preferences";
import { readCachedWidgetRoomNames, readPageWidgetSummary } from "../data/summary";
import { readStoredSession } from "../session";
import { recordWidgetUsage } from "../usage";
import { loadTimerRecord } from "./load";
import { buildTimerBubble, type TimeLog, type TimerBubbleData } from "./record";
import {
  TIMER_NOTICE_MS,
  pauseWorkTimer,
  primaryWorkTimerAction,
  startHeartbeat,
  takeUpRunningTimer,
  type RecoveredTimer,
  type WorkTimerEnv,
} from "./work-timer";

export interface WorkTimerPageOptions {
  request: WidgetServiceRequest;
  roomId: string | null;
  // Bubble windows take a running timer up again at start; the bar does not.
  takeUpAtStart: boolean;
  // A preview reads nothing by itself.
  live: boolean;
}

const emptyRecord = (roomId: string | null) =>
  buildTimerBubble(null, { now: new Date(), roomId, roomName: null, roomNames: {}, currentUserId: null });

export function useWorkTimerPage(options: WorkTimerPageOptions) {
  const { request, roomId } = options;
  const inShell = isTauriRuntime();
  const [workTimer, setWorkTimer] = useState<TimeLog | null>(null);
  const [runningId, setRunningId] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [noticeSerial, setNoticeSerial] = useState(0);
  const [counter, setCounter] = useState(0);
  const [record, setRecord] = useState<TimerBubbleData>(() => emptyRecord(roomId));
  const bumpTimer = () => setCounter((value) => value + 1);

  // One record whose fields follow each render, so that a heartbeat started earlier uses them.
  const env = useRef<WorkTimerEnv>({} as WorkTimerEnv);
  Object.assign(env.current, {
    request,
    room: roomId,
    setWorkTimer,
    setRunningId,
    setNotice: (key) => {
      setNotice(key);
      if (key) setNoticeSerial((value) => value + 1);
    },
    bumpTimer,
    announceTimer: () => {
      notifyDataChanged("timer", { source: "desktop-widget" });
      emitWidgetDataChanged("timer").catch(() => {});
    },
    recordTimerState: (input) => (inShell ? tauriCommands.recordTimerState(input) : Promise.resolve(null)),
    writeSnapshot: (snapshot) => writeWidgetWorkTimerSnapshot(snapshot),
    recordUsage: (eventType, timeLogId) => recordWidgetUsage({ eventType, bubbleType: "timer", itemId: timeLogId, itemType: "TIME_LOG" }),
    readSummary: (room) => {
      const accessToken = readStoredSession()?.accessToken ?? null;
      return readPageWidgetSummary({
        roomId: room,
        accessToken,
        allowServerFallback: true,
        refreshServerOnCacheHit: true,
        fetchServerSummary: (selectedRoomId) => request("GET", "/api/widget/summary", { query: { selectedRoomId } }),
        recordUsage: (eventType) => recordWidgetUsage({ eventType, bubbleType: "timer" }),
      });
    },
    newIdempotencyKey: () => crypto.randomUUID(),
    logFailure: (message, error) => console.error(message, error),
  } satisfies WorkTimerEnv);

  // The record, read again on every change; only the newest read counts.
  const loadRun = useRef(0);
  useEffect(() => {
    if (!options.live) return;
    const mine = ++loadRun.current;
    const accessToken = readStoredSession()?.accessToken ?? null;
    loadTimerRecord(
      { roomId, pageTimer: workTimer },
      {
        request,
        readSnapshot: () => readWidgetWorkTimerSnapshot(),
        readCachedRoomNames: (room) => (inShell ? readCachedWidgetRoomNames(accessToken, room) : Promise.resolve(null)),
      },
    ).then(
      (result) => {
        if (mine !== loadRun.current) return;
        setRecord(result.record);
        setRunningId(result.runningId);
      },
      () => {},
    );
  }, [roomId, counter, workTimer]);

  // Every window that knows a running timer keeps it alive.
  useEffect(() => startHeartbeat(env.current, runningId), [runningId]);

  // A change of the timer in another window reads the record again.
  useEffect(() => {
    if (!inShell) return;
    let live = true;
    let remove: Unsubscribe | null = null;
    listenWidgetDataChanged((payload) => live && payload?.domain === "timer" && bumpTimer()).then(
      (unlisten) => (live ? (remove = unlisten) : unlisten()),
      () => {},
    );
    return () => {
      live = false;
      remove?.();
    };
  }, []);

  useEffect(() => {
    if (!options.takeUpAtStart || !inShell) return;
    takeUpRunningTimer(env.current, () => tauriCommands.recoverTimerState() as Promise<RecoveredTimer | null>);
  }, []);

  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(null), TIMER_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice, noticeSerial]);

  return {
    record,
    notice,
    onPrimaryTimerAction: (given: TimerBubbleData) => void primaryWorkTimerAction(env.current, given.rows[0]),
    onPauseTimer: (given: TimerBubbleData) => void pauseWorkTimer(env.current, given.rows[0]),
  };
}
