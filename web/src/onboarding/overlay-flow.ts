// The overlay's work in the shell: opening the demonstration windows of a step, and at the end
// recording the chosen start-up layout, closing what the overlay opened itself, seeding the bar,
// opening and arranging the chosen bubbles, and last closing the overlay. Every failure is ignored.
import type { DesktopWidgetStartupMode } from "./store";
import type { DemonstrationWindow } from "./steps";

export interface OverlayShell {
  getWidgetWindowState: (input: { windowId: string }) => Promise<unknown>;
  readActiveProjectRoom: () => Promise<unknown>;
  openWidgetWindows: (input: { windows: unknown[] }) => Promise<unknown>;
  seedWidgetBarItems: (input: { selectedRoomId: string | null }) => Promise<unknown>;
  arrangeWidgetWindows: (input: { layout: string }) => Promise<unknown>;
  closeWidgetWindow: (input: { windowId: string }) => Promise<unknown>;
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
  const owned = new Set<string>();
  const checking = new Set<string>();
  return {
    // A window already on screen is left alone and stays the user's.
    async show(window: DemonstrationWindow): Promise<void> {
      if (owned.has(window.windowId) || checking.has(window.windowId)) return;
      checking.add(window.windowId);
      try {
        const state = (await quietly(() => shell.getWidgetWindowState({ windowId: window.windowId }))) as { windowVisible?: unknown } | null;
        if (state?.windowVisible === true) return;
        const selectedRoomId = await activeRoomId(shell);
        await quietly(() =>
          shell.openWidgetWindows({ windows: [{ bubbleType: window.bubbleType, windowId: window.windowId, mode: "DEFAULT", selectedRoomId }] }),
        );
        owned.add(window.windowId);
      } finally {
        checking.delete(window.windowId);
      }
    },
    owned: () => [...owned],
  };
}

export interface FinishDeps {
  inShell: boolean;
  shell: OverlayShell;
  ownedWindows: () => string[];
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
  await Promise.all(deps.ownedWindows().map((windowId) => quietly(() => shell.closeWidgetWindow({ windowId }))));
  const selectedRoomId = await activeRoomId(shell);
  await quietly(() => shell.seedWidgetBarItems({ selectedRoomId }));
  const bubbles = LAYOUT_BUBBLES[layout];
  if (bubbles.length > 0) {
    await quietly(() => shell.openWidgetWindows({ windows: bubbles.map((type) => windowRecord(type, selectedRoomId)) }));
    await quietly(() => shell.arrangeWidgetWindows({ layout }));
  }
  await quietly(shell.closeOnboardingOverlay);
}
