// The window around a bubble's body as the page frame lends it, with effects that do nothing, and
// row actions that do nothing: for tests of one bubble's surface.
import type { BubbleFrameHost } from "@/widget/surfaces/bubble-frame";
import type { RowActions } from "@/widget/surfaces/common";

export function idleBubbleHost(given: Pick<BubbleFrameHost, "request" | "windowId"> & Partial<BubbleFrameHost>): BubbleFrameHost {
  return {
    inShell: false,
    roomId: null,
    mode: "DEFAULT",
    alwaysOnTop: true,
    windowVisible: true,
    setMode: () => {},
    setAlwaysOnTop: () => {},
    setWindowVisible: () => {},
    counters: {},
    bump: () => {},
    setBubbles: () => {},
    setSignal: () => {},
    applyLocally: () => {},
    ...given,
  };
}

export const noRowActions: RowActions = { open: () => {}, setState: () => {}, download: () => {} };
