import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { warmUpShellBridge } from "./warm-up";
import { consents, familiesMock, resetService, service, settingsMock } from "./service-mock";

vi.mock("@/service/families", () => familiesMock());
vi.mock("@/service/settings-api", () => settingsMock());

let record: typeof import("@/loops/activity-record");
let capture: typeof import("@/loops/activity-capture");
let shell: FakeShell;
let focus: { appName: string; windowTitle: string | null };
let seen: { key: string; since: number } | null;
let nextRowId: number;

const T0 = Date.parse("2026-12-16T09:00:00.000Z");

function focusOn(appName: string, windowTitle: string | null = "plan.md") {
  focus = { appName, windowTitle };
}

// The shell's capture: the foreground app and how long it has been in front since a read first saw
// it there (a read that sees a new focus answers a dwell of 0).
function scriptShell() {
  nextRowId = 1;
  seen = null;
  shell.setReply("read_activity_context", () => {
    const key = `${focus.appName}|${focus.windowTitle}`;
    if (seen?.key !== key) seen = { key, since: Date.now() };
    return {
      appName: focus.appName,
      windowTitle: focus.windowTitle,
      capturedAt: new Date(Date.now()).toISOString(),
      durationSeconds: (Date.now() - seen.since) / 1000,
    };
  });
  shell.setReply("record_activity_context", () => ({ localActivityId: `row-${nextRowId++}`, recordedAt: "x", syncStatus: "LOCAL_ONLY" }));
}

const recordedDurations = () => service.reportCurrentApp.mock.calls.map((call) => call[0].durationSeconds);
const callsOf = (name: string) => commandCalls(shell).filter((call) => call.name === name).map((call) => call.args?.input);

beforeEach(async () => {
  vi.resetModules();
  resetService();
  shell = installFakeShell({ label: "main" });
  record = await import("@/loops/activity-record");
  capture = await import("@/loops/activity-capture");
  await warmUpShellBridge(shell);
  vi.useFakeTimers({ now: T0 });
  focusOn("Editor");
  scriptShell();
});

afterEach(async () => {
  await capture.stopActivityAutoCapture();
  vi.useRealTimers();
  shell.uninstall();
});

describe("the capture loop's dwell records", () => {
  it("the same focus for 90 s with ticks every 30 s gives records of 30 s each", async () => {
    capture.startActivityAutoCapture();
    await vi.advanceTimersByTimeAsync(90_000);
    expect(recordedDurations()).toEqual([30, 30, 30]);
    const first = service.reportCurrentApp.mock.calls[0][0];
    expect(first).toMatchObject({ appName: "Editor", windowTitle: "plan.md", localActivityId: "row-1", roomId: null });
    expect(Date.parse(first.endedAt) - Date.parse(first.startedAt)).toBe(30_000);
    expect(callsOf("mark_activity_context_synced")).toContainEqual({ localActivityId: "row-1", serverActivityLogId: "log-1", status: "SYNCED" });
    expect(capture.getActivityAutoCaptureStatus()).toMatchObject({ lastStatus: "recorded", lastAppName: "Editor", running: true });
  });

  it("a focus change records nothing at the first tick and the whole dwell at the next", async () => {
    capture.startActivityAutoCapture();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(recordedDurations()).toEqual([30]);
    focusOn("Browser", null);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(recordedDurations()).toEqual([30]);
    expect(capture.getActivityAutoCaptureStatus().lastStatus).toBe("waiting");
    await vi.advanceTimersByTimeAsync(30_000);
    expect(recordedDurations()).toEqual([30, 30]);
    expect(service.reportCurrentApp.mock.calls[1][0]).toMatchObject({ appName: "Browser", windowTitle: null });
  });

  it("after a pause of more than 120 s in the same focus the first pass records nothing and the next one the time since", async () => {
    const pass = () => record.recordCurrentActivityContext({ consentGranted: true, recordMode: "incremental", roomId: "room-1" });
    expect((await pass()).status).toBe("blocked");
    await vi.advanceTimersByTimeAsync(30_000);
    expect((await pass()).status).toBe("ready");
    await vi.advanceTimersByTimeAsync(150_000);
    expect(await pass()).toMatchObject({ status: "blocked", reason: "activity_no_new_duration" });
    await vi.advanceTimersByTimeAsync(30_000);
    expect((await pass()).status).toBe("ready");
    expect(recordedDurations()).toEqual([30, 30]);
    expect(service.reportCurrentApp.mock.calls[1][0].roomId).toBe("room-1");
  });

  it("the checkpoint is kept in the shell, so a reloaded page counts from it", async () => {
    await record.recordCurrentActivityContext({ consentGranted: true, recordMode: "incremental" });
    await vi.advanceTimersByTimeAsync(40_000);
    await record.recordCurrentActivityContext({ consentGranted: true, recordMode: "incremental" });
    vi.resetModules();
    const reloaded = await import("@/loops/activity-record");
    await vi.advanceTimersByTimeAsync(20_000);
    await reloaded.recordCurrentActivityContext({ consentGranted: true, recordMode: "incremental" });
    expect(recordedDurations()).toEqual([40, 20]);
  });

  it("a whole-dwell pass records everything, and a failed post marks the row failed but moves the checkpoint on", async () => {
    await record.recordCurrentActivityContext({ consentGranted: true, recordMode: "full" });
    await vi.advanceTimersByTimeAsync(50_000);
    service.reportCurrentApp.mockRejectedValueOnce(new Error("service down"));
    expect(await record.recordCurrentActivityContext({ consentGranted: true, recordMode: "full" })).toMatchObject({ status: "failed", message: "service down" });
    expect(callsOf("mark_activity_context_synced")).toContainEqual({ localActivityId: "row-2", status: "FAILED" });
    await vi.advanceTimersByTimeAsync(10_000);
    await record.recordCurrentActivityContext({ consentGranted: true, recordMode: "incremental" });
    expect(recordedDurations()).toEqual([0, 50, 10]);
  });
});

describe("consent", () => {
  it.each([
    ["the caller has none", false, true],
    ["the service has it off", true, false],
  ])("%s: the shell's capture is switched off and the pass is blocked", async (_name, callerConsent, serviceConsent) => {
    service.getPrivacyConsents.mockResolvedValue(consents(serviceConsent, false));
    const result = await record.recordCurrentActivityContext({ consentGranted: callerConsent, recordMode: "incremental" });
    expect(result).toMatchObject({ status: "blocked", reason: "activity_consent_required" });
    expect(callsOf("set_activity_context_consent")).toEqual([{ enabled: false }]);
    expect(callsOf("read_activity_context")).toEqual([]);
  });

  it("switched off at the service while the loop runs: the next pass is blocked and the status says so", async () => {
    capture.startActivityAutoCapture();
    await vi.advanceTimersByTimeAsync(10_000);
    // The loop's own reading of the consent is a minute old at most; the pass asks the service anew.
    service.getPrivacyConsents.mockResolvedValue(consents(false, false));
    await vi.advanceTimersByTimeAsync(20_000);
    expect(recordedDurations()).toEqual([]);
    expect(capture.getActivityAutoCaptureStatus().lastStatus).toBe("blocked");
    expect(callsOf("read_activity_context")).toHaveLength(1);
    expect(callsOf("set_activity_context_consent").at(-1)).toEqual({ enabled: false });
  });

  it("switched off through the settings: the loop stops at once and starts again when switched on", async () => {
    const seen: string[] = [];
    const unsubscribe = capture.subscribeActivityAutoCaptureStatus((status) => seen.push(status.lastStatus));
    capture.startActivityAutoCapture();
    await vi.advanceTimersByTimeAsync(30_000);
    capture.notifyActivityConsentChanged(false);
    expect(capture.isActivityAutoCaptureRunning()).toBe(false);
    expect(capture.getActivityAutoCaptureStatus()).toMatchObject({ lastStatus: "stopped", running: false });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(recordedDurations()).toEqual([30]);
    capture.notifyActivityConsentChanged(true);
    expect(capture.isActivityAutoCaptureRunning()).toBe(true);
    unsubscribe();
    expect(seen[0]).toBe("idle");
    expect(seen).toContain("stopped");
  });
});

describe("resending buffered records", () => {
  it("posts each staged row and marks it, counting the ones that fail", async () => {
    shell.setReply("stage_activity_contexts_for_sync", {
      activities: [
        { localActivityId: "a", appName: "Editor", durationSeconds: 10, startedAt: "s", endedAt: "e" },
        { localActivityId: "b", appName: "Mail", startedAt: "s", endedAt: "e" },
      ],
      stagedAt: "t",
    });
    service.reportCurrentApp.mockResolvedValueOnce({ id: "log-a" }).mockRejectedValueOnce(new Error("no"));
    const result = await record.syncLocalActivityBufferToServer({ consentGranted: true, limit: 20 });
    expect(result).toMatchObject({ status: "ready", data: { failedCount: 1, sentCount: 1, stagedCount: 2 } });
    expect(service.reportCurrentApp.mock.calls[1][0]).toMatchObject({ durationSeconds: null, roomId: null, windowTitle: null });
    expect(callsOf("mark_activity_context_synced")).toEqual([
      { localActivityId: "a", serverActivityLogId: "log-a", status: "SYNCED" },
      { localActivityId: "b", status: "FAILED" },
    ]);
  });

  it("without consent it does nothing", async () => {
    expect(await record.syncLocalActivityBufferToServer({ limit: 5 })).toMatchObject({ status: "blocked", reason: "activity_consent_required" });
    expect(callsOf("stage_activity_contexts_for_sync")).toEqual([]);
  });
});

describe("the stop", () => {
  it("flushes the dwell so far, switches the shell's consent off and resets the checkpoint", async () => {
    capture.startActivityAutoCapture();
    await vi.advanceTimersByTimeAsync(45_000);
    await capture.stopActivityAutoCapture({ flush: true });
    expect(recordedDurations()).toEqual([30, 15]);
    expect(callsOf("set_activity_context_consent").at(-1)).toEqual({ enabled: false });
    expect(capture.getActivityAutoCaptureStatus()).toMatchObject({ lastStatus: "stopped", running: false });
    const stored = callsOf("store_widget_pref").filter((input) => input.kind === "activity_incremental_checkpoint").at(-1);
    expect(stored.valueJson).toBe("{}");
  });
});
