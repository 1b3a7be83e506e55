// The activity auto-capture loop: with the user's consent, a record pass every 30 s under the
// capture lease, so that only one page captures at a time. Its status record is what the settings
// page shows; nothing here reaches the user as an error.
import { t } from "@/i18n/messages";
import { settingsApi } from "@/service/settings-api";
import type { LocalAdapterResult } from "@/shell/bridge/adapters";
import { tauriCommands } from "@/shell/bridge/commands";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { getActiveProjectRoomId } from "@/startup/active-project-room";
import {
  recordCurrentActivityContext,
  resetIncrementalActivityCheckpoint,
  syncLocalActivityBufferToServer,
} from "./activity-record";
import { CAPTURE_LEASE, pageLeases } from "./leases";
import { utcNowText } from "./times";

export const CAPTURE_INTERVAL_MS = 30_000;
export const CONSENT_CACHE_MS = 60_000;
const FLUSH_RESEND_LIMIT = 20;

export type ActivityAutoCaptureState = "idle" | "capturing" | "recorded" | "waiting" | "blocked" | "failed" | "stopped";

export interface ActivityAutoCaptureStatus {
  lastStatus: ActivityAutoCaptureState;
  running: boolean;
  lastAttemptAt?: string;
  lastSuccessAt?: string;
  lastAppName?: string | null;
  lastWindowTitle?: string | null;
  lastMessage?: string;
  lastErrorMessage?: string;
}

type Listener = (status: ActivityAutoCaptureStatus) => void;

let status: ActivityAutoCaptureStatus = { lastStatus: "idle", running: false };
const listeners = new Set<Listener>();
let interval: ReturnType<typeof setInterval> | null = null;
let captureInFlight: Promise<void> | null = null;
let cachedConsent: { enabled: boolean; readAt: number } | null = null;
let consentGeneration = 0;

export function getActivityAutoCaptureStatus(): ActivityAutoCaptureStatus {
  return { ...status };
}

export function subscribeActivityAutoCaptureStatus(listener: Listener): () => void {
  listeners.add(listener);
  listener(getActivityAutoCaptureStatus());
  return () => listeners.delete(listener);
}

export function isActivityAutoCaptureRunning(): boolean {
  return interval !== null;
}

// Fields given as undefined are cleared; running follows the timer unless given.
function setStatus(change: Partial<ActivityAutoCaptureStatus>): void {
  const next: ActivityAutoCaptureStatus = { ...status, ...change };
  for (const [key, value] of Object.entries(change)) if (value === undefined) delete (next as unknown as Record<string, unknown>)[key];
  next.running = change.running ?? (interval !== null || captureInFlight !== null);
  status = next;
  const shown = getActivityAutoCaptureStatus();
  for (const listener of [...listeners]) listener(shown);
}

async function readConsent(): Promise<boolean> {
  if (cachedConsent && Date.now() - cachedConsent.readAt < CONSENT_CACHE_MS) return cachedConsent.enabled;
  const enabled = (await settingsApi.getPrivacyConsents("activity-capture")).activityDetectionEnabled;
  cachedConsent = { enabled, readAt: Date.now() };
  try {
    await tauriCommands.setActivityContextConsent({ enabled });
  } catch {
    setStatus({ lastErrorMessage: t("activity.detection.autoCapture.nativeConsentFailedMessage"), lastStatus: "failed" });
  }
  return enabled;
}

function applyRecordResult(result: LocalAdapterResult): void {
  if (result.status === "ready") {
    const data = result.data as { appName?: string; windowTitle?: string | null };
    setStatus({
      lastAppName: data.appName ?? null,
      lastWindowTitle: data.windowTitle ?? null,
      lastErrorMessage: undefined,
      lastMessage: result.message,
      lastStatus: "recorded",
      lastSuccessAt: utcNowText(),
    });
  } else if (result.status === "blocked") {
    setStatus({ lastStatus: result.reason === "activity_consent_required" ? "blocked" : "waiting", lastMessage: undefined, lastErrorMessage: undefined });
  } else if (result.status === "failed") {
    setStatus({ lastStatus: "failed", lastMessage: result.message, lastErrorMessage: result.message });
  } else {
    setStatus({ lastStatus: "stopped", lastMessage: result.message });
  }
}

async function withCaptureLease(run: () => Promise<void>): Promise<void> {
  const lease = await pageLeases.acquire(CAPTURE_LEASE);
  if (!lease) {
    setStatus({ lastMessage: t("local.activity.noNewDwell"), lastStatus: "waiting" });
    return;
  }
  const done = run();
  captureInFlight = done;
  try {
    await done;
  } finally {
    void pageLeases.release(CAPTURE_LEASE, lease);
    if (captureInFlight === done) captureInFlight = null;
  }
}

function tick(): Promise<void> {
  if (captureInFlight) return captureInFlight;
  return withCaptureLease(async () => {
    setStatus({ lastAttemptAt: utcNowText(), lastErrorMessage: undefined, lastStatus: "capturing" });
    const generation = consentGeneration;
    try {
      const consent = await readConsent();
      if (!consent || generation !== consentGeneration) {
        setStatus({ lastMessage: undefined, lastStatus: "stopped" });
        return;
      }
      applyRecordResult(await recordCurrentActivityContext({ consentGranted: true, recordMode: "incremental", roomId: getActiveProjectRoomId() }));
    } catch {
      cachedConsent = null;
      setStatus({ lastErrorMessage: t("activity.detection.autoCapture.captureFailedMessage"), lastStatus: "failed" });
    }
  });
}

export async function flushActivityAutoCapture(): Promise<void> {
  if (captureInFlight) await captureInFlight.catch(() => {});
  if (captureInFlight) return;
  await withCaptureLease(async () => {
    try {
      const consent = await readConsent();
      if (!consent) {
        setStatus({ lastStatus: "stopped" });
        return;
      }
      const recorded = await recordCurrentActivityContext({ consentGranted: true, recordMode: "incremental", roomId: getActiveProjectRoomId() }).catch(() => null);
      if (recorded) applyRecordResult(recorded);
      await syncLocalActivityBufferToServer({ consentGranted: true, limit: FLUSH_RESEND_LIMIT }).catch(() => null);
    } catch {
      cachedConsent = null;
      setStatus({ lastErrorMessage: t("activity.detection.autoCapture.flushFailedMessage"), lastStatus: "failed" });
    }
  });
}

export function startActivityAutoCapture(): void {
  if (!isTauriRuntime() || interval !== null) return;
  interval = setInterval(() => void tick(), CAPTURE_INTERVAL_MS);
  setStatus({ lastErrorMessage: undefined, lastStatus: "capturing", running: true });
  void tick();
}

export async function stopActivityAutoCapture(options: { flush?: boolean } = {}): Promise<void> {
  const wasActive = interval !== null || captureInFlight !== null;
  if (interval !== null) clearInterval(interval);
  interval = null;
  if (options.flush && wasActive) await flushActivityAutoCapture();
  setStatus({ lastStatus: "stopped", running: false });
  if (isTauriRuntime()) await tauriCommands.setActivityContextConsent({ enabled: false }).catch(() => {});
  captureInFlight = null;
  cachedConsent = null;
  await resetIncrementalActivityCheckpoint();
}

export function notifyActivityConsentChanged(enabled: boolean): void {
  cachedConsent = { enabled, readAt: Date.now() };
  consentGeneration += 1;
  if (isTauriRuntime()) tauriCommands.setActivityContextConsent({ enabled }).catch(() => {});
  if (!enabled) {
    if (interval !== null) clearInterval(interval);
    interval = null;
    void resetIncrementalActivityCheckpoint();
    setStatus({ lastMessage: undefined, lastStatus: "stopped", running: false });
  } else if (interval === null) startActivityAutoCapture();
}
