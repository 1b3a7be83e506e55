// Widget preferences: small JSON values per user and kind, kept in the shell's preference table and
// mirrored in localStorage, announced to the page and to the other windows of the origin. Readers
// resolve to the value or null and never fail; writers resolve when done and never fail.
import { emitWidgetBarItemsChanged, isTauriRuntime, tauriCommands } from "@/shell/bridge";
import { readStoredSession, tokenSubject } from "./session";

export const WIDGET_PREF_CHANGED_EVENT = "teroa-widget-pref-changed";
export const WIDGET_PREF_CHANNEL = "teroa-widget-pref";
const STORAGE_PREFIX = "teroa:widget-pref";

export type WidgetPrefKind =
  | "timer_mode"
  | "timer_kind"
  | "timer_personal_state"
  | "timer_work_snapshot"
  | "todo_tab"
  | "pomodoro_state"
  | "agent_reply_read_state";

export interface WidgetPrefAnnouncement {
  cacheKey?: string;
  kind: string;
  valueJson: string;
}

export function widgetPrefCacheKey(roomId?: string | null): string {
  const user = tokenSubject(readStoredSession()?.accessToken) ?? "anon";
  const room = roomId?.trim();
  return room ? `sub:${user}:room:${room}` : `sub:${user}:personal`;
}

const keyedName = (cacheKey: string, kind: string) => `${STORAGE_PREFIX}:${cacheKey}:${kind}`;
const lastName = (kind: string) => `${STORAGE_PREFIX}:last:${kind}`;

// --- checks: each gives the normalised value, or null when the value does not pass ---

const isObject = (value: unknown): value is Record<string, any> => !!value && typeof value === "object" && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const nonBlank = (value: unknown): value is string => typeof value === "string" && value.trim().length > 0;

export type TimerMode = "clock" | "work" | "pomodoro";
export type TimerKind = "work" | "personal";
export interface PersonalTimerState {
  elapsedSeconds: number;
  running: boolean;
  startedAt: number | null;
}
export interface WorkTimerSnapshot {
  durationSeconds?: number;
  id: string;
  lastStartedAt: string | null;
  roomId: string | null;
  startedAt: string;
  status: "RUNNING" | "PAUSED" | "NEEDS_RECOVERY";
  timerType: "WORK" | "GENERAL" | null;
}
export interface PomodoroState {
  cyclesCompleted: number;
  endingSoundCueKey: number | null;
  phase: "focus" | "break";
  phaseEndsAt: number | null;
  remainingSeconds: number | null;
  running: boolean;
  focusMinutes: number;
  breakMinutes: number;
}

export const POMODORO_FOCUS_MIN = 5;
export const POMODORO_FOCUS_MAX = 90;
export const POMODORO_BREAK_MIN = 1;
export const POMODORO_BREAK_MAX = 30;
export const POMODORO_FOCUS_SECONDS = 1500;

export function normalisePersonalTimerState(value: unknown): PersonalTimerState | null {
  if (!isObject(value)) return null;
  const elapsedSeconds = finite(value.elapsedSeconds) ? Math.max(0, Math.floor(value.elapsedSeconds)) : 0;
  const startedAt = finite(value.startedAt) && value.startedAt > 0 ? value.startedAt : null;
  return { elapsedSeconds, running: value.running === true && startedAt !== null, startedAt };
}

export function checkWorkSnapshot(value: unknown): WorkTimerSnapshot | null {
  if (!isObject(value)) return null;
  const timer = "timer" in value ? value.timer : value;
  if (!isObject(timer) || !nonBlank(timer.id) || !nonBlank(timer.startedAt)) return null;
  if (!["RUNNING", "PAUSED", "NEEDS_RECOVERY"].includes(timer.status)) return null;
  if (finite(timer.durationSeconds) && timer.durationSeconds < 0) return null;
  const textOrNull = (field: unknown) => (typeof field === "string" ? field : null);
  const snapshot: WorkTimerSnapshot = {
    id: timer.id,
    lastStartedAt: textOrNull(timer.lastStartedAt),
    roomId: textOrNull(timer.roomId),
    startedAt: timer.startedAt,
    status: timer.status,
    timerType: timer.timerType === "WORK" || timer.timerType === "GENERAL" ? timer.timerType : null,
  };
  if (finite(timer.durationSeconds)) snapshot.durationSeconds = timer.durationSeconds;
  return snapshot;
}

const clampMinutes = (value: unknown, low: number, high: number, fallback: number) =>
  finite(value) ? Math.min(Math.max(Math.round(value), low), high) : fallback;

export function checkPomodoroState(value: unknown): PomodoroState | null {
  if (!isObject(value)) return null;
  if ((value.phase !== "focus" && value.phase !== "break") || !finite(value.cyclesCompleted) || typeof value.running !== "boolean")
    return null;
  const numberOrNull = (field: unknown) => (finite(field) ? field : null);
  return {
    cyclesCompleted: value.cyclesCompleted,
    endingSoundCueKey: numberOrNull(value.endingSoundCueKey),
    phase: value.phase,
    phaseEndsAt: numberOrNull(value.phaseEndsAt),
    remainingSeconds: numberOrNull(value.remainingSeconds),
    running: value.running,
    focusMinutes: clampMinutes(value.focusMinutes, POMODORO_FOCUS_MIN, POMODORO_FOCUS_MAX, 25),
    breakMinutes: clampMinutes(value.breakMinutes, POMODORO_BREAK_MIN, POMODORO_BREAK_MAX, 5),
  };
}

export function checkAgentReplyReadState(value: unknown): Record<string, number> {
  const map = isObject(value) ? value.lastReadSequenceByChatRoomId : null;
  if (!isObject(map) || Object.getPrototypeOf(map) !== Object.prototype) return {};
  return Object.fromEntries(Object.entries(map).filter(([key, sequence]) => key.trim() && finite(sequence))) as Record<string, number>;
}

const checks: Record<Exclude<WidgetPrefKind, "agent_reply_read_state">, (value: unknown) => unknown> = {
  timer_mode: (value) => (isObject(value) && ["clock", "work", "pomodoro"].includes(value.mode) ? value.mode : null),
  timer_kind: (value) => (isObject(value) && (value.kind === "work" || value.kind === "personal") ? value.kind : null),
  timer_personal_state: normalisePersonalTimerState,
  timer_work_snapshot: checkWorkSnapshot,
  todo_tab: (value) => (isObject(value) && (value.tab === "mine" || value.tab === "room") ? value.tab : null),
  pomodoro_state: checkPomodoroState,
};

type CheckedKind = keyof typeof checks;

function parseChecked(kind: CheckedKind, text: string | null | undefined): unknown {
  if (typeof text !== "string") return null;
  try {
    return checks[kind](JSON.parse(text));
  } catch {
    return null;
  }
}

function storageGet(name: string): string | null {
  try {
    return window.localStorage.getItem(name);
  } catch {
    return null;
  }
}

function storageSet(name: string, value: string): void {
  try {
    window.localStorage.setItem(name, value);
  } catch {
    // storage full or absent: the shell's table still holds it
  }
}

let lastPomodoroWritten: PomodoroState | null = null;

async function readPref(kind: CheckedKind, roomId?: string | null): Promise<any> {
  try {
    const cacheKey = widgetPrefCacheKey(roomId);
    for (const text of [storageGet(keyedName(cacheKey, kind)), storageGet(lastName(kind))]) {
      const value = parseChecked(kind, text);
      if (value !== null) return value;
    }
    if (isTauriRuntime()) {
      const reply = await tauriCommands.readWidgetPref({ cacheKey, kind });
      if (reply && typeof reply.valueJson === "string") {
        storageSet(keyedName(cacheKey, kind), reply.valueJson);
        storageSet(lastName(kind), reply.valueJson);
        const value = parseChecked(kind, reply.valueJson);
        if (value !== null) return value;
      }
    }
  } catch {
    // any failure reads as none
  }
  return kind === "pomodoro_state" ? lastPomodoroWritten : null;
}

function announce(announcement: WidgetPrefAnnouncement): void {
  window.dispatchEvent(new CustomEvent(WIDGET_PREF_CHANGED_EVENT, { detail: announcement }));
  if (typeof BroadcastChannel !== "function") return;
  const channel = new BroadcastChannel(WIDGET_PREF_CHANNEL);
  channel.postMessage(announcement);
  channel.close();
}

async function writePref(kind: CheckedKind, value: unknown, roomId?: string | null): Promise<void> {
  try {
    const valueJson = JSON.stringify(value);
    storageSet(lastName(kind), valueJson);
    if (!isTauriRuntime()) {
      announce({ kind, valueJson });
      return;
    }
    const cacheKey = widgetPrefCacheKey(roomId);
    storageSet(keyedName(cacheKey, kind), valueJson);
    announce({ cacheKey, kind, valueJson });
    await tauriCommands.storeWidgetPref({ cacheKey, kind, valueJson });
    await emitWidgetBarItemsChanged();
  } catch {
    // writes end silently
  }
}

function subscribe(kind: CheckedKind, callback: (value: any) => void): () => void {
  const handle = (announcement: unknown) => {
    const given = announcement as Partial<WidgetPrefAnnouncement> | null;
    if (!given || given.kind !== kind) return;
    const value = parseChecked(kind, given.valueJson);
    if (value !== null) callback(value);
  };
  const onEvent = (event: Event) => handle((event as CustomEvent).detail);
  window.addEventListener(WIDGET_PREF_CHANGED_EVENT, onEvent);
  const channel = typeof BroadcastChannel === "function" ? new BroadcastChannel(WIDGET_PREF_CHANNEL) : null;
  if (channel) channel.onmessage = (message) => handle(message.data);
  return () => {
    window.removeEventListener(WIDGET_PREF_CHANGED_EVENT, onEvent);
    channel?.close();
  };
}

export const readWidgetTimerMode = (roomId?: string | null): Promise<TimerMode | null> => readPref("timer_mode", roomId);
export const writeWidgetTimerMode = (mode: TimerMode, roomId?: string | null) => writePref("timer_mode", { mode }, roomId);
export const subscribeWidgetTimerModeChange = (callback: (mode: TimerMode) => void) => subscribe("timer_mode", callback);

export const readWidgetTimerKind = (roomId?: string | null): Promise<TimerKind | null> => readPref("timer_kind", roomId);
export const writeWidgetTimerKind = (kind: TimerKind, roomId?: string | null) => writePref("timer_kind", { kind }, roomId);
export const subscribeWidgetTimerKindChange = (callback: (kind: TimerKind) => void) => subscribe("timer_kind", callback);

export const readPersonalTimerState = (roomId?: string | null): Promise<PersonalTimerState | null> =>
  readPref("timer_personal_state", roomId);
export const writePersonalTimerState = (state: PersonalTimerState, roomId?: string | null) =>
  writePref("timer_personal_state", normalisePersonalTimerState(state), roomId);
export const subscribePersonalTimerStateChange = (callback: (state: PersonalTimerState) => void) =>
  subscribe("timer_personal_state", callback);

export const readWidgetWorkTimerSnapshot = (roomId?: string | null): Promise<WorkTimerSnapshot | null> =>
  readPref("timer_work_snapshot", roomId);
// An ended timer is written as {"timer": null}.
export const writeWidgetWorkTimerSnapshot = (snapshot: WorkTimerSnapshot | null, roomId?: string | null) =>
  writePref("timer_work_snapshot", { timer: snapshot }, roomId);

export const readWidgetTodoTab = (roomId?: string | null): Promise<"mine" | "room" | null> => readPref("todo_tab", roomId);
export const writeWidgetTodoTab = (tab: "mine" | "room", roomId?: string | null) => writePref("todo_tab", { tab }, roomId);

export const readPomodoroState = (roomId?: string | null): Promise<PomodoroState | null> => readPref("pomodoro_state", roomId);
export function writePomodoroState(state: PomodoroState, roomId?: string | null): Promise<void> {
  lastPomodoroWritten = checkPomodoroState(state);
  return writePref("pomodoro_state", state, roomId);
}
export const subscribePomodoroStateChange = (callback: (state: PomodoroState) => void) => subscribe("pomodoro_state", callback);

export function createIdlePomodoroState(focusMinutes = 25, breakMinutes = 5): PomodoroState {
  return {
    cyclesCompleted: 0,
    endingSoundCueKey: null,
    phase: "focus",
    phaseEndsAt: null,
    remainingSeconds: null,
    running: false,
    focusMinutes: clampMinutes(focusMinutes, POMODORO_FOCUS_MIN, POMODORO_FOCUS_MAX, 25),
    breakMinutes: clampMinutes(breakMinutes, POMODORO_BREAK_MIN, POMODORO_BREAK_MAX, 5),
  };
}

export function phaseDurationSeconds(phase: "focus" | "break", focusMinutes: number, breakMinutes: number): number {
  return (phase === "focus" ? focusMinutes : breakMinutes) * 60;
}

// --- the agent's reply read marker: the shell and the page's memory only ---

const agentReadMemory = new Map<string, Record<string, number>>();

async function readAgentReplyReadState(roomId?: string | null): Promise<Record<string, number>> {
  const cacheKey = widgetPrefCacheKey(roomId);
  if (isTauriRuntime()) {
    try {
      const reply = await tauriCommands.readWidgetPref({ cacheKey, kind: "agent_reply_read_state" });
      if (reply && typeof reply.valueJson === "string") return checkAgentReplyReadState(JSON.parse(reply.valueJson));
    } catch {
      // falls back to the page's memory
    }
  }
  return agentReadMemory.get(cacheKey) ?? {};
}

export async function readWidgetAgentReplyReadMarker(chatRoomId: string, roomId?: string | null): Promise<number | null> {
  const state = await readAgentReplyReadState(roomId);
  return state[chatRoomId] ?? null;
}

export async function writeWidgetAgentReplyLastReadSequence(chatRoomId: string, sequence: number, roomId?: string | null): Promise<void> {
  if (!chatRoomId.trim() || !Number.isFinite(sequence)) return;
  try {
    const cacheKey = widgetPrefCacheKey(roomId);
    const state = { ...(await readAgentReplyReadState(roomId)) };
    state[chatRoomId] = Math.max(state[chatRoomId] ?? -Infinity, sequence);
    agentReadMemory.set(cacheKey, state);
    if (isTauriRuntime())
      await tauriCommands.storeWidgetPref({
        cacheKey,
        kind: "agent_reply_read_state",
        valueJson: JSON.stringify({ lastReadSequenceByChatRoomId: state }),
      });
  } catch {
    // writes end silently
  }
}
