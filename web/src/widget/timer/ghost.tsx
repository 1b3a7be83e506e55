// The timer bubble's ghost form: only the essentials of the current mode, in large type.
import { useI18n } from "@/i18n/i18n-provider";
import type { TimerMode } from "../preferences";
import { formatClock, formatClockDate, formatDuration } from "./format";
import { remainingSecondsOf } from "./pomodoro";
import { phaseTextOf, usePomodoroAdvance, useStoredPomodoro } from "./pomodoro-view";
import { elapsedTextOf, type TimerBubbleData } from "./record";
import { useTicker } from "./use-ticker";

export function TimerGhost(props: { record: TimerBubbleData; mode: TimerMode; hasRoom: boolean }) {
  const { t } = useI18n();
  const { state: pomodoro, update } = useStoredPomodoro({ rereadOnFocus: true });
  usePomodoroAdvance(pomodoro, update);
  const row = props.record.rows[0];
  const showsPomodoro = props.mode === "pomodoro" || !!pomodoro?.running;
  const ticking = (showsPomodoro && !!pomodoro?.running) || props.mode === "clock" || row?.status === "RUNNING";
  const now = useTicker(1000, ticking);

  let value: string;
  let caption: string;
  if (showsPomodoro) {
    value = pomodoro ? formatDuration(remainingSecondsOf(pomodoro, now)) : "--:--";
    caption = pomodoro ? t(phaseTextOf(pomodoro)) : "";
  } else if (props.mode === "clock") {
    value = formatClock(new Date(now));
    caption = formatClockDate(new Date(now), "short");
  } else {
    value = row ? elapsedTextOf(row, now) : props.record.metric;
    caption = t(row ? (props.hasRoom ? "widget.timer.workTimer" : "widget.timer.generalTimer") : "widget.timer.waiting");
  }
  return (
    <div class="teroa-timer-ghost" data-mode={showsPomodoro ? "pomodoro" : props.mode}>
      <strong class="teroa-timer-value" data-testid="ghost-value">
        {value}
      </strong>
      <span class="teroa-timer-caption">{caption}</span>
    </div>
  );
}
