import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { authMock, familiesMock, resetService, settingsMock } from "./service-mock";

vi.mock("@/service/families", () => familiesMock());
vi.mock("@/service/settings-api", () => settingsMock());
vi.mock("@/service/auth-api", () => authMock());

const { stops, running } = vi.hoisted(() => ({ stops: { activity: vi.fn(), folders: vi.fn(), usage: vi.fn() }, running: { value: true } }));
vi.mock("@/loops/activity-capture", () => ({ startActivityAutoCapture: vi.fn(), stopActivityAutoCapture: stops.activity, isActivityAutoCaptureRunning: () => running.value }));
vi.mock("@/loops/folder-sync-loop", () => ({ startManagedFolderAutoSync: vi.fn(), stopManagedFolderAutoSync: stops.folders, isManagedFolderAutoSyncRunning: () => running.value }));
vi.mock("@/loops/widget-usage-sync", () => ({ startWidgetUsageAutoSync: vi.fn(), stopWidgetUsageAutoSync: stops.usage, isWidgetUsageAutoSyncRunning: () => running.value }));

let shell: FakeShell;

beforeEach(() => {
  resetService();
  shell = installFakeShell({ label: "main" });
  for (const stop of Object.values(stops)) stop.mockReset().mockResolvedValue(undefined);
  running.value = true;
});

afterEach(() => shell.uninstall());

describe("signing out", () => {
  it("flushes activity, then folders, then usage, each asked for a final flush, before the widgets close", async () => {
    const order: string[] = [];
    stops.activity.mockImplementation(async () => order.push("activity"));
    stops.folders.mockImplementation(async () => order.push("folders"));
    stops.usage.mockImplementation(async () => {
      order.push(commandCalls(shell).some((call) => call.name === "close_all_widget_windows") ? "usage after closing" : "usage");
    });
    const { stopTauriAuthenticatedSurfaces } = await import("@/launch/authenticated-surfaces");
    await stopTauriAuthenticatedSurfaces();
    expect(order).toEqual(["activity", "folders", "usage"]);
    for (const stop of Object.values(stops)) expect(stop).toHaveBeenCalledWith({ flush: true });
  });

  it("two stops asked at once (the menu's sign-out and the gate) flush each loop once and close once", async () => {
    const { stopTauriAuthenticatedSurfaces } = await import("@/launch/authenticated-surfaces");
    await Promise.all([stopTauriAuthenticatedSurfaces(), stopTauriAuthenticatedSurfaces()]);
    for (const stop of Object.values(stops)) expect(stop).toHaveBeenCalledTimes(1);
    expect(commandCalls(shell).filter((call) => call.name === "close_all_widget_windows")).toHaveLength(1);
    // A later stop is a stop of its own.
    await stopTauriAuthenticatedSurfaces();
    expect(stops.usage).toHaveBeenCalledTimes(2);
  });

  it("a page that never ran the loops closes every widget first and then stops the loops without a flush", async () => {
    running.value = false;
    let closedBeforeLoops = false;
    stops.activity.mockImplementation(async () => {
      closedBeforeLoops = commandCalls(shell).some((call) => call.name === "close_all_widget_windows");
    });
    const { stopTauriAuthenticatedSurfaces } = await import("@/launch/authenticated-surfaces");
    await stopTauriAuthenticatedSurfaces();
    for (const stop of Object.values(stops)) expect(stop).toHaveBeenCalledWith({ flush: false });
    expect(closedBeforeLoops).toBe(true);
  });

  it("a final flush that fails blocks nothing: the other loops stop, the widgets close and the flag goes off", async () => {
    stops.activity.mockRejectedValue(new Error("flush failed"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { stopTauriAuthenticatedSurfaces } = await import("@/launch/authenticated-surfaces");
    await expect(stopTauriAuthenticatedSurfaces()).resolves.toBeUndefined();
    warn.mockRestore();
    expect(stops.folders).toHaveBeenCalled();
    expect(stops.usage).toHaveBeenCalled();
    const names = commandCalls(shell).map((call) => call.name);
    expect(names).toEqual(expect.arrayContaining(["clear_active_project_room", "set_authenticated_surfaces_enabled", "close_all_widget_windows"]));
    expect(shell.state().authenticatedSurfaces).toBe(false);
  });
});
