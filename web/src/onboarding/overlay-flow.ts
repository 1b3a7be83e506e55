// The overlay's work in the shell: opening the demonstration windows of a step, and at the end
// recording the chosen start-up layout, closing what the overlay opened itself, seeding the bar,
// opening and arranging the chosen bubbles, and last closing the overlay. Every failure is ignored.
import type { DesktopWidgetStartupMode } from "./store";
import type { DemonstrationWindow } from "./steps";

export interface OverlayShell {
  getWidgetWindowState: (input: { bubbleType: string; windowId: string }) => Promise<unknown>;
  readActiveProjectRoom: () => Promise<unknown>;
  openWidgetWindows: (input: { windows: unknown[] }) => Promise<unknown>;
  seedWidgetBarItems: (input: { selectedRoomId: string | null }) => Promise<unknown>;
  arrangeWidgetWindows: (input: { layout: string }) => Promise<unknown>;
  closeWidgetWindow: (input: { bubbleType: string; windowId: string }) => Promise<unknown>;
  closeOnboardingOverlay: () => Promise<unknown>;
}

const quietly = <T>(work: () => Promise<T>): Promise<T | null> => work().catch(() => null);

async function activeRoomId(shell: OverlayShell): Promise<string | null> {
  const room = (await quietly(shell.readActiveProjectRoom)) as { roomId?: unknown } | null;
  return typeof room?.roomId === "string" && room.roomId ? room.roomId : null;
}

const windowRecord = (bubbleType: string, selectedRoomId: string | null) => ({ bubbleType, windowId: bubbleType, mode: "DEFAULT", selectedRoomId });

export const LAYOUT_BUBBLES: Record<DesktopWidgetStartupMode, readonly string[]> = {
  bar: [],
  board: ["todo", "agent", "schedule", "timer"],
  cascade: ["todo", "agent", "timer"],
};

export function createDemonstrationWindows(shell: OverlayShell) {
  const owned = new Map<string, string>();
  const checking = new Set<string>();
  return {
    // A window already on screen is left alone and stays the user's.
    async show(window: DemonstrationWindow): Promise<void> {
      if (owned.has(window.windowId) || checking.has(window.windowId)) return;
      checking.add(window.windowId);
      try {
        // The shell finds a window by its type as well as its id; without the type it takes another.
        const target = { bubbleType: window.bubbleType, windowId: window.windowId };
        const state = (await quietly(() => shell.getWidgetWindowState(target))) as { windowVisible?: unknown } | null;
        if (state?.windowVisible === true) return;
        const selectedRoomId = await activeRoomId(shell);
        await quietly(() =>
          shell.openWidgetWindows({ windows: [{ bubbleType: window.bubbleType, windowId: window.windowId, mode: "DEFAULT", selectedRoomId }] }),
        );
        owned.set(window.windowId, window.bubbleType);
      } finally {
        checking.delete(window.windowId);
      }
    },
    owned: () => [...owned].map(([windowId, bubbleType]) => ({ bubbleType, windowId })),
  };
}

export interface FinishDeps {
  inShell: boolean;
  shell: OverlayShell;
  ownedWindows: () => { bubbleType: string; windowId: string }[];
  record: (layout: DesktopWidgetStartupMode) => void;
}

export async function finishOnboarding(layout: DesktopWidgetStartupMode, deps: FinishDeps): Promise<void> {
  try {
    deps.record(layout);
  } catch {
    // storage failures are ignored
  }
  if (!deps.inShell) return;
  const { shell } = deps;
  await Promise.all(deps.ownedWindows().map((target) => quietly(() => shell.closeWidgetWindow(target))));
  const selectedRoomId = await activeRoomId(shell);
  await quietly(() => shell.seedWidgetBarItems({ selectedRoomId }));
  const bubbles = LAYOUT_BUBBLES[layout];
  if (bubbles.length > 0) {
    await quietly(() => shell.openWidgetWindows({ windows: bubbles.map((type) => windowRecord(type, selectedRoomId)) }));
    await quietly(() => shell.arrangeWidgetWindows({ layout }));
  }
  await quietly(shell.closeOnboardingOverlay);
}
