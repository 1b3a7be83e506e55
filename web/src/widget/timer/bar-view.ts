// What the bar shows of the timer: the live label of its timer chip and the preview's three
// lines, by the timer mode; and the bar's pomodoro step, which plays the ending cue and moves a
// phase that has run out on.
import type { PersonalTimerState, PomodoroState, TimerKind, TimerMode } from "../preferences";
import type { CuePlayer } from "./ending-cue";
import { formatClock, formatClockDate, formatDuration } from "./format";
import { advancePomodoro, dueCueKey, remainingSecondsOf } from "./pomodoro";
import { elapsedTextOf, type TimerRow } from "./record";
import { stopwatchSeconds } from "./stopwatch";

export interface BarTimerSources {
  mode: TimerMode | null;
  kind: TimerKind | null;
  personal: PersonalTimerState | null;
  pomodoro: PomodoroState | null;
  row: TimerRow | null;
}

export interface BarTimerPreview {
  label: string;
  headline: string;
  // Catalogue keys with their values, or plain text, joined by " · " when shown.
  subline: { key?: string; text?: string; values?: Record<string, string | number> }[];
}

const POMODORO_IDLE_SECONDS = 1500;

export function barLiveLabel(sources: BarTimerSources, now: number): string {
  const mode = sources.mode ?? "work";
  if (mode === "clock") return formatClock(new Date(now));
  if (mode === "pomodoro") return formatDuration(sources.pomodoro ? remainingSecondsOf(sources.pomodoro, now) : POMODORO_IDLE_SECONDS);
  if (sources.kind === "personal") return formatDuration(sources.personal ? stopwatchSeconds(sources.personal, now) : 0);
  const row = sources.row;
  if (row?.status === "RUNNING") return elapsedTextOf(row, now);
  if (row?.status === "PAUSED") return formatDuration(row.timerDurationSeconds ?? 0);
  return "00:00";
}

export function barPreview(sources: BarTimerSources, now: number): BarTimerPreview {
  const mode = sources.mode ?? "work";
  if (mode === "clock") {
    const date = new Date(now);
    return { label: "widget.timer.tabClock", headline: formatClock(date), subline: [{ text: formatClockDate(date) }] };
  }
  const headline = barLiveLabel(sources, now) || "00:00";
  if (mode === "pomodoro") {
    const state = sources.pomodoro;
    const subline: BarTimerPreview["subline"] = [
      { key: state?.phase === "break" ? "widget.timer.pomodoroBreak" : "widget.timer.pomodoroFocus" },
      { key: "widget.timer.pomodoroCycles", values: { value: state?.cyclesCompleted ?? 0 } },
    ];
    if (!state?.running) subline.push({ key: "widget.timer.pause" });
    return { label: "widget.timer.tabPomodoro", headline, subline };
  }
  if (sources.kind === "personal")
    return { label: "widget.timer.tabTimer", headline, subline: [{ key: sources.personal?.running ? "widget.timer.recording" : "widget.timer.kindPersonal" }] };
  const row = sources.row;
  const subline: BarTimerPreview["subline"] = row
    ? [{ key: row.label }, ...(row.roomName ? [{ text: row.roomName }] : [])]
    : [{ key: "widget.timer.noneRunning" }];
  return { label: "widget.timer.tabTimer", headline, subline };
}

// One pomodoro step of the bar: the state to write, or null when nothing changed.
export async function barPomodoroStep(state: PomodoroState, now: number, cue: CuePlayer): Promise<PomodoroState | null> {
  if (!state.running) return null;
  if (remainingSecondsOf(state, now) <= 0) {
    cue.stop();
    return advancePomodoro(state, now);
  }
  if (state.phase !== "focus") {
    cue.stop();
    return null;
  }
  const key = dueCueKey(state, now);
  if (key === null) return null;
  return (await cue.play(key)) ? { ...state, endingSoundCueKey: key } : null;
}
