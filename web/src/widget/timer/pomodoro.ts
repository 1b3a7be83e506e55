// The pomodoro's rules: focus and break phases that follow each other by themselves, the
// remaining time of a running or paused phase, the minute settings, and the cue before a focus
// phase ends. States are plain records written to the shared preference by the caller.
import {
  POMODORO_BREAK_MAX,
  POMODORO_BREAK_MIN,
  POMODORO_FOCUS_MAX,
  POMODORO_FOCUS_MIN,
  createIdlePomodoroState,
  phaseDurationSeconds,
  type PomodoroState,
} from "../preferences";

export { createIdlePomodoroState, phaseDurationSeconds };
export type { PomodoroState };

export const POMODORO_CUE_LEAD_SECONDS = 60;

export const durationOf = (state: PomodoroState) => phaseDurationSeconds(state.phase, state.focusMinutes, state.breakMinutes);

export function remainingSecondsOf(state: PomodoroState, now: number): number {
  if (state.running && state.phaseEndsAt !== null) return Math.max(0, Math.round((state.phaseEndsAt - now) / 1000));
  return state.remainingSeconds ?? durationOf(state);
}

// A running phase that has run out gives way to the next one, which starts at once; null while
// there is time left (or nothing runs).
export function advancePomodoro(state: PomodoroState, now: number): PomodoroState | null {
  if (!state.running || remainingSecondsOf(state, now) > 0) return null;
  const phase = state.phase === "focus" ? "break" : "focus";
  return {
    ...state,
    phase,
    cyclesCompleted: state.cyclesCompleted + (state.phase === "focus" ? 1 : 0),
    phaseEndsAt: now + phaseDurationSeconds(phase, state.focusMinutes, state.breakMinutes) * 1000,
    remainingSeconds: null,
    running: true,
    endingSoundCueKey: null,
  };
}

export function startPomodoro(state: PomodoroState, now: number): PomodoroState {
  const whole = durationOf(state);
  const left = remainingSecondsOf(state, now);
  const run = left > 0 && left < whole ? left : whole;
  return { ...state, endingSoundCueKey: null, phaseEndsAt: now + run * 1000, remainingSeconds: null, running: true };
}

export function pausePomodoro(state: PomodoroState, now: number): PomodoroState {
  return { ...state, phaseEndsAt: null, remainingSeconds: remainingSecondsOf(state, now), running: false };
}

export const resetPomodoro = (state: PomodoroState): PomodoroState => createIdlePomodoroState(state.focusMinutes, state.breakMinutes);

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(Math.round(value), low), high);

export const FOCUS_RANGE = { min: POMODORO_FOCUS_MIN, max: POMODORO_FOCUS_MAX, step: 5 } as const;
export const BREAK_RANGE = { min: POMODORO_BREAK_MIN, max: POMODORO_BREAK_MAX, step: 1 } as const;

// New minutes, only while nothing runs; the current phase then shows its new whole duration.
export function setPomodoroMinutes(state: PomodoroState, focusMinutes: number, breakMinutes: number): PomodoroState | null {
  if (state.running) return null;
  const focus = clamp(focusMinutes, FOCUS_RANGE.min, FOCUS_RANGE.max);
  const rest = clamp(breakMinutes, BREAK_RANGE.min, BREAK_RANGE.max);
  return { ...state, focusMinutes: focus, breakMinutes: rest, endingSoundCueKey: null, phaseEndsAt: null, remainingSeconds: null };
}

// A minutes field keeps at most two digits.
export const minutesFieldText = (typed: string) => typed.replace(/\D/g, "").slice(0, 2);

// The field's value when it is left: clamped to the range; an unreadable value keeps the old one.
export function readMinutesField(typed: string, old: number, range: { min: number; max: number }): number {
  const digits = minutesFieldText(typed);
  if (digits === "") return old;
  return clamp(Number(digits), range.min, range.max);
}

// The key of the cue due now: a running focus phase within its last minute whose cue has not
// been marked as played in the shared state.
export function dueCueKey(state: PomodoroState, now: number): number | null {
  if (!state.running || state.phase !== "focus" || state.phaseEndsAt === null) return null;
  const left = remainingSecondsOf(state, now);
  if (left <= 0 || left > POMODORO_CUE_LEAD_SECONDS) return null;
  return state.endingSoundCueKey === state.phaseEndsAt ? null : state.phaseEndsAt;
}
