// The widget bar: the brand, the bell and one chip per bubble.
import { PRODUCT_NAME } from "@/product";
import type { WidgetBubbleMap, WidgetNotificationSignal } from "../data/load";
import { desktopWidgetBubbleTypes } from "../query";
import { surfaceBoxStyle, text } from "./common";

export function WidgetBarFrame(props: { bubbles: WidgetBubbleMap; signal: WidgetNotificationSignal }) {
  return (
    <nav class="teroa-widget-bar" style={surfaceBoxStyle} data-teroa-interactive="true" aria-label={PRODUCT_NAME}>
      <h1 class="teroa-widget-brand">{PRODUCT_NAME}</h1>
      <span class="teroa-widget-bell" data-bubble="alert">
        {text(props.signal.compactLabel, props.signal.compactValues)}
      </span>
      {desktopWidgetBubbleTypes.map((type) => (
        <span class="teroa-widget-chip" data-bubble={type} key={type}>
          {text(props.bubbles[type].compactLabel, props.bubbles[type].compactValues)}
        </span>
      ))}
    </nav>
  );
}
