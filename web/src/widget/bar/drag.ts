// Moving the bar window by its nav: the page follows the pointer and asks the shell to move the
// window, at most once per animation frame, so that a fast pointer never queues up moves.
import type { BarPlacement } from "./placement";

export const BAR_DRAG_START_PX = 4;
const IGNORED_TARGETS = "button, input, a, textarea, select, [contenteditable='true']";

export interface BarDragStep {
  cursorX: number;
  cursorY: number;
  grabX: number;
  grabY: number;
  navHeight: number;
  navWidth: number;
  rootHeight: number;
  rootWidth: number;
}

export interface BarDragDeps {
  requestFrame: (callback: () => void) => unknown;
  notifyDragStarted: () => Promise<unknown>;
  dragStep: (step: BarDragStep) => Promise<unknown>;
  adoptPlacement: (placement: BarPlacement) => void;
  // After a drag: the preview placement check.
  onDragEnd: () => void;
}

interface Gesture {
  pointerId: number;
  startX: number;
  startY: number;
  grabX: number;
  grabY: number;
  navWidth: number;
  navHeight: number;
  rootWidth: number;
  rootHeight: number;
  dragging: boolean;
  cursor: { x: number; y: number };
  capture: Element;
}

type PointerLike = Pick<PointerEvent, "button" | "pointerId" | "clientX" | "clientY" | "screenX" | "screenY" | "target">;

export function createBarDrag(deps: BarDragDeps) {
  let gesture: Gesture | null = null;
  let framePending = false;
  let swallowNextClick = false;

  const end = () => {
    const ended = gesture;
    gesture = null;
    if (!ended) return;
    try {
      ended.capture.releasePointerCapture?.(ended.pointerId);
    } catch {
      // the capture went with the pointer
    }
    if (ended.dragging) {
      swallowNextClick = true;
      deps.onDragEnd();
    }
  };

  const frame = () => {
    framePending = false;
    const current = gesture;
    if (!current || !current.dragging) return;
    deps.notifyDragStarted().catch(() => {});
    deps
      .dragStep({
        cursorX: current.cursor.x,
        cursorY: current.cursor.y,
        grabX: current.grabX,
        grabY: current.grabY,
        navHeight: current.navHeight,
        navWidth: current.navWidth,
        rootHeight: current.rootHeight,
        rootWidth: current.rootWidth,
      })
      .then(
        (reply) => {
          const placement = (reply as { placement?: unknown } | null)?.placement;
          if (gesture === current && (placement === "above" || placement === "below")) deps.adoptPlacement(placement);
        },
        () => {
          if (gesture === current) end();
        },
      );
  };

  return {
    pointerDown(event: PointerLike, root: Element, nav: Element): void {
      if (event.button !== 0) return;
      const target = event.target as Element | null;
      if (target?.closest?.(IGNORED_TARGETS)) return;
      const navBox = nav.getBoundingClientRect();
      const rootBox = root.getBoundingClientRect();
      try {
        nav.setPointerCapture?.(event.pointerId);
      } catch {
        // a synthetic pointer cannot be captured
      }
      swallowNextClick = false;
      gesture = {
        pointerId: event.pointerId,
        startX: event.screenX,
        startY: event.screenY,
        grabX: event.clientX - navBox.left,
        grabY: event.clientY - navBox.top,
        navWidth: navBox.width,
        navHeight: navBox.height,
        rootWidth: rootBox.width,
        rootHeight: rootBox.height,
        dragging: false,
        cursor: { x: event.screenX, y: event.screenY },
        capture: nav,
      };
    },
    pointerMove(event: PointerLike): void {
      const current = gesture;
      if (!current || event.pointerId !== current.pointerId) return;
      current.cursor = { x: event.screenX, y: event.screenY };
      if (!current.dragging) {
        if (Math.abs(event.screenX - current.startX) + Math.abs(event.screenY - current.startY) < BAR_DRAG_START_PX) return;
        current.dragging = true;
        deps.notifyDragStarted().catch(() => {});
      }
      if (framePending) return;
      framePending = true;
      deps.requestFrame(frame);
    },
    pointerUp(event: Pick<PointerEvent, "pointerId">): void {
      if (gesture && event.pointerId === gesture.pointerId) end();
    },
    // True for the click that the release after a drag produces.
    swallowClick(): boolean {
      const swallow = swallowNextClick;
      swallowNextClick = false;
      return swallow;
    },
    isDragging: () => gesture?.dragging === true,
  };
}
