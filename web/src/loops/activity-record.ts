// One capture-and-record pass of the user's foreground application, and the resend of buffered
// records that earlier failed. The shell captures and buffers; this page posts to the service and
// tells the shell how each post went. Only the dwell not yet recorded is sent in incremental mode,
// measured against a checkpoint kept beside the leases in the shell's preference table.
import { t } from "@/i18n/messages";
import { activityApi } from "@/service/families";
import { settingsApi } from "@/service/settings-api";
import { blocked, failed, getErrorMessage, ready, runTauriAdapter, unavailable, type LocalAdapterResult } from "@/shell/bridge/adapters";
import { tauriCommands } from "@/shell/bridge/commands";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { LEASE_CACHE_KEY, RECORD_LEASE, pageLeases } from "./leases";
import { utcNowText } from "./times";

export const LOCAL_ACTIVITY_RECORDED_EVENT = "teroa:local-activity-recorded";
export const LOCAL_ACTIVITY_SYNCED_EVENT = "teroa:local-activity-synced";
export const CHECKPOINT_KIND = "activity_incremental_checkpoint";
export const CHECKPOINT_STALE_MS = 120_000;
export const NATIVE_CONSENT_OFF_FAILED = "Failed to disable native activity consent";

const RECORD_COMMAND = "record_activity_context";
const READ_COMMAND = "read_activity_context";
const STAGE_COMMAND = "stage_activity_contexts_for_sync";
const RESEND_LIMIT_AROUND_READ = 10;

export interface ActivityCheckpoint {
  capturedAtMs: number;
  focusKey: string;
  recordedDurationSeconds: number;
}

export interface ActivityContextSnapshot {
  appName: string;
  capturedAt?: string;
  durationSeconds?: number;
  windowTitle?: string | null;
}

export interface ActivitySyncCounts {
  failedCount: number;
  sentCount: number;
  stagedCount: number;
  syncedAt: string;
}

export const focusKeyOf = (appName: string, windowTitle: string | null | undefined) => `${appName}\u0000${windowTitle ?? ""}`;

let checkpoint: ActivityCheckpoint | null = null;
let recordPassRunning = false;

function parseCheckpoint(value: unknown): ActivityCheckpoint | null {
  const record = value as Partial<ActivityCheckpoint> | null;
  if (!record || typeof record.focusKey !== "string") return null;
  if (typeof record.capturedAtMs !== "number" || typeof record.recordedDurationSeconds !== "number") return null;
  return {
    capturedAtMs: record.capturedAtMs,
    focusKey: record.focusKey,
    recordedDurationSeconds: Math.max(0, Math.trunc(record.recordedDurationSeconds)),
  };
}

async function loadCheckpoint(): Promise<ActivityCheckpoint | null> {
  if (checkpoint) return checkpoint;
  if (!isTauriRuntime()) return null;
  try {
    const row = await tauriCommands.readWidgetPref({ cacheKey: LEASE_CACHE_KEY, kind: CHECKPOINT_KIND });
    checkpoint = typeof row?.valueJson === "string" ? parseCheckpoint(JSON.parse(row.valueJson)) : null;
  } catch {
    checkpoint = null;
  }
  return checkpoint;
}

async function saveCheckpoint(next: ActivityCheckpoint | null): Promise<void> {
  checkpoint = next;
  if (!isTauriRuntime()) return;
  const valueJson = next ? JSON.stringify(next) : "{}";
  await tauriCommands.storeWidgetPref({ cacheKey: LEASE_CACHE_KEY, kind: CHECKPOINT_KIND, valueJson }).catch(() => {});
}

export function resetIncrementalActivityCheckpoint(): Promise<void> {
  return saveCheckpoint(null);
}

// The dwell not yet recorded for this focus, or null when there is none. A checkpoint of the same
// focus older than 120 s means the user was away: nothing is recorded and counting starts again.
export async function newDwellSince(appName: string, windowTitle: string | null | undefined, dwellSeconds: number, capturedAtMs: number) {
  const focusKey = focusKeyOf(appName, windowTitle);
  const stored = await loadCheckpoint();
  const applies = stored && stored.focusKey === focusKey ? stored : null;
  let seconds = dwellSeconds;
  if (applies) {
    if (Math.max(0, capturedAtMs - applies.capturedAtMs) > CHECKPOINT_STALE_MS) {
      await saveCheckpoint({ capturedAtMs: Date.now(), focusKey, recordedDurationSeconds: dwellSeconds });
      return null;
    }
    seconds = dwellSeconds - Math.min(applies.recordedDurationSeconds, dwellSeconds);
  }
  if (seconds <= 0) return null;
  return { durationSeconds: seconds, endedAt: new Date(capturedAtMs).toISOString(), startedAt: new Date(capturedAtMs - seconds * 1000).toISOString() };
}

function postSyncedEvent(detail: ActivitySyncCounts): void {
  window.dispatchEvent(new CustomEvent(LOCAL_ACTIVITY_SYNCED_EVENT, { detail }));
}

async function serviceActivityConsent(): Promise<boolean> {
  try {
    return (await settingsApi.getPrivacyConsents()).activityDetectionEnabled;
  } catch {
    return false;
  }
}

const markFailedQuietly = (localActivityId: unknown) =>
  tauriCommands.markActivityContextSynced({ localActivityId, status: "FAILED" }).then(
    () => {},
    () => {},
  );

export async function syncLocalActivityBufferToServer(input: { consentGranted?: boolean; limit?: number }): Promise<LocalAdapterResult<ActivitySyncCounts>> {
  if (input.consentGranted !== true) return blocked("activity_consent_required", t("local.activity.consentRequired"), STAGE_COMMAND);
  const stagedResult = await runTauriAdapter(STAGE_COMMAND, () => tauriCommands.stageActivityContextsForSync({ limit: input.limit }));
  if (stagedResult.status !== "ready") return stagedResult;
  const staged = (stagedResult.data ?? {}) as { activities?: Record<string, any>[]; stagedAt?: string };
  const activities = Array.isArray(staged.activities) ? staged.activities : [];
  if (!activities.length) {
    const counts = { failedCount: 0, sentCount: 0, stagedCount: 0, syncedAt: String(staged.stagedAt ?? utcNowText()) };
    postSyncedEvent(counts);
    return ready(counts, STAGE_COMMAND, t("local.activity.noResend"));
  }
  let sentCount = 0;
  let failedCount = 0;
  for (const activity of activities) {
    try {
      const answer = (await activityApi.reportCurrentApp({
        appName: activity.appName,
        durationSeconds: activity.durationSeconds ?? null,
        endedAt: activity.endedAt,
        localActivityId: activity.localActivityId,
        roomId: activity.roomId ?? null,
        startedAt: activity.startedAt,
        windowTitle: activity.windowTitle ?? null,
      })) as { id?: unknown } | null;
      await tauriCommands.markActivityContextSynced({
        localActivityId: activity.localActivityId,
        serverActivityLogId: answer?.id ?? null,
        status: "SYNCED",
      });
      sentCount += 1;
    } catch {
      failedCount += 1;
      await markFailedQuietly(activity.localActivityId);
    }
  }
  const counts = { failedCount, sentCount, stagedCount: activities.length, syncedAt: utcNowText() };
  postSyncedEvent(counts);
  return ready(counts, STAGE_COMMAND, t("local.activity.resent", { count: sentCount }));
}

async function readContext(consentGranted: boolean | undefined): Promise<LocalAdapterResult<ActivityContextSnapshot>> {
  if (!isTauriRuntime()) return unavailable(READ_COMMAND);
  const consent = consentGranted === true && (await serviceActivityConsent());
  if (consent)
    return runTauriAdapter(READ_COMMAND, async () => {
      await tauriCommands.setActivityContextConsent({ enabled: true });
      return (await tauriCommands.readActivityContext()) as ActivityContextSnapshot;
    });
  try {
    await tauriCommands.setActivityContextConsent({ enabled: false });
  } catch {
    return failed(NATIVE_CONSENT_OFF_FAILED, RECORD_COMMAND);
  }
  return blocked("activity_consent_required", t("local.activity.consentRequired"), RECORD_COMMAND);
}

async function recordPass(input: { consentGranted?: boolean; recordMode?: string; roomId?: string | null }): Promise<LocalAdapterResult> {
  const resend = () => syncLocalActivityBufferToServer({ consentGranted: input.consentGranted, limit: RESEND_LIMIT_AROUND_READ }).catch(() => null);
  await resend();
  const read = await readContext(input.consentGranted);
  if (read.status !== "ready") return read;
  await resend();

  const context = read.data ?? ({} as ActivityContextSnapshot);
  const parsed = Date.parse(String(context.capturedAt ?? ""));
  const capturedAtMs = Number.isNaN(parsed) ? Date.now() : parsed;
  const dwell = Math.max(0, Math.trunc(typeof context.durationSeconds === "number" ? context.durationSeconds : 0)) || 0;
  const appName = context.appName;
  const windowTitle = context.windowTitle ?? null;
  const roomId = input.roomId ?? null;

  const span =
    input.recordMode === "incremental"
      ? await newDwellSince(appName, windowTitle, dwell, capturedAtMs)
      : { durationSeconds: dwell, endedAt: new Date(capturedAtMs).toISOString(), startedAt: new Date(capturedAtMs - dwell * 1000).toISOString() };
  if (!span) return blocked("activity_no_new_duration", t("local.activity.noNewDwell"), RECORD_COMMAND);

  const recorded = await runTauriAdapter(RECORD_COMMAND, () =>
    tauriCommands.recordActivityContext({ appName, capturedAt: context.capturedAt, ...span, roomId, windowTitle }),
  );
  if (recorded.status !== "ready") return recorded;
  const localActivityId = (recorded.data as { localActivityId?: unknown } | null)?.localActivityId;

  // The checkpoint moves on even if the post below fails: the buffered row reaches the service later.
  await saveCheckpoint({ capturedAtMs: Date.now(), focusKey: focusKeyOf(appName, windowTitle), recordedDurationSeconds: dwell });

  let answer: { id?: unknown } | null;
  try {
    answer = (await activityApi.reportCurrentApp({ appName, ...span, localActivityId, roomId, windowTitle })) as { id?: unknown } | null;
  } catch (error) {
    await markFailedQuietly(localActivityId);
    return failed(getErrorMessage(error), RECORD_COMMAND);
  }
  try {
    await tauriCommands.markActivityContextSynced({ localActivityId, serverActivityLogId: answer?.id ?? null, status: "SYNCED" });
  } catch (error) {
    await markFailedQuietly(localActivityId);
    return failed(getErrorMessage(error), RECORD_COMMAND);
  }
  const todayActivities = await activityApi.getToday().then(
    (list) => (Array.isArray(list) ? list : []),
    () => [],
  );
  postSyncedEvent({ failedCount: 0, sentCount: 1, stagedCount: 1, syncedAt: utcNowText() });
  window.dispatchEvent(new CustomEvent(LOCAL_ACTIVITY_RECORDED_EVENT, { detail: { todayActivities } }));
  return ready(
    { appName, context, localActivityId, recordedActivity: answer, syncStatus: "SYNCED", todayActivities, windowTitle },
    RECORD_COMMAND,
    t("local.activity.recorded"),
  );
}

export async function recordCurrentActivityContext(input: { consentGranted?: boolean; recordMode?: string; roomId?: string | null }): Promise<LocalAdapterResult> {
  const busy = () => blocked("activity_no_new_duration", t("local.activity.noNewDwell"), RECORD_COMMAND);
  if (recordPassRunning) return busy();
  recordPassRunning = true;
  const lease = await pageLeases.acquire(RECORD_LEASE);
  if (!lease) {
    recordPassRunning = false;
    return busy();
  }
  try {
    return await recordPass(input);
  } finally {
    void pageLeases.release(RECORD_LEASE, lease);
    recordPassRunning = false;
  }
}
