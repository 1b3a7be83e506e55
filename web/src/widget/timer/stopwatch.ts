// The personal stopwatch's shown seconds: what was kept plus the running stretch.
import type { PersonalTimerState } from "../preferences";

export function stopwatchSeconds(state: PersonalTimerState, now: number): number {
  if (!state.running || state.startedAt === null) return state.elapsedSeconds;
  return state.elapsedSeconds + Math.max(0, Math.floor((now - state.startedAt) / 1000));
}
