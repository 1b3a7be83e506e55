// What a bubble's own controls ask of the shell: a mode, the pin, reopening and closing. Mode, pin
// and reopen show their result at once and fall back when the shell refuses.
import type { WidgetWindowState } from "../bubble-settings";
import type { WidgetBubbleType, WidgetMode } from "../query";

export interface BubbleWindowView {
  mode: WidgetMode;
  alwaysOnTop: boolean;
  clickThrough: boolean;
  windowVisible: boolean;
}

type Command = (input: Record<string, unknown>) => Promise<unknown>;

export interface BubbleWindowDeps {
  bubbleType: WidgetBubbleType;
  windowId: string | null;
  roomId: string | null;
  commands: {
    setWidgetWindowMode: Command;
    setWidgetAlwaysOnTop: Command;
    openWidgetWindow: Command;
    closeWidgetWindow: Command;
  };
  reportSettings: (mode: string, state: WidgetWindowState | null) => Promise<void> | void;
  recordUsage: (eventType: string) => void;
  view: () => BubbleWindowView;
  show: (change: Partial<BubbleWindowView>) => void;
}

const modes: readonly string[] = ["DEFAULT", "GHOST", "MINIMIZED", "TRANSLUCENT"];

// The fields of a shell reply that the page takes over.
export function adoptedFromReply(reply: unknown): Partial<BubbleWindowView> {
  const state = (reply && typeof reply === "object" ? reply : {}) as WidgetWindowState;
  const change: Partial<BubbleWindowView> = {};
  if (typeof state.mode === "string" && modes.includes(state.mode)) change.mode = state.mode as WidgetMode;
  if (typeof state.alwaysOnTop === "boolean") change.alwaysOnTop = state.alwaysOnTop;
  if (typeof state.clickThrough === "boolean") change.clickThrough = state.clickThrough;
  if (typeof state.windowVisible === "boolean") change.windowVisible = state.windowVisible;
  return change;
}

const asState = (reply: unknown) => (reply && typeof reply === "object" ? (reply as WidgetWindowState) : null);

export async function changeBubbleMode(deps: BubbleWindowDeps, mode: WidgetMode): Promise<boolean> {
  const before = deps.view();
  deps.show({ mode, clickThrough: false, windowVisible: mode !== "MINIMIZED" });
  let reply: unknown;
  try {
    reply = await deps.commands.setWidgetWindowMode({
      bubbleType: deps.bubbleType,
      clearSelectedRoomId: deps.roomId === null,
      mode,
      selectedRoomId: deps.roomId,
      windowId: deps.windowId,
    });
  } catch {
    deps.show({ mode: before.mode, clickThrough: before.clickThrough, windowVisible: before.windowVisible });
    return false;
  }
  const state = asState(reply);
  const adopted = adoptedFromReply(reply);
  Promise.resolve(deps.reportSettings(adopted.mode ?? mode, state)).catch(() => {});
  deps.recordUsage(`mode:${adopted.mode ?? mode}`);
  deps.show(adopted);
  return true;
}

export async function toggleBubblePin(deps: BubbleWindowDeps): Promise<boolean> {
  const before = deps.view().alwaysOnTop;
  const enabled = !before;
  deps.show({ alwaysOnTop: enabled });
  try {
    const reply = asState(await deps.commands.setWidgetAlwaysOnTop({ bubbleType: deps.bubbleType, enabled, windowId: deps.windowId }));
    deps.show({ alwaysOnTop: typeof reply?.alwaysOnTop === "boolean" ? reply.alwaysOnTop : enabled });
    return true;
  } catch {
    deps.show({ alwaysOnTop: before });
    return false;
  }
}

export async function reopenBubble(deps: BubbleWindowDeps): Promise<boolean> {
  const before = deps.view();
  deps.show({ mode: "DEFAULT", clickThrough: false, windowVisible: true });
  let reply: unknown;
  try {
    reply = await deps.commands.openWidgetWindow({
      bubbleType: deps.bubbleType,
      clearSelectedRoomId: deps.roomId === null,
      mode: "DEFAULT",
      selectedRoomId: deps.roomId,
      windowId: deps.windowId,
    });
  } catch {
    deps.show({ mode: before.mode, clickThrough: before.clickThrough, windowVisible: before.windowVisible });
    return false;
  }
  Promise.resolve(deps.reportSettings("DEFAULT", asState(reply))).catch(() => {});
  deps.recordUsage("open");
  deps.show(adoptedFromReply(reply));
  return true;
}

// Nothing is shown before the shell answers; on failure the window stays as it is.
export async function closeBubble(deps: BubbleWindowDeps): Promise<boolean> {
  let reply: unknown;
  try {
    reply = await deps.commands.closeWidgetWindow({ bubbleType: deps.bubbleType, windowId: deps.windowId });
  } catch {
    return false;
  }
  deps.recordUsage("close");
  deps.show(adoptedFromReply(reply));
  return true;
}
