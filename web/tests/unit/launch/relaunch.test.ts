// A reload of the main window starts a fresh page whose frame launches the widget again while the
// shell keeps its windows and its flag. What that relaunch keeps of the windows the user opened.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { sessionFor, storeSession } from "../service-fixture";
import { authMock, familiesMock, resetService, settingsMock } from "../loops/service-mock";
import { warmUpShellBridge } from "../loops/warm-up";

vi.mock("@/service/families", () => familiesMock());
vi.mock("@/service/settings-api", () => settingsMock());
vi.mock("@/service/auth-api", () => authMock());

type Launcher = typeof import("@/launch/authenticated-surfaces");
let shell: FakeShell;
let page: Launcher;

// The shell's widget windows, by window id, with their mode.
function modelWindows(fake: FakeShell): Map<string, string> {
  const open = new Map<string, string>();
  const opened = (entry: { windowId: string }) => open.set(entry.windowId, "DEFAULT");
  fake.setReply("open_widget_window", (args: any) => void opened(args.input));
  fake.setReply("open_widget_windows", (args: any) => void args.input.windows.forEach(opened));
  fake.setReply("close_all_widget_windows", () => {
    const count = open.size;
    open.clear();
    return count;
  });
  fake.setReply("get_widget_window_state", (args: any) => ({
    windowId: args.input.windowId,
    windowVisible: open.has(args.input.windowId),
    mode: open.get(args.input.windowId) ?? "DEFAULT",
  }));
  return open;
}

function useProfile(fake: FakeShell, profile: string) {
  fake.setReply("read_widget_pref", (args: any) =>
    args.input.kind === "startup_optimization_profile" ? { valueJson: JSON.stringify({ profile }) } : null,
  );
}

// A fresh page: the launcher's module starts over, the shell stays as it was. The old page's
// usage-sync timers would end with it; left running, the first one fires 10 s later, after this
// file's window is gone.
async function reloadPage(): Promise<Launcher> {
  await (await import("@/loops/widget-usage-sync")).stopWidgetUsageAutoSync();
  vi.resetModules();
  const fresh = await import("@/launch/authenticated-surfaces");
  await warmUpShellBridge(shell);
  return fresh;
}

const names = () => commandCalls(shell).map((call) => call.name);
const frameLaunch = { retryPolicy: "cooldown" as const, sessionAlreadyValidated: true, selectedRoomId: "room-1" };

beforeEach(async () => {
  resetService();
  shell = installFakeShell({ label: "main" });
  storeSession(sessionFor(1, { clientType: "TAURI" }));
  page = await reloadPage();
});

afterEach(async () => {
  await page.stopTauriAuthenticatedSurfaces();
  shell.uninstall();
});

describe("a relaunch after a reload of the main window", () => {
  it.each(["balanced", "fast", "aggressive"])(
    "under the %s profile keeps the bubbles the user opened, opening and closing nothing",
    async (profile) => {
      useProfile(shell, profile);
      const windows = modelWindows(shell);
      await page.launchTauriAuthenticatedSurfaces(frameLaunch);
      expect([...windows.keys()]).toEqual(["bar", "menu"]);
      // The user opens two bubbles by hand, one of them then parked on the bar.
      windows.set("timer", "DEFAULT");
      windows.set("memo", "MINIMIZED");

      page = await reloadPage();
      await page.launchTauriAuthenticatedSurfaces(frameLaunch);
      expect(names()).not.toContain("close_all_widget_windows");
      expect(names()).not.toContain("open_widget_window");
      expect(names()).not.toContain("open_widget_windows");
      expect([...windows.entries()]).toEqual([
        ["bar", "DEFAULT"],
        ["menu", "DEFAULT"],
        ["timer", "DEFAULT"],
        ["memo", "MINIMIZED"],
      ]);
      expect(shell.state().authenticatedSurfaces).toBe(true);
      // The loops run again for the fresh page.
      const { isManagedFolderAutoSyncRunning } = await import("@/loops/folder-sync-loop");
      const { isWidgetUsageAutoSyncRunning } = await import("@/loops/widget-usage-sync");
      expect([isManagedFolderAutoSyncRunning(), isWidgetUsageAutoSyncRunning()]).toEqual([true, true]);
    },
  );

  it("under the windows profile keeps a bubble the user parked on the bar", async () => {
    useProfile(shell, "windows");
    const windows = modelWindows(shell);
    await page.launchTauriAuthenticatedSurfaces(frameLaunch);
    windows.set("todo", "MINIMIZED");

    page = await reloadPage();
    await page.launchTauriAuthenticatedSurfaces(frameLaunch);
    expect(names()).not.toContain("close_all_widget_windows");
    expect([...windows.keys()]).toEqual(["bar", "menu", "todo"]);
  });

  it("under the windows profile a bubble on screen does not match the bar-and-menu layout: the layout is laid out anew", async () => {
    useProfile(shell, "windows");
    const windows = modelWindows(shell);
    await page.launchTauriAuthenticatedSurfaces(frameLaunch);
    windows.set("timer", "DEFAULT");

    page = await reloadPage();
    await page.launchTauriAuthenticatedSurfaces(frameLaunch);
    const sequence = names().filter((name) => name.includes("widget_window") && name !== "get_widget_window_state");
    expect(sequence).toEqual(["close_all_widget_windows", "open_widget_window", "open_widget_windows"]);
    expect([...windows.keys()]).toEqual(["bar", "menu"]);
  });

  it("a board layout whose bubbles the user closed by hand is opened whole again", async () => {
    useProfile(shell, "balanced");
    window.localStorage.setItem(
      "teroa.onboarding.v1",
      JSON.stringify({ userId: "user-1", completedAt: "2026-12-01T00:00:00.000Z", desktopWidgetStartup: { mode: "board", updatedAt: "x" } }),
    );
    const windows = modelWindows(shell);
    await page.launchTauriAuthenticatedSurfaces(frameLaunch);
    windows.delete("agent");

    page = await reloadPage();
    await page.launchTauriAuthenticatedSurfaces(frameLaunch);
    expect(names()).toContain("close_all_widget_windows");
    expect([...windows.keys()]).toEqual(["bar", "menu", "todo", "agent", "timer", "schedule"]);
  });
});
