// The resize handle's gesture: the size follows the pointer's screen movement, at most one resize
// per animation frame, and one committed resize when the pointer lets go.
export interface ResizeGestureDeps {
  bubbleType: string;
  windowId: string | null;
  resize: (input: Record<string, unknown>) => Promise<unknown>;
  requestFrame: (callback: () => void) => number;
  cancelFrame: (handle: number) => void;
  // The shell's stretch towards the movement, visual only; (1, 1) when the gesture ends.
  stretch: (scaleX: number, scaleY: number) => void;
}

interface Size {
  width: number;
  height: number;
}

export const STRETCH_PER_PIXEL = 0.0015;
const stretchOf = (change: number) => Math.min(1.03, Math.max(0.97, 1 + change * STRETCH_PER_PIXEL));

export function createResizeGesture(deps: ResizeGestureDeps) {
  let start: (Size & { x: number; y: number }) | null = null;
  let pending: Size | null = null;
  let lastSent: Size | null = null;
  let frame: number | null = null;
  const send = (size: Size, commit: boolean) => {
    const input: Record<string, unknown> = { bubbleType: deps.bubbleType, height: size.height, width: size.width, windowId: deps.windowId };
    if (commit) input.commit = true;
    deps.resize(input).catch(() => {});
  };
  const flush = () => {
    frame = null;
    if (!pending) return;
    lastSent = pending;
    pending = null;
    send(lastSent, false);
  };
  return {
    get active() {
      return start !== null;
    },
    begin(innerWidth: number, innerHeight: number, screenX: number, screenY: number) {
      start = { width: innerWidth, height: innerHeight, x: screenX, y: screenY };
      pending = null;
      lastSent = null;
    },
    move(screenX: number, screenY: number) {
      if (!start) return;
      pending = { width: start.width + (screenX - start.x), height: start.height + (screenY - start.y) };
      const reference = lastSent ?? start;
      deps.stretch(stretchOf(pending.width - reference.width), stretchOf(pending.height - reference.height));
      if (frame === null) frame = deps.requestFrame(flush);
    },
    end() {
      if (!start) return;
      if (frame !== null) deps.cancelFrame(frame);
      frame = null;
      const final = pending ?? lastSent;
      start = null;
      pending = null;
      lastSent = null;
      deps.stretch(1, 1);
      if (final) send(final, true);
    },
  };
}
