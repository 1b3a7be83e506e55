// The bar window: the bubble bar with its menu, and the message toasts.
import { PRODUCT_NAME } from "@/product";
import type { WidgetBubbleMap, WidgetNotificationSignal } from "../data/load";
import { DesktopWidgetBubbleBar } from "../bar/BubbleBar";
import type { BarHost } from "../bar/host";
import { defaultBarShell, type BarShell } from "../bar/shell";
import { BarToasts } from "../bar/Toasts";
import { useBarWindow } from "../bar/use-bar-window";
import { useFollowedLocale } from "../bar/use-locale";

export type { BarHost };

export function WidgetBarFrame(props: { bubbles: WidgetBubbleMap; signal: WidgetNotificationSignal; host: BarHost; shell?: BarShell }) {
  useFollowedLocale();
  const bar = useBarWindow(props.host, props.signal);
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
        shell={props.shell ?? defaultBarShell}
        {...bar.actions}
      />
      <BarToasts toasts={bar.toasts} onOpen={bar.openToast} onDismiss={bar.dismissToast} />
    </>
  );
}
