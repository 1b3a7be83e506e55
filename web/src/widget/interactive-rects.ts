// Click-through: the shell lets the pointer pass through a widget window except over the
// rectangles the page reports. Measurements are coalesced to one per animation frame and sent only
// when something moved by more than half a pixel.
export const widgetInteractiveRectSelector = "[data-teroa-interactive]";

export interface InteractiveRect {
  height: number;
  width: number;
  x: number;
  y: number;
}

export function measureInteractiveRects(root: ParentNode = document): InteractiveRect[] {
  const rects: InteractiveRect[] = [];
  for (const element of root.querySelectorAll(widgetInteractiveRectSelector)) {
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) continue;
    rects.push({ height: box.height, width: box.width, x: box.left, y: box.top });
  }
  return rects;
}

const TOLERANCE_PX = 0.5;

export function interactiveRectsChanged(previous: InteractiveRect[] | null, next: InteractiveRect[]): boolean {
  if (!previous || previous.length !== next.length) return true;
  return next.some((rect, index) => {
    const old = previous[index];
    return (
      Math.abs(rect.x - old.x) > TOLERANCE_PX ||
      Math.abs(rect.y - old.y) > TOLERANCE_PX ||
      Math.abs(rect.width - old.width) > TOLERANCE_PX ||
      Math.abs(rect.height - old.height) > TOLERANCE_PX
    );
  });
}

export interface RectReporterOptions {
  send: (rects: InteractiveRect[]) => Promise<unknown>;
  notifyPointerSeen: () => Promise<unknown>;
  measure?: () => InteractiveRect[];
  intervalMs?: number;
}

export const POINTER_SEEN_INTERVAL_MS = 250;

// Starts reporting; the returned function stops every observer, listener and timer.
export function startInteractiveRectReporting(options: RectReporterOptions): () => void {
  const measure = options.measure ?? (() => measureInteractiveRects());
  let previous: InteractiveRect[] | null = null;
  let frame: number | null = null;
  let stopped = false;

  const report = () => {
    frame = null;
    if (stopped) return;
    const rects = measure();
    if (!interactiveRectsChanged(previous, rects)) return;
    previous = rects;
    options.send(rects).catch(() => {
      // so that the next measurement sends again
      previous = null;
    });
  };
  const request = () => {
    if (stopped || frame !== null) return;
    frame = requestAnimationFrame(report);
  };

  const mutations = new MutationObserver(request);
  mutations.observe(document.body, { childList: true, attributes: true, subtree: true });
  const resizes = typeof ResizeObserver === "function" ? new ResizeObserver(request) : null;
  resizes?.observe(document.body);
  window.addEventListener("resize", request);
  const timer = setInterval(request, options.intervalMs ?? 1000);

  let lastPointerSeen = -Infinity;
  const onPointer = (event: Event) => {
    const target = event.target as Element | null;
    if (!target || typeof target.closest !== "function" || !target.closest(widgetInteractiveRectSelector)) return;
    const now = Date.now();
    if (now - lastPointerSeen < POINTER_SEEN_INTERVAL_MS) return;
    lastPointerSeen = now;
    options.notifyPointerSeen().catch(() => {});
  };
  window.addEventListener("pointermove", onPointer, { passive: true });
  window.addEventListener("pointerdown", onPointer, { passive: true });

  request();
  return () => {
    stopped = true;
    if (frame !== null) cancelAnimationFrame(frame);
    mutations.disconnect();
    resizes?.disconnect();
    window.removeEventListener("resize", request);
    clearInterval(timer);
    window.removeEventListener("pointermove", onPointer);
    window.removeEventListener("pointerdown", onPointer);
  };
}
