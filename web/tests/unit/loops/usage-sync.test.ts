import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { familiesMock, resetService, service, settingsMock } from "./service-mock";

vi.mock("@/service/families", () => familiesMock());
vi.mock("@/service/settings-api", () => settingsMock());

type UsageModule = typeof import("@/loops/widget-usage-sync");
let usage: UsageModule;
let shell: FakeShell;
let runEvents: Record<string, unknown>[];
const onRun = (event: Event) => runEvents.push((event as CustomEvent).detail);

const rollup = (type: string, extra: Record<string, unknown> = {}) => ({
  bubbleType: type,
  interactionCount: 3,
  openCount: 1,
  rollupKey: `2026-12-16:${type}`,
  sourceEventCount: 4,
  summaryDate: "2026-12-16",
  visibleSeconds: 30,
  ...extra,
});
const bubbles = (...types: string[]) => ({ bubbles: types.map((type) => ({ id: `setting-${type}`, bubbleType: type })) });
const names = () => commandCalls(shell).map((call) => call.name);
const callOf = (name: string) => commandCalls(shell).find((call) => call.name === name)?.args?.input;

beforeEach(async () => {
  vi.resetModules();
  resetService();
  shell = installFakeShell({ label: "main" });
  usage = await import("@/loops/widget-usage-sync");
  runEvents = [];
  window.addEventListener(usage.WIDGET_USAGE_SYNCED_EVENT, onRun);
});

afterEach(async () => {
  await usage.stopWidgetUsageAutoSync();
  window.removeEventListener(usage.WIDGET_USAGE_SYNCED_EVENT, onRun);
  vi.useRealTimers();
  shell.uninstall();
});

describe("a usage run", () => {
  it("with no usage today posts ready with every count 0 and calls nothing else", async () => {
    await usage.runWidgetUsageSync();
    expect(runEvents).toEqual([expect.objectContaining({ failedCount: 0, markedSyncedCount: 0, sentCount: 0, stagedCount: 0, status: "ready" })]);
    expect(names()).toEqual(["rollup_widget_usage"]);
    expect(service.getSettings).not.toHaveBeenCalled();
    const today = callOf("rollup_widget_usage").summaryDate;
    expect(today).toMatch(/^\d{4}-\d{2}-\d{2}$/);
  });

  it("sends one summary per syncable roll-up under the device, setting and roll-up key, and leaves the bar staged", async () => {
    shell.setReply("rollup_widget_usage", [rollup("todo"), rollup("bar")]);
    shell.setReply("sync_widget_usage_summary", {
      failedCount: 0,
      rollups: [rollup("todo", { interactionCount: undefined, visibleSeconds: undefined, openCount: undefined }), rollup("bar")],
      sentCount: 0,
      syncedAt: "x",
    });
    shell.setReply("mark_widget_usage_summary_synced", { syncedCount: 1 });
    service.getSettings.mockResolvedValue(bubbles("TODO", "MEMO"));
    await usage.runWidgetUsageSync();
    expect(service.saveUsageSummary).toHaveBeenCalledTimes(1);
    const sent = service.saveUsageSummary.mock.calls[0][0];
    expect(sent).toMatchObject({
      bubbleSettingId: "setting-TODO",
      deviceId: "fake-device-0001",
      interactionCount: 4,
      openCount: 0,
      rollupKey: "fake-device-0001:setting-TODO:2026-12-16:todo",
      summaryDate: "2026-12-16",
      visibleSeconds: 4,
    });
    expect(sent.syncedAt).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(callOf("mark_widget_usage_summary_synced")).toEqual({ rollupKeys: ["2026-12-16:todo"] });
    expect(names()).not.toContain("mark_widget_usage_summary_failed");
    expect(runEvents).toEqual([expect.objectContaining({ failedCount: 0, markedSyncedCount: 1, sentCount: 1, stagedCount: 2, status: "ready" })]);
  });

  it.each([
    ["no roll-up matches the settings", [rollup("memo")], bubbles("TODO"), "No staged widget usage rollups matched the current backend widget settings.", ["2026-12-16:memo"]],
    ["one matches and one does not", [rollup("todo"), rollup("memo")], bubbles("TODO"), "Some staged widget usage rollups failed or no longer match backend settings.", ["2026-12-16:memo"]],
  ])("%s: the unmatched are marked failed with the fixed text", async (_name, rollups, settings, text, failedKeys) => {
    shell.setReply("rollup_widget_usage", rollups);
    shell.setReply("sync_widget_usage_summary", { failedCount: 0, rollups, sentCount: 0, syncedAt: "x" });
    shell.setReply("mark_widget_usage_summary_synced", { syncedCount: 1 });
    service.getSettings.mockResolvedValue(settings);
    const result = await usage.syncLocalWidgetUsageSummaryToServer({ rollupKeys: rollups.map((r) => r.rollupKey) });
    expect(callOf("mark_widget_usage_summary_failed")).toEqual({ errorMessage: text, rollupKeys: failedKeys });
    if (rollups.length === 1) expect(result).toMatchObject({ status: "failed", message: text });
    else expect(result).toMatchObject({ status: "ready", message: "Synced 1 widget usage rollup to the backend; 1 remain pending.", data: { failedCount: 1, sentCount: 1 } });
  });

  it("every post rejected: all are marked failed and the pass fails", async () => {
    const rollups = [rollup("todo"), rollup("memo")];
    shell.setReply("sync_widget_usage_summary", { failedCount: 0, rollups, sentCount: 0, syncedAt: "x" });
    service.getSettings.mockResolvedValue(bubbles("TODO", "MEMO"));
    service.saveUsageSummary.mockRejectedValue(new Error("down"));
    const result = await usage.syncLocalWidgetUsageSummaryToServer({ rollupKeys: [] });
    expect(result).toMatchObject({ status: "failed", message: "All staged widget usage rollups failed to sync to the backend." });
    expect(callOf("mark_widget_usage_summary_failed").rollupKeys).toEqual(["2026-12-16:todo", "2026-12-16:memo"]);
  });

  it("counts rollups in its message: plural unless one", async () => {
    const rollups = [rollup("todo"), rollup("memo")];
    shell.setReply("sync_widget_usage_summary", { failedCount: 0, rollups, sentCount: 0, syncedAt: "x" });
    shell.setReply("mark_widget_usage_summary_synced", { syncedCount: 2 });
    service.getSettings.mockResolvedValue(bubbles("TODO", "MEMO"));
    const result = await usage.syncLocalWidgetUsageSummaryToServer({ rollupKeys: [] });
    expect(result.message).toBe("Synced 2 widget usage rollups to the backend.");
  });

  it("a failing roll-up posts only its status", async () => {
    shell.fail("rollup_widget_usage", "db lock failed");
    await usage.runWidgetUsageSync();
    expect(runEvents).toEqual([{ status: "failed" }]);
  });
});

describe("the usage loop", () => {
  it("runs 10 s after the start and every minute after", async () => {
    vi.useFakeTimers();
    usage.startWidgetUsageAutoSync();
    expect(usage.isWidgetUsageAutoSyncRunning()).toBe(true);
    await vi.advanceTimersByTimeAsync(9_999);
    expect(runEvents).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(runEvents).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(50_000);
    expect(runEvents).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(runEvents).toHaveLength(3);
  });

  it("hiding the page runs once more after the run in flight; the stop removes the listeners", async () => {
    vi.useFakeTimers();
    shell.delay("rollup_widget_usage", 500);
    usage.startWidgetUsageAutoSync();
    await vi.advanceTimersByTimeAsync(10_000);
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
    document.dispatchEvent(new Event("visibilitychange"));
    await vi.advanceTimersByTimeAsync(500);
    expect(runEvents).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(500);
    expect(runEvents).toHaveLength(2);
    await usage.stopWidgetUsageAutoSync();
    window.dispatchEvent(new Event("pagehide"));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(runEvents).toHaveLength(2);
    expect(usage.isWidgetUsageAutoSyncRunning()).toBe(false);
    delete (document as unknown as Record<string, unknown>).visibilityState;
  });

  it("a stop with a flush runs once more before the timers go", async () => {
    usage.startWidgetUsageAutoSync();
    await usage.stopWidgetUsageAutoSync({ flush: true });
    expect(runEvents).toHaveLength(1);
  });
});
