// The timer bubble's surface: the bubble window's frame (header with its controls, the parked and
// hidden cards, the resize handle) around either the panel or, in the ghost mode, the ghost form;
// the work timer's page state lives here for as long as the window shows the bubble.
import { useEffect, useState } from "preact/hooks";
import { I18nProvider } from "@/i18n/i18n-provider";
import { readWidgetTimerMode, writeWidgetTimerMode, type TimerMode } from "../preferences";
import type { WidgetServiceRequest } from "../service";
import { TimerGhost } from "../timer/ghost";
import { TimerPanel } from "../timer/panel";
import { useWorkTimerPage } from "../timer/use-work-timer";
import "../timer/timer.css";
import { WidgetBubbleFrame, type BubbleFrameHost } from "./bubble-frame";
import type { RowActions } from "./common";

// The mode this page's bubble last showed, kept for a remount.
let lastModeInPage: TimerMode | null = null;

export interface WidgetTimerFrameProps {
  request: WidgetServiceRequest;
  roomId: string | null;
  // The window-side state and effects the page frame lends every bubble.
  host: BubbleFrameHost;
  actions: RowActions;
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
  const hasRoom = props.roomId !== null;
  const body = (
    <div class="teroa-timer-body">
      {props.host.mode === "GHOST" ? (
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
    </div>
  );
  return <WidgetBubbleFrame bubble={timer.record} type="timer" actions={props.actions} host={props.host} body={body} />;
}
