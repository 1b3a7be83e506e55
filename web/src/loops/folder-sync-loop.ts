// The managed-folder sync loop: a full run every 60 s and a run for a folder 400 ms after its
// watcher last reported a change. A run watches the folders, scans them once after the start,
// drains their staged file events (five batches of 20 at most per drain), backfills missing
// analyses and, after a full drain, lets the shell forget resource ids the service no longer has.
// It runs only in the main window's page and takes no lease.
import { settingsApi } from "@/service/settings-api";
import { tauriCommands } from "@/shell/bridge/commands";
import { listenManagedFolderWatchEvents, type Unsubscribe } from "@/shell/bridge/events";
import { listPersonalManagedFolders, scanPersonalManagedFolder } from "@/shell/bridge/folder-adapters";
import { notifyDataChanged } from "@/shell/bridge/page-events";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { backfillPersonalLocalFileAnalyses, listAllPersonalResources, syncPersonalLocalFileEventsToServer } from "./folder-operations";
import { utcNowText } from "./times";

export const FOLDER_RUN_INTERVAL_MS = 60_000;
export const WATCH_DEBOUNCE_MS = 400;
export const DRAIN_BATCH_SIZE = 20;
export const DRAIN_MAX_BATCHES = 5;
export const FOLDER_CONSENT_CACHE_MS = 60_000;
export const FOLDER_RUN_FAILED = "Managed folder auto-sync failed; retrying on the next watch event or interval.";

export type ManagedFolderAutoSyncState = "idle" | "syncing" | "waiting" | "synced" | "failed" | "stopped";

export interface ManagedFolderAutoSyncStatus {
  lastStatus: ManagedFolderAutoSyncState;
  running: boolean;
  pendingFolderCount: number;
  pendingFullSyncRequested: boolean;
  lastAttemptAt?: string;
  lastSuccessAt?: string;
  lastErrorMessage?: string;
  lastStartupScanFailedCount?: number;
  lastFileEventSentCount?: number;
  lastFileEventSyncedCount?: number;
  lastFileEventSkippedCount?: number;
  lastFileEventFailedCount?: number;
  lastFileAnalysisRequestedCount?: number;
  lastFileAnalysisFailedCount?: number;
  lastFileAnalysisFailedCountScope?: "global-auto-sync-drain" | "folder-auto-sync-drain";
  lastSyncedFolderId?: string | null;
  lastWatchEventFolderId?: string;
  lastWatchedCount?: number;
  lastWatchedFolderIds?: string[];
  lastSkippedCount?: number;
  lastSkippedFolderIds?: string[];
}

let status: ManagedFolderAutoSyncStatus = { lastStatus: "idle", pendingFolderCount: 0, pendingFullSyncRequested: false, running: false };
let interval: ReturnType<typeof setInterval> | null = null;
let runInFlight: Promise<void> | null = null;
let fullSyncRequested = false;
const waitingFolders = new Set<string>();
const debounceTimers = new Map<string, ReturnType<typeof setTimeout>>();
let subscription: Unsubscribe | null = null;
let subscribing = false;
let subscriptionGeneration = 0;
let startupScanDone = false;
let backfillRan = false;
let stopped = true;
let cachedConsent: { enabled: boolean; readAt: number } | null = null;
let consentGeneration = 0;

export function getManagedFolderAutoSyncStatus(): ManagedFolderAutoSyncStatus {
  return { ...status };
}

export function isManagedFolderAutoSyncRunning(): boolean {
  return interval !== null;
}

// Fields given as undefined are cleared; the pending counts and running are recomputed.
function setStatus(change: Partial<ManagedFolderAutoSyncStatus>): void {
  const next: ManagedFolderAutoSyncStatus = { ...status, ...change };
  for (const [key, value] of Object.entries(change)) if (value === undefined) delete (next as unknown as Record<string, unknown>)[key];
  next.pendingFolderCount = waitingFolders.size;
  next.pendingFullSyncRequested = fullSyncRequested;
  next.running = change.running ?? interval !== null;
  status = next;
}

async function readConsent(): Promise<boolean> {
  if (cachedConsent && Date.now() - cachedConsent.readAt < FOLDER_CONSENT_CACHE_MS) return cachedConsent.enabled;
  const enabled = (await settingsApi.getPrivacyConsents("folder-sync")).localFolderEnabled;
  cachedConsent = { enabled, readAt: Date.now() };
  return enabled;
}

const unwatchQuietly = () => tauriCommands.unwatchAllManagedFolders().then(
  () => {},
  () => {},
);

function clearDebounceTimers(): void {
  for (const timer of debounceTimers.values()) clearTimeout(timer);
  debounceTimers.clear();
}

function endSubscription(): void {
  subscriptionGeneration += 1;
  subscribing = false;
  const remove = subscription;
  subscription = null;
  remove?.();
}

function onWatchEvent(event: { localFolderId?: unknown } | null): void {
  const folderId = typeof event?.localFolderId === "string" ? event.localFolderId : null;
  if (!folderId) return;
  setStatus({ lastStatus: "waiting", lastWatchEventFolderId: folderId });
  const earlier = debounceTimers.get(folderId);
  if (earlier) clearTimeout(earlier);
  debounceTimers.set(
    folderId,
    setTimeout(() => {
      debounceTimers.delete(folderId);
      void requestManagedFolderRun(folderId);
    }, WATCH_DEBOUNCE_MS),
  );
}

function subscribe(): void {
  if (subscription || subscribing) return;
  const generation = ++subscriptionGeneration;
  subscribing = true;
  listenManagedFolderWatchEvents(onWatchEvent).then(
    (remove) => {
      if (generation !== subscriptionGeneration) {
        remove();
        return;
      }
      subscribing = false;
      subscription = remove;
    },
    () => {
      if (generation === subscriptionGeneration) subscribing = false;
    },
  );
}

// Answers whether the run may go on.
async function ensureWatching(): Promise<boolean> {
  if (!(await readConsent())) {
    endSubscription();
    clearDebounceTimers();
    await unwatchQuietly();
    return false;
  }
  if (!stopped) {
    subscribe();
    try {
      const watched = (await tauriCommands.watchAllManagedFolders()) ?? {};
      setStatus({
        lastWatchedCount: watched.watchedCount,
        lastWatchedFolderIds: watched.watchedFolderIds,
        lastSkippedCount: watched.skippedCount,
        lastSkippedFolderIds: watched.skippedFolderIds,
      });
    } catch {
      // Watching is retried on the next run.
    }
  }
  return true;
}

async function startupScan(): Promise<void> {
  const listed = await listPersonalManagedFolders();
  let failures = 0;
  if (listed.status !== "ready") failures = 1;
  else {
    const folders = ((listed.data as { folders?: { localFolderId: string; status?: string; syncEnabled?: boolean }[] }).folders ?? []).filter(
      (folder) => folder.status === "ACTIVE" && folder.syncEnabled,
    );
    for (const folder of folders) {
      const scanned = await scanPersonalManagedFolder({ consentGranted: true, localFolderId: folder.localFolderId }).catch(() => null);
      if (!scanned || scanned.status !== "ready") failures += 1;
    }
  }
  setStatus({ lastStartupScanFailedCount: failures });
  startupScanDone = failures === 0;
  fullSyncRequested = true;
}

async function drain(folderId: string | null): Promise<void> {
  const sums = { sent: 0, synced: 0, skipped: 0, failed: 0, analysisRequested: 0, analysisFailed: 0 };
  let errorMessage: string | undefined;
  for (let batch = 0; batch < DRAIN_MAX_BATCHES; batch += 1) {
    const result = await syncPersonalLocalFileEventsToServer({
      consentGranted: true,
      limit: DRAIN_BATCH_SIZE,
      ...(folderId ? { localFolderId: folderId } : {}),
    });
    if (result.status !== "ready") {
      sums.failed += 1;
      errorMessage = result.message;
      break;
    }
    const data = result.data;
    sums.sent += data.sentCount;
    sums.synced += data.syncedCount;
    sums.skipped += data.skippedCount;
    sums.failed += data.failedCount;
    sums.analysisRequested += data.analysisRequestedCount;
    sums.analysisFailed += data.analysisFailedCount;
    if (data.sentCount < DRAIN_BATCH_SIZE) break;
  }
  setStatus({
    lastFileEventSentCount: sums.sent,
    lastFileEventSyncedCount: sums.synced,
    lastFileEventSkippedCount: sums.skipped,
    lastFileEventFailedCount: sums.failed,
    lastFileAnalysisRequestedCount: sums.analysisRequested,
    lastFileAnalysisFailedCount: sums.analysisFailed,
    lastErrorMessage: errorMessage,
    lastStatus: sums.failed > 0 ? "failed" : "synced",
    ...(sums.failed > 0 ? {} : { lastSuccessAt: utcNowText() }),
    lastFileAnalysisFailedCountScope: folderId ? "folder-auto-sync-drain" : "global-auto-sync-drain",
    lastSyncedFolderId: folderId,
  });
}

// Only a listing that ended with hasNext false may take resource ids away: a cut-off or failed one
// would clear the ids of files the service still has.
async function reconcile(): Promise<void> {
  try {
    const listing = await listAllPersonalResources();
    if (!listing.complete) return;
    const reply = (await tauriCommands.reconcileLocalFilesWithServer({ resourceIds: listing.items.map((item) => item.id) })) ?? {};
    if (Number(reply.resetCount) > 0) notifyDataChanged("resource");
  } catch {
    // The next full drain tries again.
  }
}

async function folderRun(): Promise<void> {
  try {
    const generation = consentGeneration;
    const mayGoOn = await ensureWatching();
    if (!mayGoOn || generation !== consentGeneration) {
      fullSyncRequested = false;
      waitingFolders.clear();
      setStatus({ lastStatus: "stopped" });
      return;
    }
    if (!startupScanDone) await startupScan();
    let fullDrained = false;
    while (fullSyncRequested || waitingFolders.size > 0) {
      if (fullSyncRequested) {
        fullSyncRequested = false;
        waitingFolders.clear();
        await drain(null);
        fullDrained = true;
      } else {
        const folderId = waitingFolders.values().next().value as string;
        waitingFolders.delete(folderId);
        await drain(folderId);
      }
    }
    await backfillPersonalLocalFileAnalyses({ consentGranted: true, limit: backfillRan ? 1 : 3, maxAttempts: 3 });
    backfillRan = true;
    if (fullDrained) await reconcile();
  } catch {
    cachedConsent = null;
    fullSyncRequested = false;
    waitingFolders.clear();
    startupScanDone = false;
    setStatus({ lastErrorMessage: FOLDER_RUN_FAILED, lastStatus: "failed" });
  }
}

// A request names a folder, or none for a full sync. During a run it is folded into that run or
// into the one that follows it.
export function requestManagedFolderRun(folderId?: string | null): Promise<void> {
  if (folderId) waitingFolders.add(folderId);
  else fullSyncRequested = true;
  setStatus({ lastAttemptAt: utcNowText(), lastErrorMessage: undefined, lastStatus: "syncing" });
  if (runInFlight) return runInFlight;
  const run = folderRun().finally(() => {
    if (runInFlight === run) runInFlight = null;
    if (!stopped && (fullSyncRequested || waitingFolders.size > 0)) void requestManagedFolderRun();
  });
  runInFlight = run;
  return run;
}

export async function flushManagedFolderAutoSync(): Promise<void> {
  await requestManagedFolderRun().catch(() => {});
}

export function startManagedFolderAutoSync(): void {
  if (!isTauriRuntime() || interval !== null) return;
  stopped = false;
  interval = setInterval(() => void requestManagedFolderRun(), FOLDER_RUN_INTERVAL_MS);
  setStatus({ lastErrorMessage: undefined, lastStatus: "syncing", running: true });
  void requestManagedFolderRun();
}

export async function stopManagedFolderAutoSync(options: { flush?: boolean } = {}): Promise<void> {
  stopped = true;
  const busy = runInFlight !== null || fullSyncRequested || waitingFolders.size > 0 || debounceTimers.size > 0;
  if (options.flush && busy) {
    if (runInFlight) await runInFlight.catch(() => {});
    await flushManagedFolderAutoSync();
  }
  if (interval !== null) clearInterval(interval);
  interval = null;
  clearDebounceTimers();
  endSubscription();
  if (isTauriRuntime()) await unwatchQuietly();
  if (options.flush && isTauriRuntime()) await flushManagedFolderAutoSync();
  runInFlight = null;
  startupScanDone = false;
  backfillRan = false;
  fullSyncRequested = false;
  waitingFolders.clear();
  clearDebounceTimers();
  cachedConsent = null;
  setStatus({ lastStatus: "stopped", running: false });
}

export function notifyManagedFolderConsentChanged(enabled: boolean): void {
  cachedConsent = { enabled, readAt: Date.now() };
  consentGeneration += 1;
  if (!enabled) {
    if (interval !== null) clearInterval(interval);
    interval = null;
    fullSyncRequested = false;
    waitingFolders.clear();
    clearDebounceTimers();
    startupScanDone = false;
    backfillRan = false;
    endSubscription();
    if (isTauriRuntime()) void unwatchQuietly();
    setStatus({ lastStatus: "stopped", running: false });
  } else if (interval === null) startManagedFolderAutoSync();
}
