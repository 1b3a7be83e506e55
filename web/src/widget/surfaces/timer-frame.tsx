// The timer bubble's surface: its header and either the panel or, in the ghost mode, the ghost
// form; the work timer's page state lives here for as long as the window shows the bubble.
import { useEffect, useState } from "preact/hooks";
import { I18nProvider, useI18n } from "@/i18n/i18n-provider";
import { PRODUCT_NAME } from "@/product";
import { readWidgetTimerMode, writeWidgetTimerMode, type TimerMode } from "../preferences";
import type { WidgetServiceRequest } from "../service";
import { TimerGhost } from "../timer/ghost";
import { TimerPanel } from "../timer/panel";
import { useWorkTimerPage } from "../timer/use-work-timer";
import "../timer/timer.css";
import { surfaceBoxStyle } from "./common";

// The mode this page's bubble last showed, kept for a remount.
let lastModeInPage: TimerMode | null = null;

export interface WidgetTimerFrameProps {
  request: WidgetServiceRequest;
  roomId: string | null;
  ghost: boolean;
  // Outside the shell the page is a preview: nothing is read by itself.
  live?: boolean;
}

export function WidgetTimerFrame(props: WidgetTimerFrameProps) {
  return (
    <I18nProvider>
      <TimerBubble {...props} />
    </I18nProvider>
  );
}

function TimerBubble(props: WidgetTimerFrameProps) {
  const { t } = useI18n();
  const timer = useWorkTimerPage({ request: props.request, roomId: props.roomId, takeUpAtStart: true, live: props.live ?? true });
  const [mode, setMode] = useState<TimerMode>(lastModeInPage ?? "work");
  useEffect(() => {
    let live = true;
    readWidgetTimerMode().then((stored) => {
      if (live && stored) setMode((lastModeInPage = stored));
    });
    return () => void (live = false);
  }, []);
  const chooseMode = (next: TimerMode) => {
    setMode((lastModeInPage = next));
    writeWidgetTimerMode(next);
  };
  const interactive = (whole: boolean) => (whole ? { "data-teroa-interactive": "true" } : {});
  const hasRoom = props.roomId !== null;
  return (
    <section class="teroa-widget-bubble teroa-timer-bubble" style={surfaceBoxStyle} data-bubble="timer" {...interactive(!props.ghost)}>
      <header class="teroa-widget-bubble-header teroa-timer-header" {...interactive(props.ghost)}>
        <h1 class="teroa-widget-brand">{PRODUCT_NAME}</h1>
        <h2>{t(timer.record.label)}</h2>
        <span class="teroa-timer-room">{t(timer.record.roomLabel)}</span>
      </header>
      {props.ghost ? (
        <TimerGhost record={timer.record} mode={mode} hasRoom={hasRoom} />
      ) : (
        <TimerPanel
          record={timer.record}
          hasRoom={hasRoom}
          notice={timer.notice}
          mode={mode}
          onModeChange={chooseMode}
          onPrimaryTimerAction={timer.onPrimaryTimerAction}
          onPauseTimer={timer.onPauseTimer}
        />
      )}
    </section>
  );
}
