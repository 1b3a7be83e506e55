// The pomodoro view: a ring of the phase's progress, its remaining time, the start, pause and
// reset buttons and, while nothing runs, the focus and break minutes.
import { useEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { readPomodoroState, writePomodoroState } from "../preferences";
import { formatDuration } from "./format";
import {
  BREAK_RANGE,
  FOCUS_RANGE,
  advancePomodoro,
  createIdlePomodoroState,
  durationOf,
  minutesFieldText,
  pausePomodoro,
  readMinutesField,
  remainingSecondsOf,
  resetPomodoro,
  setPomodoroMinutes,
  startPomodoro,
  type PomodoroState,
} from "./pomodoro";
import { PauseIcon, PlayIcon } from "./tabs";
import { useRepeatedStep, useTicker } from "./use-ticker";

const POP_MS = 700;

// The stored state, read once; null until it is known. `update` shows and writes a new state.
export function useStoredPomodoro(options: { rereadOnFocus: boolean }) {
  const [state, setState] = useState<PomodoroState | null>(null);
  useEffect(() => {
    let live = true;
    const read = () =>
      readPomodoroState().then((stored) => {
        if (live) setState((old) => stored ?? old ?? createIdlePomodoroState());
      });
    read();
    if (!options.rereadOnFocus) return () => void (live = false);
    const onVisible = () => document.visibilityState !== "hidden" && read();
    window.addEventListener("focus", onVisible);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      live = false;
      window.removeEventListener("focus", onVisible);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, []);
  const update = (next: PomodoroState) => {
    setState(next);
    writePomodoroState(next);
  };
  return { state, update };
}

// Moves a phase that has run out on, every second while running; true just after a move.
export function usePomodoroAdvance(state: PomodoroState | null, update: (next: PomodoroState) => void): boolean {
  const [popped, setPopped] = useState(false);
  const latest = useRef(state);
  latest.current = state;
  useRepeatedStep(
    () => {
      const current = latest.current;
      const next = current ? advancePomodoro(current, Date.now()) : null;
      if (!next) return;
      // Taken at once: the next step may come before the next render.
      latest.current = next;
      update(next);
      setPopped(true);
    },
    1000,
    !!state?.running,
  );
  useEffect(() => {
    if (!popped) return;
    const timer = setTimeout(() => setPopped(false), POP_MS);
    return () => clearTimeout(timer);
  }, [popped]);
  return popped;
}

function MinutesControl(props: {
  label: string;
  value: number;
  range: { min: number; max: number; step: number };
  downAria: string;
  upAria: string;
  disabled: boolean;
  onChange: (minutes: number) => void;
}) {
  const { t } = useI18n();
  const [draft, setDraft] = useState(String(props.value));
  useEffect(() => setDraft(String(props.value)), [props.value]);
  const commit = () => {
    const next = readMinutesField(draft, props.value, props.range);
    setDraft(String(next));
    if (next !== props.value) props.onChange(next);
  };
  const step = (direction: 1 | -1) => {
    const next = props.value + direction * props.range.step;
    if (next < props.range.min || next > props.range.max) return;
    props.onChange(next);
  };
  return (
    <div class="teroa-timer-minutes">
      <span class="teroa-timer-minutes-label">{props.label}</span>
      <button type="button" aria-label={props.downAria} disabled={props.disabled || props.value <= props.range.min} onClick={() => step(-1)}>
        −
      </button>
      <input
        type="text"
        inputMode="numeric"
        maxLength={2}
        aria-label={props.label}
        value={draft}
        disabled={props.disabled}
        onInput={(event) => setDraft(minutesFieldText((event.currentTarget as HTMLInputElement).value))}
        onBlur={commit}
        onKeyDown={(event) => event.key === "Enter" && commit()}
      />
      <span class="teroa-timer-unit">{t("widget.timer.minuteUnit")}</span>
      <button type="button" aria-label={props.upAria} disabled={props.disabled || props.value >= props.range.max} onClick={() => step(1)}>
        +
      </button>
    </div>
  );
}

export function phaseTextOf(state: Pick<PomodoroState, "phase">): string {
  return state.phase === "focus" ? "widget.timer.pomodoroFocus" : "widget.timer.pomodoroBreak";
}

export function PomodoroView() {
  const { t } = useI18n();
  const { state: stored, update } = useStoredPomodoro({ rereadOnFocus: false });
  const state = stored ?? createIdlePomodoroState();
  const now = useTicker(1000, state.running);
  const popped = usePomodoroAdvance(stored, update);
  const remaining = remainingSecondsOf(state, now);
  const whole = durationOf(state);
  const filled = whole > 0 ? Math.min(1, Math.max(0, 1 - remaining / whole)) : 0;
  const circumference = 2 * Math.PI * 44;
  const changeMinutes = (focus: number, rest: number) => {
    const next = setPomodoroMinutes(state, focus, rest);
    if (next) update(next);
  };
  return (
    <div class={`teroa-timer-pomodoro${popped ? " is-popped" : ""}`} data-phase={state.phase}>
      <div class="teroa-timer-ring">
        <svg viewBox="0 0 100 100" aria-hidden="true">
          <circle cx="50" cy="50" r="44" class="teroa-timer-ring-track" />
          <circle
            cx="50"
            cy="50"
            r="44"
            class="teroa-timer-ring-fill"
            stroke-dasharray={`${circumference * filled} ${circumference}`}
            transform="rotate(-90 50 50)"
          />
        </svg>
        <div class="teroa-timer-ring-text">
          <strong class="teroa-timer-value" data-testid="pomodoro-remaining">
            {formatDuration(remaining)}
          </strong>
          <span>{t(phaseTextOf(state))}</span>
        </div>
      </div>
      <p class="teroa-timer-cycles">{t("widget.timer.pomodoroCycles", { value: state.cyclesCompleted })}</p>
      <div class="teroa-timer-actions">
        <button
          type="button"
          class="teroa-timer-primary"
          onClick={() => update(state.running ? pausePomodoro(state, Date.now()) : startPomodoro(state, Date.now()))}
        >
          {state.running ? <PauseIcon /> : <PlayIcon />}
          <span>{t(state.running ? "widget.timer.pause" : "widget.timerAction.start")}</span>
        </button>
        <button type="button" class="teroa-timer-secondary" onClick={() => update(resetPomodoro(state))}>
          {t("widget.timer.pomodoroReset")}
        </button>
      </div>
      <MinutesControl
        label={t("widget.timer.pomodoroFocus")}
        value={state.focusMinutes}
        range={FOCUS_RANGE}
        downAria={t("widget.timer.pomodoroFocusDown")}
        upAria={t("widget.timer.pomodoroFocusUp")}
        disabled={state.running}
        onChange={(minutes) => changeMinutes(minutes, state.breakMinutes)}
      />
      <MinutesControl
        label={t("widget.timer.pomodoroBreak")}
        value={state.breakMinutes}
        range={BREAK_RANGE}
        downAria={t("widget.timer.pomodoroBreakDown")}
        upAria={t("widget.timer.pomodoroBreakUp")}
        disabled={state.running}
        onChange={(minutes) => changeMinutes(state.focusMinutes, minutes)}
      />
    </div>
  );
}
