// The timer bubble's panel: the clock, the timer (the work timer kept by the service, or the
// personal stopwatch kept on the device) and the pomodoro. The three views stay mounted while
// hidden, so a running stopwatch or pomodoro keeps going when another view is shown.
import { useEffect, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import {
  readPersonalTimerState,
  readWidgetTimerKind,
  subscribePersonalTimerStateChange,
  writePersonalTimerState,
  writeWidgetTimerKind,
  type PersonalTimerState,
  type TimerKind,
  type TimerMode,
} from "../preferences";
import { formatClock, formatClockDate, formatDuration } from "./format";
import { PomodoroView } from "./pomodoro-view";
import { elapsedTextOf, type TimerBubbleData } from "./record";
import { stopwatchSeconds } from "./stopwatch";
import { PauseIcon, PlayIcon, TimerTabs } from "./tabs";
import { useTicker } from "./use-ticker";

export interface TimerPanelProps {
  record: TimerBubbleData;
  hasRoom: boolean;
  notice: string | null;
  mode: TimerMode;
  onModeChange: (mode: TimerMode) => void;
  onPrimaryTimerAction: (record: TimerBubbleData) => void;
  onPauseTimer: (record: TimerBubbleData) => void;
}

export const isPartialIssue = (record: Pick<TimerBubbleData, "notificationLabel">) => record.notificationLabel === "widget.data.partialIssue";

export function ClockView(props: { active: boolean }) {
  const now = new Date(useTicker(1000, props.active));
  return (
    <div class="teroa-timer-clock">
      <strong class="teroa-timer-value">{formatClock(now)}</strong>
      <span class="teroa-timer-date">{formatClockDate(now)}</span>
    </div>
  );
}

export function scopeLineOf(record: TimerBubbleData, hasRoom: boolean, t: (key: string) => string): string {
  const row = record.rows[0];
  if (!row) return t(hasRoom ? "widget.timer.workTimer" : "widget.timer.generalTimer");
  return [row.label ? t(row.label) : "", row.roomName ?? ""].filter(Boolean).join(" · ");
}

function WorkTimerView(props: Pick<TimerPanelProps, "record" | "hasRoom" | "onPrimaryTimerAction" | "onPauseTimer">) {
  const { t } = useI18n();
  const { record } = props;
  const row = record.rows[0];
  const running = row?.status === "RUNNING";
  const now = useTicker(1000, running);
  const value = row ? elapsedTextOf(row, now) : record.metric;
  return (
    <div class="teroa-timer-work" data-status={row?.status ?? "NONE"}>
      <strong class="teroa-timer-value" data-testid="work-timer-value">
        {value}
      </strong>
      <span class="teroa-timer-status">{t(record.metricLabel)}</span>
      <span class="teroa-timer-scope">{scopeLineOf(record, props.hasRoom, t)}</span>
      <div class="teroa-timer-actions">
        <button
          type="button"
          class="teroa-timer-primary"
          data-testid="work-timer-button"
          title={running ? t("widget.timer.pauseHint") : undefined}
          onClick={() => (running ? props.onPauseTimer(record) : props.onPrimaryTimerAction(record))}
        >
          {running ? <PauseIcon /> : <PlayIcon />}
          <span>{t(running ? "widget.timer.pause" : row?.status === "PAUSED" ? "widget.timerAction.resume" : "widget.timerAction.start")}</span>
        </button>
      </div>
    </div>
  );
}

const stoppedStopwatch: PersonalTimerState = { elapsedSeconds: 0, running: false, startedAt: null };

function StopwatchView() {
  const { t } = useI18n();
  const [state, setState] = useState<PersonalTimerState>(stoppedStopwatch);
  useEffect(() => {
    let live = true;
    readPersonalTimerState().then((stored) => live && stored && setState(stored));
    const stop = subscribePersonalTimerStateChange((next) => live && setState(next));
    return () => {
      live = false;
      stop();
    };
  }, []);
  const now = useTicker(250, state.running);
  const shown = stopwatchSeconds(state, now);
  const change = (next: PersonalTimerState) => {
    setState(next);
    writePersonalTimerState(next);
  };
  const toggle = () => {
    const at = Date.now();
    const elapsedSeconds = stopwatchSeconds(state, at);
    change(state.running ? { elapsedSeconds, running: false, startedAt: null } : { elapsedSeconds, running: true, startedAt: at });
  };
  return (
    <div class="teroa-timer-stopwatch">
      <strong class="teroa-timer-value" data-testid="stopwatch-value">
        {formatDuration(shown)}
      </strong>
      <span class="teroa-timer-status">{t(state.running ? "widget.timer.recording" : "widget.timer.waiting")}</span>
      <div class="teroa-timer-actions">
        <button type="button" class="teroa-timer-primary" data-testid="stopwatch-button" onClick={toggle}>
          {state.running ? <PauseIcon /> : <PlayIcon />}
          <span>{t(state.running ? "widget.timer.pause" : "widget.timerAction.start")}</span>
        </button>
        {shown > 0 || state.running ? (
          <button type="button" class="teroa-timer-secondary" onClick={() => change(stoppedStopwatch)}>
            {t("widget.timer.pomodoroReset")}
          </button>
        ) : null}
      </div>
    </div>
  );
}

function TimerView(props: Omit<TimerPanelProps, "notice" | "mode" | "onModeChange">) {
  const { t } = useI18n();
  const [kind, setKind] = useState<TimerKind>(props.hasRoom ? "work" : "personal");
  useEffect(() => {
    let live = true;
    readWidgetTimerKind().then((stored) => live && stored && setKind(stored));
    return () => void (live = false);
  }, []);
  const choose = (next: TimerKind) => {
    setKind(next);
    writeWidgetTimerKind(next);
  };
  return (
    <div class="teroa-timer-timer">
      <TimerTabs
        aria={t("widget.timer.kindAria")}
        class="teroa-timer-kinds"
        value={kind}
        onChange={choose}
        options={[
          { value: "work", label: t("widget.timer.kindWork") },
          { value: "personal", label: t("widget.timer.kindPersonal") },
        ]}
      />
      <div hidden={kind !== "work"}>
        {isPartialIssue(props.record) ? <p class="teroa-timer-sync">{t("widget.data.syncPending")}</p> : null}
        <WorkTimerView {...props} />
      </div>
      <div hidden={kind !== "personal"}>
        <StopwatchView />
      </div>
    </div>
  );
}

export function TimerPanel(props: TimerPanelProps) {
  const { t } = useI18n();
  const { mode } = props;
  return (
    <div class="teroa-timer-panel" data-mode={mode}>
      {props.notice ? (
        <p role="status" class="teroa-timer-notice">
          {t(props.notice)}
        </p>
      ) : null}
      <TimerTabs
        aria={t("widget.timer.modeAria")}
        class="teroa-timer-modes"
        value={mode}
        onChange={props.onModeChange}
        options={[
          { value: "clock", label: t("widget.timer.tabClock") },
          { value: "work", label: t("widget.timer.tabTimer") },
          { value: "pomodoro", label: t("widget.timer.tabPomodoro") },
        ]}
      />
      <div hidden={mode !== "clock"}>
        <ClockView active={mode === "clock"} />
      </div>
      <div hidden={mode !== "work"}>
        <TimerView
          record={props.record}
          hasRoom={props.hasRoom}
          onPrimaryTimerAction={props.onPrimaryTimerAction}
          onPauseTimer={props.onPauseTimer}
        />
      </div>
      <div hidden={mode !== "pomodoro"}>
        <PomodoroView />
      </div>
    </div>
  );
}
