// Whether the preview and the menu open above or below the nav: below when the nav sits too close
// to the top of the work area for a 640-pixel window above it. The shell then moves the window so
// that the nav keeps its place on the screen.
import type { TauriWindowMonitorState } from "@/shell/bridge";

export type BarPlacement = "above" | "below";

export const BAR_WINDOW_HEIGHT = 640;
export const NAV_EDGE_GAP = 4;

export interface BarMeasure {
  navOffset: number;
  navHeight: number;
  rootHeight: number;
}

const workAreaTop = (workArea: unknown): number | null => {
  const y = (workArea as { position?: { y?: unknown } } | null)?.position?.y;
  return typeof y === "number" && Number.isFinite(y) ? y : null;
};

export function choosePlacement(state: TauriWindowMonitorState, navOffset: number, devicePixelRatio: number): BarPlacement {
  const monitor = state.monitor;
  const scale = monitor?.scaleFactor || devicePixelRatio || 1;
  const monitorY = monitor?.position.y ?? 0;
  const windowTop = state.outerPosition.y / scale - monitorY / scale;
  const areaY = monitor ? workAreaTop(monitor.workArea) : null;
  const workTop = monitor && areaY !== null ? areaY / scale - monitorY / scale : 0;
  return windowTop + navOffset < workTop + BAR_WINDOW_HEIGHT ? "below" : "above";
}

export function placementInput(placement: BarPlacement, measure: BarMeasure) {
  return {
    currentOffsetTop: measure.navOffset,
    navHeight: measure.navHeight,
    nextOffsetTop: placement === "below" ? NAV_EDGE_GAP : measure.rootHeight - measure.navHeight - NAV_EDGE_GAP,
    placement,
  };
}

export interface PlacementDeps {
  readMonitorState: () => Promise<TauriWindowMonitorState | null>;
  measure: () => BarMeasure | null;
  current: () => BarPlacement;
  adopt: (placement: BarPlacement) => void;
  send: (input: ReturnType<typeof placementInput>) => Promise<unknown>;
  devicePixelRatio: () => number;
}

// Errors end the check quietly; an unchanged placement sends nothing.
export async function checkPreviewPlacement(deps: PlacementDeps): Promise<void> {
  try {
    const state = await deps.readMonitorState();
    const measure = deps.measure();
    if (!state || !measure) return;
    const placement = choosePlacement(state, measure.navOffset, deps.devicePixelRatio());
    if (placement === deps.current()) return;
    deps.adopt(placement);
    await deps.send(placementInput(placement, measure));
  } catch {
    // the bar keeps its placement
  }
}
