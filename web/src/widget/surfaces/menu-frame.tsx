// The menu orb: the widget's dock when the bar is folded away.
import { PRODUCT_NAME } from "@/product";
import { handleWidgetDragMouseDownDeferred } from "../deferred-drag";

export function WidgetMenuFrame() {
  return (
    <button
      type="button"
      class="teroa-widget-orb"
      data-teroa-interactive="true"
      aria-label={PRODUCT_NAME}
      onMouseDown={(event) => handleWidgetDragMouseDownDeferred(event)}
    >
      <h1 class="teroa-widget-brand">{PRODUCT_NAME}</h1>
    </button>
  );
}
