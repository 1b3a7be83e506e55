// The shell calls the bar makes for its drag and its placement, in one record so that a test can
// stand in for the window system.
import { readCurrentTauriWindowMonitorState, tauriCommands, type TauriWindowMonitorState } from "@/shell/bridge";
import type { BarDragStep } from "./drag";
import type { placementInput } from "./placement";

export interface BarShell {
  readMonitorState: () => Promise<TauriWindowMonitorState | null>;
  setPreviewPlacement: (input: ReturnType<typeof placementInput>) => Promise<unknown>;
  notifyDragStarted: () => Promise<unknown>;
  dragStep: (step: BarDragStep) => Promise<unknown>;
  requestFrame: (callback: () => void) => unknown;
}

export const defaultBarShell: BarShell = {
  readMonitorState: () => readCurrentTauriWindowMonitorState().catch(() => null),
  setPreviewPlacement: (input) => tauriCommands.setWidgetBarPreviewPlacement({ ...input }),
  notifyDragStarted: () => tauriCommands.notifyWidgetDragStarted(),
  dragStep: (step) => tauriCommands.dragWidgetBarWindow({ ...step }),
  requestFrame: (callback) => window.requestAnimationFrame(() => callback()),
};
