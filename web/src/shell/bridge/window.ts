// Functions on the calling window: drag, ghost sizing and where it sits.
import { loadFramework } from "./load-framework";
import { invokeTauriCommand } from "./commands";
import { isTauriRuntime } from "./runtime";

let dragLocked = false;

export function setWidgetWindowDragLocked(locked: boolean): void {
  dragLocked = locked;
}

export function isWidgetWindowDragLocked(): boolean {
  return dragLocked;
}

export async function startWidgetWindowDragging(): Promise<void> {
  if (!isTauriRuntime() || dragLocked) return;
  invokeTauriCommand("notify_widget_drag_started").catch(() => {});
  const framework = await loadFramework();
  await framework.windowOperations.startDragging();
}

export const GHOST_SIZE_LIMITS = { minWidth: 180, maxWidth: 520, minHeight: 120, maxHeight: 520 } as const;

export function clampGhostSize(width: number, height: number): { width: number; height: number } {
  const clamp = (value: number, low: number, high: number) => Math.min(Math.max(Math.round(value), low), high);
  return {
    width: clamp(width, GHOST_SIZE_LIMITS.minWidth, GHOST_SIZE_LIMITS.maxWidth),
    height: clamp(height, GHOST_SIZE_LIMITS.minHeight, GHOST_SIZE_LIMITS.maxHeight),
  };
}

// The shell refuses size operations to pages, so normally the first step fails and the window keeps
// the size the shell gave it; any failure ends the sequence quietly.
export async function autoSizeGhostWidgetWindow(width: number, height: number): Promise<void> {
  if (!isTauriRuntime()) return;
  const size = clampGhostSize(width, height);
  try {
    const { windowOperations } = await loadFramework();
    await windowOperations.setMinSize(null);
    await windowOperations.setMaxSize(size);
    await windowOperations.setMinSize(size);
    await windowOperations.setSize(size);
  } catch {
    // keeps the shell's size
  }
}

export interface PhysicalPoint {
  x: number;
  y: number;
}

export interface TauriWindowMonitorState {
  monitor: { position: PhysicalPoint; scaleFactor: number; workArea: unknown } | null;
  outerPosition: PhysicalPoint;
}

export async function readCurrentTauriWindowMonitorState(): Promise<TauriWindowMonitorState | null> {
  if (!isTauriRuntime()) return null;
  const { windowOperations } = await loadFramework();
  const [outerPosition, monitor] = await Promise.all([windowOperations.outerPosition(), windowOperations.currentMonitor()]);
  const found = monitor as { position: PhysicalPoint; scaleFactor: number; workArea: unknown } | null;
  return {
    monitor: found ? { position: found.position, scaleFactor: found.scaleFactor, workArea: found.workArea } : null,
    outerPosition: outerPosition as PhysicalPoint,
  };
}
