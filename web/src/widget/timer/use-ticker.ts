// The time, redrawn at a steady pace while a view needs it; the page's becoming visible or
// focused redraws at once, since a hidden page's timers may have been held back.
import { useEffect, useState } from "preact/hooks";

export function useTicker(intervalMs: number, active = true): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const redraw = () => setNow(Date.now());
    redraw();
    const timer = setInterval(redraw, intervalMs);
    window.addEventListener("focus", redraw);
    document.addEventListener("visibilitychange", redraw);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", redraw);
      document.removeEventListener("visibilitychange", redraw);
    };
  }, [intervalMs, active]);
  return now;
}

// Runs a step now and again on every visibility or focus change and at each interval.
export function useRepeatedStep(step: () => void, intervalMs: number, active: boolean, deps: unknown[] = []): void {
  useEffect(() => {
    if (!active) return;
    const run = () => step();
    const timer = setInterval(run, intervalMs);
    window.addEventListener("focus", run);
    document.addEventListener("visibilitychange", run);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", run);
      document.removeEventListener("visibilitychange", run);
    };
  }, [active, intervalMs, ...deps]);
}
