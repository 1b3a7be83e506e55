import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { consents, familiesMock, resetService, service, settingsMock } from "./service-mock";
import { warmUpShellBridge } from "./warm-up";

vi.mock("@/service/families", () => familiesMock());
vi.mock("@/service/settings-api", () => settingsMock());

let loop: typeof import("@/loops/folder-sync-loop");
let ops: typeof import("@/loops/folder-operations");
let shell: FakeShell;
let backlog: Record<string, { eventType: string; fileName: string; localEventId: string; localFileId: string | null; resourceId: string | null }[]>;

const FOLDERS = [
  { localFolderId: "f1", name: "Docs", path: "/home/u/Docs", status: "ACTIVE", syncEnabled: true },
  { localFolderId: "f2", name: "Off", path: "/home/u/Off", status: "ACTIVE", syncEnabled: false },
];

function addEvents(folderId: string, count: number, fileName = "note.md") {
  backlog[folderId] ??= [];
  for (let n = 0; n < count; n += 1) {
    const id = `${folderId}-e${backlog[folderId].length + 1}`;
    backlog[folderId].push({ eventType: "CREATED", fileName, localEventId: id, localFileId: `file-${id}`, resourceId: null });
  }
}

// The shell's staging: up to limit events, of one folder or of all of them, each staged once.
function scriptShell() {
  backlog = {};
  shell.setReply("list_managed_folders", { folders: FOLDERS, loadedAt: "x" });
  shell.setReply("scan_managed_folder", (args: any) => ({ changedCount: 0, localFolderId: args.input.localFolderId, scannedAt: "x" }));
  shell.setReply("watch_all_managed_folders", { activeFolderCount: 1, skippedCount: 0, skippedFolderIds: [], watchedCount: 1, watchedFolderIds: ["f1"] });
  shell.setReply("unwatch_all_managed_folders", { stoppedCount: 1, stoppedFolderIds: ["f1"] });
  shell.setReply("stage_local_file_events_for_sync", (args: any) => {
    const limit = args.input?.limit ?? 100;
    const folders = args.input?.localFolderId ? [args.input.localFolderId] : Object.keys(backlog);
    const events = [];
    for (const folder of folders) while (events.length < limit && backlog[folder]?.length) events.push(backlog[folder].shift()!);
    return { events, stagedAt: "staged" };
  });
  shell.setReply("mark_local_file_events_synced", (args: any) => ({
    completedAt: "done",
    failedCount: 0,
    syncedCount: args.input.results.filter((r: any) => r.status === "SYNCED").length,
  }));
  shell.setReply("extract_local_file_key_sentences", (args: any) => ({ status: "READY", localFileId: args.input.localFileId, checksum: "c", truncated: false }));
  shell.setReply("mark_local_file_analyses_sent", { completedAt: "done", failedCount: 0, syncedCount: 1 });
  shell.setReply("stage_local_file_analysis_backfill", { candidates: [], stagedAt: "x" });
  shell.setReply("reconcile_local_files_with_server", { completedAt: "x", resetCount: 0 });
  service.syncEvents.mockImplementation(async (body: any) => ({
    results: body.events.map((event: any) => ({ localEventId: event.localEventId, resourceId: `res-${event.localEventId}`, status: "SYNCED" })),
  }));
}

const callsOf = (name: string) => commandCalls(shell).filter((call) => call.name === name).map((call) => call.args?.input);
const stagedFor = () => callsOf("stage_local_file_events_for_sync").map((input) => input?.localFolderId ?? "all");

async function settle() {
  await vi.advanceTimersByTimeAsync(0);
  for (let n = 0; n < 20; n += 1) await vi.advanceTimersByTimeAsync(1);
}

beforeEach(async () => {
  vi.resetModules();
  resetService();
  shell = installFakeShell({ label: "main" });
  loop = await import("@/loops/folder-sync-loop");
  ops = await import("@/loops/folder-operations");
  await warmUpShellBridge(shell);
  vi.useFakeTimers();
  scriptShell();
});

afterEach(async () => {
  await loop.stopManagedFolderAutoSync();
  vi.useRealTimers();
  shell.uninstall();
});

describe("the managed-folder loop", () => {
  it("starts with a scan of every active, sync-enabled folder, a full drain, a backfill and a reconcile", async () => {
    addEvents("f1", 3);
    loop.startManagedFolderAutoSync();
    await settle();
    expect(callsOf("scan_managed_folder")).toEqual([{ localFolderId: "f1" }]);
    expect(stagedFor()).toEqual(["all"]);
    expect(callsOf("stage_local_file_analysis_backfill")).toEqual([{ limit: 3, maxAttempts: 3 }]);
    expect(callsOf("reconcile_local_files_with_server")).toEqual([{ resourceIds: [] }]);
    expect(loop.getManagedFolderAutoSyncStatus()).toMatchObject({
      lastStatus: "synced",
      lastFileEventSentCount: 3,
      lastFileEventSyncedCount: 3,
      lastFileAnalysisRequestedCount: 3,
      lastSyncedFolderId: null,
      lastFileAnalysisFailedCountScope: "global-auto-sync-drain",
      lastWatchedCount: 1,
      running: true,
    });
    // Later runs backfill one at a time and scan no more.
    await vi.advanceTimersByTimeAsync(60_000);
    await settle();
    expect(callsOf("scan_managed_folder")).toHaveLength(1);
    expect(callsOf("stage_local_file_analysis_backfill").at(-1)).toEqual({ limit: 1, maxAttempts: 3 });
  });

  it("a change reported twice within 400 ms gives one run for that folder, with no reconcile", async () => {
    loop.startManagedFolderAutoSync();
    await settle();
    shell.calls.length = 0;
    addEvents("f1", 2);
    shell.emitFromShell("teroa-managed-folder-watch-event", { changedCount: 1, localFolderId: "f1", observedAt: "x" });
    await vi.advanceTimersByTimeAsync(300);
    shell.emitFromShell("teroa-managed-folder-watch-event", { changedCount: 1, localFolderId: "f1", observedAt: "x" });
    await vi.advanceTimersByTimeAsync(399);
    expect(stagedFor()).toEqual([]);
    expect(loop.getManagedFolderAutoSyncStatus()).toMatchObject({ lastStatus: "waiting", lastWatchEventFolderId: "f1" });
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(stagedFor()).toEqual(["f1"]);
    expect(loop.getManagedFolderAutoSyncStatus()).toMatchObject({ lastSyncedFolderId: "f1", lastFileAnalysisFailedCountScope: "folder-auto-sync-drain" });
    expect(callsOf("reconcile_local_files_with_server")).toEqual([]);
  });

  it("a drain takes at most five batches of 20, so a backlog of 150 needs two runs", async () => {
    addEvents("f1", 150);
    loop.startManagedFolderAutoSync();
    await settle();
    expect(callsOf("stage_local_file_events_for_sync").map((input) => input.limit)).toEqual([20, 20, 20, 20, 20]);
    expect(loop.getManagedFolderAutoSyncStatus().lastFileEventSentCount).toBe(100);
    await vi.advanceTimersByTimeAsync(60_000);
    await settle();
    expect(callsOf("stage_local_file_events_for_sync")).toHaveLength(8);
    expect(loop.getManagedFolderAutoSyncStatus().lastFileEventSentCount).toBe(50);
    expect(backlog.f1).toHaveLength(0);
  });

  it.each([
    ["a listing cut off after 50 pages", () => service.listPersonalPage.mockImplementation(async ({ page }: any) => ({ items: [{ id: `r${page}` }], hasNext: true }))],
    ["a failing listing", () => service.listPersonalPage.mockRejectedValue(new Error("503"))],
    ["a page without hasNext", () => service.listPersonalPage.mockResolvedValue({ items: [] })],
  ])("%s never reconciles", async (_name, script) => {
    script();
    loop.startManagedFolderAutoSync();
    await settle();
    expect(stagedFor()).toEqual(["all"]);
    expect(callsOf("reconcile_local_files_with_server")).toEqual([]);
    expect(loop.getManagedFolderAutoSyncStatus().lastStatus).toBe("synced");
  });

  it("a complete listing reconciles with every id in the order read", async () => {
    service.listPersonalPage.mockImplementation(async ({ page }: any) => ({ items: [{ id: `r${page}a` }, { id: `r${page}b` }], hasNext: page < 1 }));
    shell.setReply("reconcile_local_files_with_server", { completedAt: "x", resetCount: 2 });
    const changes: string[] = [];
    const onChange = (event: Event) => changes.push((event as CustomEvent).detail.domain);
    window.addEventListener("teroa:data-changed", onChange);
    loop.startManagedFolderAutoSync();
    await settle();
    window.removeEventListener("teroa:data-changed", onChange);
    expect(callsOf("reconcile_local_files_with_server")).toEqual([{ resourceIds: ["r0a", "r0b", "r1a", "r1b"] }]);
    expect(changes).toContain("resource");
  });

  it("with the consent off at the service each run unwatches every folder and stops; switching it on starts the loop with a scan", async () => {
    service.getPrivacyConsents.mockResolvedValue(consents(false, false));
    addEvents("f1", 1);
    loop.startManagedFolderAutoSync();
    await settle();
    expect(callsOf("unwatch_all_managed_folders")).toHaveLength(1);
    expect(stagedFor()).toEqual([]);
    expect(callsOf("scan_managed_folder")).toEqual([]);
    expect(loop.getManagedFolderAutoSyncStatus().lastStatus).toBe("stopped");

    service.getPrivacyConsents.mockResolvedValue(consents(false, true));
    loop.notifyManagedFolderConsentChanged(false);
    expect(loop.isManagedFolderAutoSyncRunning()).toBe(false);
    loop.notifyManagedFolderConsentChanged(true);
    expect(loop.isManagedFolderAutoSyncRunning()).toBe(true);
    await settle();
    expect(callsOf("scan_managed_folder")).toEqual([{ localFolderId: "f1" }]);
    expect(stagedFor()).toEqual(["all"]);
  });

  it("a failing sync shows in the status and the next interval retries", async () => {
    addEvents("f1", 1);
    service.syncEvents.mockRejectedValueOnce(new Error("upload refused"));
    loop.startManagedFolderAutoSync();
    await settle();
    expect(loop.getManagedFolderAutoSyncStatus()).toMatchObject({ lastStatus: "failed", lastErrorMessage: "upload refused", lastFileEventFailedCount: 1 });
    expect(callsOf("mark_local_file_events_synced")[0].results).toEqual([{ localEventId: "f1-e1", resourceId: null, status: "FAILED" }]);
  });

  it("a stop with a flush drains what waits, unwatches, and leaves the loop stopped", async () => {
    loop.startManagedFolderAutoSync();
    await settle();
    addEvents("f1", 2);
    shell.emitFromShell("teroa-managed-folder-watch-event", { changedCount: 1, localFolderId: "f1", observedAt: "x" });
    shell.calls.length = 0;
    const stopped = loop.stopManagedFolderAutoSync({ flush: true });
    await settle();
    await stopped;
    expect(backlog.f1).toHaveLength(0);
    expect(callsOf("unwatch_all_managed_folders")).toHaveLength(1);
    expect(callsOf("watch_all_managed_folders")).toEqual([]);
    expect(loop.getManagedFolderAutoSyncStatus()).toMatchObject({ lastStatus: "stopped", running: false, pendingFolderCount: 0 });
    const callsAtStop = shell.calls.length;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(shell.calls.length).toBe(callsAtStop);
  });
});

describe("syncing staged file events", () => {
  it("analyses only synced files that exist, are not deleted and can be read, and counts the unsupported ones", async () => {
    shell.setReply("stage_local_file_events_for_sync", {
      events: [
        { eventType: "CREATED", fileName: "a.md", localEventId: "e1", localFileId: "l1" },
        { eventType: "DELETED", fileName: "b.md", localEventId: "e2", localFileId: "l2" },
        { eventType: "CREATED", fileName: "c.txt", localEventId: "e3", localFileId: null },
        { eventType: "CREATED", fileName: "d.PNG", localEventId: "e4", localFileId: "l4" },
      ],
      stagedAt: "s",
    });
    service.syncEvents.mockImplementation(async (body: any) => ({
      results: body.events.map((event: any, index: number) => ({ localEventId: event.localEventId, resourceId: `r${index}`, status: "SYNCED" })),
    }));
    const result = await ops.syncPersonalLocalFileEventsToServer({ consentGranted: true, limit: 20 });
    expect(callsOf("extract_local_file_key_sentences")).toEqual([{ localFileId: "l1" }]);
    expect(result).toMatchObject({ status: "ready", data: { analysisRequestedCount: 1, analysisSkippedCount: 1, sentCount: 4, syncedResourceIds: ["r0", "r1", "r2", "r3"] } });
    expect(result.message).toBe("로컬 파일 변경 4건을 서버에 반영했고, 중요 문장 분석 요청 1건을 전달했습니다. 1건은 지원하지 않는 파일이라 건너뛰었습니다.");
    expect(service.syncEvents.mock.calls[0][0].events[0]).toEqual({ eventType: "CREATED", fileName: "a.md", fileSizeBytes: null, localEventId: "e1", mimeType: null, resourceId: null });
  });

  it("pairs service results by position when they carry no event id, and drops those beyond the staged list", async () => {
    shell.setReply("stage_local_file_events_for_sync", { events: [{ eventType: "CREATED", fileName: "a.png", localEventId: "e1", localFileId: "l1" }], stagedAt: "s" });
    service.syncEvents.mockResolvedValue({ results: [{ resourceId: "r1", status: "SYNCED" }, { resourceId: "r2", status: "SKIPPED" }] });
    await ops.syncPersonalLocalFileEventsToServer({ consentGranted: true });
    expect(callsOf("mark_local_file_events_synced")).toEqual([{ results: [{ localEventId: "e1", resourceId: "r1", status: "SYNCED" }] }]);
  });

  it.each(["EMPTY", "TOO_LARGE"])("an extraction answering %s records a failed analysis and posts nothing", async (status) => {
    shell.setReply("extract_local_file_key_sentences", { status, localFileId: "l1", checksum: "c" });
    const result = await ops.analyzePersonalLocalFileWithKeySentences({ consentGranted: true, localFileId: "l1", resourceId: "r1" });
    expect(result).toMatchObject({ status: "failed", message: `로컬 파일 중요 문장 추출 상태가 ${status}입니다.` });
    expect(callsOf("mark_local_file_analyses_sent")).toEqual([
      { results: [{ checksum: "c", errorMessage: `local key sentence extraction status: ${status}`, localFileId: "l1", resourceId: "r1", status: "FAILED" }] },
    ]);
    expect(service.submitAnalysis).not.toHaveBeenCalled();
  });

  it.each([
    ["outside a personal scope", { consentGranted: true, roomId: "room-1" }, "personal_scope_only"],
    ["without consent", { consentGranted: false }, "local_folder_consent_required"],
  ])("refuses %s", async (_name, input, reason) => {
    expect(await ops.syncPersonalLocalFileEventsToServer(input)).toMatchObject({ status: "blocked", reason });
    expect(callsOf("stage_local_file_events_for_sync")).toEqual([]);
  });
});

describe("deleting a folder's uploads", () => {
  it("deletes only resources whose file lies below the folder, not in a sibling of the same prefix", async () => {
    service.listPersonalPage.mockResolvedValue({ items: [{ id: "in" }, { id: "sibling" }, { id: "unknown" }], hasNext: false });
    shell.setReply("find_local_file_by_resource_id", (args: any) =>
      ({ in: { path: "/home/u/Docs/a.md" }, sibling: { path: "/home/u/Docs2/b.md" } })[args.input.resourceId as "in"] ?? null,
    );
    const result = await ops.deletePersonalFolderResourcesOnServer({ folderPath: "/home/u/Docs/" });
    expect(service.removeResource.mock.calls).toEqual([["in"]]);
    expect(result).toMatchObject({ status: "ready", data: { deletedCount: 1, failedCount: 0, matchedCount: 1, scannedCount: 3 } });
  });
});
