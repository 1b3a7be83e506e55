// The bar window: the bubble bar with its menu, and the message toasts.
import { PRODUCT_NAME } from "@/product";
import type { WidgetBubbleMap, WidgetNotificationSignal } from "../data/load";
import { DesktopWidgetBubbleBar } from "../bar/BubbleBar";
import type { BarHost } from "../bar/host";
import { defaultBarShell, type BarShell } from "../bar/shell";
import { BarToasts } from "../bar/Toasts";
import { useBarWindow } from "../bar/use-bar-window";
import type { WidgetBubbleData } from "../data/types";
import type { TimerRow } from "../timer/record";
import { useBarTimerView } from "../timer/use-bar-timer-view";

export type { BarHost };

// The timer bubble record's running or paused timer, when the bar's data holds one.
function timerRowOfRecord(record: WidgetBubbleData | undefined): TimerRow | null {
  return (record?.rows.find((row) => row.kind === "time") as TimerRow | undefined) ?? null;
}

export function WidgetBarFrame(props: { bubbles: WidgetBubbleMap; signal: WidgetNotificationSignal; host: BarHost; shell?: BarShell }) {
  const bar = useBarWindow(props.host, props.signal);
  const timer = useBarTimerView({
    request: props.host.request,
    recordRow: timerRowOfRecord(props.bubbles.timer),
    barItemsEvents: bar.barItemsEvents,
  });
  return (
    <>
      <h1 class="teroa-visually-hidden">{PRODUCT_NAME}</h1>
      <DesktopWidgetBubbleBar
        bubbles={props.bubbles}
        hasRoomContext={props.host.roomId !== null}
        barItems={bar.barItems}
        monitors={bar.monitors}
        signal={props.signal}
        usageSummary={bar.usageSummary}
        todoTab={bar.todoTab}
        timerLabel={timer.liveLabel}
        timerPreview={timer.preview}
        shell={props.shell ?? defaultBarShell}
        {...bar.actions}
      />
      <BarToasts toasts={bar.toasts} onOpen={bar.openToast} onDismiss={bar.dismissToast} />
    </>
  );
}
