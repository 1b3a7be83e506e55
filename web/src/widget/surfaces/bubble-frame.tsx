// A bubble window's surface: its header and rows.
import { PRODUCT_NAME } from "@/product";
import type { WidgetBubbleData } from "../data/types";
import type { WidgetBubbleType } from "../query";
import { surfaceBoxStyle, text, type RowActions } from "./common";

export function WidgetBubbleFrame(props: { bubble: WidgetBubbleData; type: WidgetBubbleType; ghost: boolean; actions: RowActions }) {
  const { bubble, type, ghost, actions } = props;
  const interactive = (whole: boolean) => (whole ? { "data-teroa-interactive": "true" } : {});
  return (
    <section class="teroa-widget-bubble" style={surfaceBoxStyle} data-bubble={type} {...interactive(!ghost)}>
      <header class="teroa-widget-bubble-header" {...interactive(ghost)}>
        <h1 class="teroa-widget-brand">{PRODUCT_NAME}</h1>
        <h2>{text(bubble.label)}</h2>
        <p class="teroa-widget-notification">{text(bubble.notificationLabel, bubble.notificationValues)}</p>
      </header>
      <ul class="teroa-widget-rows">
        {bubble.rows.map((row) => (
          <li key={row.id} data-row-id={row.id}>
            <button type="button" class="teroa-widget-row-open" onClick={() => actions.open(type, row)}>
              <span class="teroa-widget-row-label">{text(row.label)}</span>
              {row.status ? <span class="teroa-widget-row-status">{text(row.status)}</span> : null}
            </button>
            {row.detail ? <p class="teroa-widget-row-detail">{row.detail}</p> : null}
          </li>
        ))}
      </ul>
      <p class="teroa-widget-panel-body">{text(bubble.panelBody)}</p>
    </section>
  );
}
