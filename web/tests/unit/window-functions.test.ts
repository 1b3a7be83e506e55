import { afterEach, describe, expect, it } from "vitest";
import {
  autoSizeGhostWidgetWindow,
  clampGhostSize,
  readCurrentTauriWindowMonitorState,
  setWidgetWindowDragLocked,
  startWidgetWindowDragging,
} from "@/shell/bridge/window";
import { installFakeShell, type FakeShell } from "./shell-fixture";

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.uninstall();
  setWidgetWindowDragLocked(false);
});

const sizeOperations = ["plugin:window|set_min_size", "plugin:window|set_max_size", "plugin:window|set_size"];
const grantingSizes = () => {
  const allowed: Record<string, string[]> = { "plugin:window|start_dragging": ["*"] };
  for (const name of sizeOperations) allowed[name] = ["*"];
  return { allowed, denied: [] };
};

describe("ghost sizing", () => {
  it.each([
    [100.4, 900, 180, 520],
    [180, 120, 180, 120],
    [520.4, 519.6, 520, 520],
    [300.5, 60, 301, 120],
    [-10, 1e9, 180, 520],
  ])("%d by %d is clamped to %d by %d", (width, height, w, h) => {
    expect(clampGhostSize(width, height)).toEqual({ width: w, height: h });
  });

  it("removes the minimum, then sets maximum, minimum and size, in that order", async () => {
    shell = installFakeShell({ permissions: grantingSizes() });
    await autoSizeGhostWidgetWindow(100.4, 900);
    const logical = { Logical: { height: 520, width: 180 } };
    expect(shell.calls.map((call) => [call.name, call.args])).toEqual([
      ["plugin:window|set_min_size", { value: null }],
      ["plugin:window|set_max_size", { value: logical }],
      ["plugin:window|set_min_size", { value: logical }],
      ["plugin:window|set_size", { value: logical }],
    ]);
  });

  it("stops quietly at the first refused step, as under the shell's permissions", async () => {
    shell = installFakeShell({ label: "teroa-widget-todo" });
    await expect(autoSizeGhostWidgetWindow(300, 300)).resolves.toBeUndefined();
    expect(shell.calls.map((call) => call.name)).toEqual(["plugin:window|set_min_size"]);
  });
});

describe("dragging", () => {
  it("tells the shell, then starts the move; nothing while locked", async () => {
    shell = installFakeShell({ label: "teroa-widget-bar" });
    setWidgetWindowDragLocked(true);
    await startWidgetWindowDragging();
    expect(shell.calls).toEqual([]);
    setWidgetWindowDragLocked(false);
    await startWidgetWindowDragging();
    expect(shell.calls.map((call) => call.name)).toEqual(["notify_widget_drag_started", "plugin:window|start_dragging"]);
  });

  it("ignores a failing notice but passes a failing move on", async () => {
    shell = installFakeShell({ label: "teroa-widget-bar" });
    shell.fail("notify_widget_drag_started", "no");
    await expect(startWidgetWindowDragging()).resolves.toBeUndefined();
    shell.fail("plugin:window|start_dragging", "no pointer");
    await expect(startWidgetWindowDragging()).rejects.toBe("no pointer");
  });
});

describe("the window's monitor", () => {
  it("reports the position and the monitor's position, scale and work area", async () => {
    shell = installFakeShell({ label: "main" });
    const state = await readCurrentTauriWindowMonitorState();
    expect(state).toEqual({
      monitor: { position: { x: 0, y: 0 }, scaleFactor: 1, workArea: { position: { x: 0, y: 0 }, size: { height: 1040, width: 1920 } } },
      outerPosition: { x: 0, y: 0 },
    });
  });
});
