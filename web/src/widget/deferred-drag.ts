// The menu orb is both a button and a handle: a press becomes a window drag only once the mouse
// has moved 4 pixels with the button down, and the click that ends such a drag is not a press.
import { isWidgetWindowDragLocked, startWidgetWindowDragging } from "@/shell/bridge";

export const DRAG_START_DISTANCE_PX = 4;
export const CLICK_SUPPRESSION_MS = 700;

let clicksIgnoredUntil = 0;

export function handleWidgetDragMouseDownDeferred(event: MouseEvent, options: { onDragStart?: () => void } = {}): void {
  if (event.button !== 0 || isWidgetWindowDragLocked()) return;
  const startX = event.screenX;
  const startY = event.screenY;
  const end = () => {
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", end);
  };
  const onMove = (move: MouseEvent) => {
    if ((move.buttons & 1) === 0) return end();
    if (Math.abs(move.screenX - startX) + Math.abs(move.screenY - startY) < DRAG_START_DISTANCE_PX) return;
    end();
    clicksIgnoredUntil = Date.now() + CLICK_SUPPRESSION_MS;
    options.onDragStart?.();
    startWidgetWindowDragging().catch(() => {});
  };
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", end);
}

// Asked by the orb's click handler: true when the click is the end of a drag. A click in that
// time only ends the suppression.
export function isWidgetClickSuppressed(): boolean {
  if (Date.now() >= clicksIgnoredUntil) return false;
  clicksIgnoredUntil = 0;
  return true;
}
