// Sends the shell's daily widget-usage roll-ups to the service: a run every minute (the first 10 s
// after the start), and one more when the page is hidden or left. The shell stages and marks the
// roll-ups; this page only carries them. Runs only in the main window's page, so it takes no lease.
import { buildSwitches } from "@/config/build-switches";
import { widgetApi } from "@/service/families";
import { failed, getErrorMessage, ready, runTauriAdapter, type LocalAdapterResult } from "@/shell/bridge/adapters";
import { tauriCommands, waitForPendingWidgetUsageEventRecords } from "@/shell/bridge/commands";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { isSyncableWidgetBubbleType, toApiWidgetBubbleType } from "./bubble-types";
import { localDateText, utcNowText } from "./times";

export const WIDGET_USAGE_SYNCED_EVENT = "teroa:widget-usage-synced";
export const USAGE_FIRST_RUN_DELAY_MS = 10_000;
export const USAGE_RUN_INTERVAL_MS = 60_000;

export const NO_ROLLUPS_WAITING = "No local widget usage rollups are waiting for server sync.";
export const NO_ROLLUP_MATCHED = "No staged widget usage rollups matched the current backend widget settings.";
export const ALL_ROLLUPS_FAILED = "All staged widget usage rollups failed to sync to the backend.";
export const SOME_ROLLUPS_FAILED = "Some staged widget usage rollups failed or no longer match backend settings.";

const HAND_OVER_COMMAND = "sync_widget_usage_summary";

export interface WidgetUsageRollup {
  bubbleType: string;
  interactionCount?: number;
  openCount?: number;
  rollupKey: string;
  sourceEventCount?: number;
  summaryDate: string;
  visibleSeconds?: number;
}

export interface UsageHandOverData {
  failedCount: number;
  markedSyncedCount: number;
  responses: unknown[];
  sentCount: number;
  stagedCount: number;
  syncedAt: string;
}

// The QA and smoke builds always sync, whatever the usage switch says.
function usageLoopSwitchedOn(): boolean {
  const env = import.meta.env as Record<string, string | undefined>;
  if (env.NEXT_PUBLIC_TEROA_TAURI_REAL_OAUTH_QA === "true" || env.NEXT_PUBLIC_TEROA_TAURI_RUNTIME_SMOKE === "true") return true;
  return buildSwitches.widgetUsageAutoSync;
}

const atLeastZero = (value: unknown, fallback: unknown = 0): number => {
  const number = typeof value === "number" && Number.isFinite(value) ? value : typeof fallback === "number" ? fallback : 0;
  return Math.max(0, number);
};

export function rollupLocalWidgetUsage(input: { summaryDate: string }): Promise<LocalAdapterResult<WidgetUsageRollup[]>> {
  return runTauriAdapter("rollup_widget_usage", async () => {
    const rollups = await tauriCommands.rollupWidgetUsage({ summaryDate: input.summaryDate });
    return Array.isArray(rollups) ? (rollups as WidgetUsageRollup[]) : [];
  });
}

let deviceId: Promise<string> | null = null;

function usageDeviceId(): Promise<string> {
  deviceId ??= tauriCommands.getOrCreateWidgetUsageDeviceId().then(
    (value) => String(value),
    (error) => {
      deviceId = null;
      throw error;
    },
  );
  return deviceId;
}

function markFailedQuietly(rollupKeys: string[], errorMessage: string): Promise<void> {
  return tauriCommands.markWidgetUsageSummaryFailed({ errorMessage, rollupKeys }).then(
    () => {},
    () => {},
  );
}

function syncedMessage(sentCount: number, failedCount: number): string {
  const head = `Synced ${sentCount} widget usage rollup${sentCount === 1 ? "" : "s"}`;
  return failedCount === 0 ? `${head} to the backend.` : `${head} to the backend; ${failedCount} remain pending.`;
}

export async function syncLocalWidgetUsageSummaryToServer(input: { rollupKeys: string[] }): Promise<LocalAdapterResult<UsageHandOverData>> {
  if (!isTauriRuntime()) return runTauriAdapter(HAND_OVER_COMMAND, async () => ({}) as UsageHandOverData);
  let staged: { failedCount?: number; rollups?: WidgetUsageRollup[]; syncedAt?: string };
  try {
    staged = (await tauriCommands.syncWidgetUsageSummary({ rollupKeys: input.rollupKeys })) ?? {};
  } catch (error) {
    return failed(getErrorMessage(error), HAND_OVER_COMMAND);
  }
  const rollups = Array.isArray(staged.rollups) ? staged.rollups : [];
  const stagedFailed = atLeastZero(staged.failedCount);
  if (!rollups.length)
    return ready(
      { failedCount: stagedFailed, markedSyncedCount: 0, responses: [], sentCount: 0, stagedCount: 0, syncedAt: String(staged.syncedAt ?? utcNowText()) },
      HAND_OVER_COMMAND,
      NO_ROLLUPS_WAITING,
    );
  try {
    const settings = (await widgetApi.getSettings()) as { bubbles?: { id?: unknown; bubbleType?: unknown }[] } | null;
    const syncedAt = utcNowText();
    const bubbles = Array.isArray(settings?.bubbles) ? settings.bubbles : [];
    const candidates = rollups.filter((rollup) => isSyncableWidgetBubbleType(rollup.bubbleType));
    const device = await usageDeviceId();
    const built: { key: string; summary: Record<string, unknown> }[] = [];
    const unmatched: string[] = [];
    for (const rollup of candidates) {
      const apiType = toApiWidgetBubbleType(rollup.bubbleType as never);
      const setting = bubbles.find((bubble) => bubble.bubbleType === apiType);
      if (!setting || setting.id === undefined || setting.id === null) {
        unmatched.push(rollup.rollupKey);
        continue;
      }
      const bubbleSettingId = String(setting.id);
      built.push({
        key: rollup.rollupKey,
        summary: {
          bubbleSettingId,
          deviceId: device,
          interactionCount: atLeastZero(rollup.interactionCount, rollup.sourceEventCount),
          openCount: atLeastZero(rollup.openCount),
          rollupKey: `${device}:${bubbleSettingId}:${rollup.rollupKey}`,
          summaryDate: rollup.summaryDate,
          syncedAt,
          visibleSeconds: atLeastZero(rollup.visibleSeconds, rollup.sourceEventCount),
        },
      });
    }
    if (!built.length) {
      await markFailedQuietly(
        candidates.map((rollup) => rollup.rollupKey),
        NO_ROLLUP_MATCHED,
      );
      return failed(NO_ROLLUP_MATCHED, HAND_OVER_COMMAND);
    }
    const posts = await Promise.allSettled(built.map((entry) => widgetApi.saveUsageSummary(entry.summary)));
    const sentKeys: string[] = [];
    const rejectedKeys: string[] = [];
    const responses: unknown[] = [];
    posts.forEach((post, index) => {
      if (post.status === "fulfilled") {
        sentKeys.push(built[index].key);
        responses.push(post.value);
      } else rejectedKeys.push(built[index].key);
    });
    const failedKeys = [...rejectedKeys, ...unmatched];
    if (!sentKeys.length) {
      await markFailedQuietly(failedKeys, ALL_ROLLUPS_FAILED);
      return failed(ALL_ROLLUPS_FAILED, HAND_OVER_COMMAND);
    }
    const marked = (await tauriCommands.markWidgetUsageSummarySynced({ rollupKeys: sentKeys })) as { syncedCount?: number } | null;
    if (failedKeys.length) await markFailedQuietly(failedKeys, SOME_ROLLUPS_FAILED);
    const failedCount = stagedFailed + rejectedKeys.length + unmatched.length;
    return ready(
      {
        failedCount,
        markedSyncedCount: atLeastZero(marked?.syncedCount),
        responses,
        sentCount: sentKeys.length,
        stagedCount: rollups.length,
        syncedAt,
      },
      HAND_OVER_COMMAND,
      syncedMessage(sentKeys.length, failedCount),
    );
  } catch (error) {
    return failed(getErrorMessage(error), HAND_OVER_COMMAND);
  }
}

function postRunEvent(detail: Record<string, unknown>): void {
  window.dispatchEvent(new CustomEvent(WIDGET_USAGE_SYNCED_EVENT, { detail }));
}

async function usageRun(): Promise<void> {
  try {
    await waitForPendingWidgetUsageEventRecords();
    const rolled = await rollupLocalWidgetUsage({ summaryDate: localDateText() });
    if (rolled.status !== "ready") {
      postRunEvent({ status: rolled.status });
      return;
    }
    if (!rolled.data.length) {
      postRunEvent({ failedCount: 0, markedSyncedCount: 0, sentCount: 0, stagedCount: 0, status: "ready", syncedAt: utcNowText() });
      return;
    }
    const handed = await syncLocalWidgetUsageSummaryToServer({ rollupKeys: rolled.data.map((rollup) => rollup.rollupKey) });
    if (handed.status !== "ready") {
      postRunEvent({ status: handed.status });
      return;
    }
    const { failedCount, markedSyncedCount, sentCount, stagedCount, syncedAt } = handed.data;
    postRunEvent({ failedCount, markedSyncedCount, sentCount, stagedCount, status: "ready", syncedAt });
  } catch {
    postRunEvent({ failedCount: 1, status: "failed", syncedAt: utcNowText() });
  }
}

let runInFlight: Promise<void> | null = null;
let firstRunTimer: ReturnType<typeof setTimeout> | null = null;
let runInterval: ReturnType<typeof setInterval> | null = null;
let pageListeners: { hide: () => void; visibility: () => void } | null = null;

// One run at a time: a request during a run gets the run in flight.
export function runWidgetUsageSync(): Promise<void> {
  if (runInFlight) return runInFlight;
  const run = usageRun().finally(() => {
    if (runInFlight === run) runInFlight = null;
  });
  runInFlight = run;
  return run;
}

export async function flushWidgetUsageAutoSync(): Promise<void> {
  if (runInFlight) await runInFlight.catch(() => {});
  await runWidgetUsageSync();
}

export function isWidgetUsageAutoSyncRunning(): boolean {
  return usageLoopSwitchedOn() && runInterval !== null;
}

export function startWidgetUsageAutoSync(): void {
  if (!isTauriRuntime() || !usageLoopSwitchedOn() || runInterval !== null) return;
  if (!pageListeners) {
    const flush = () => void flushWidgetUsageAutoSync().catch(() => {});
    pageListeners = {
      hide: flush,
      visibility: () => {
        if (document.visibilityState === "hidden") flush();
      },
    };
    window.addEventListener("pagehide", pageListeners.hide);
    document.addEventListener("visibilitychange", pageListeners.visibility);
  }
  firstRunTimer = setTimeout(() => {
    firstRunTimer = null;
    void runWidgetUsageSync();
  }, USAGE_FIRST_RUN_DELAY_MS);
  runInterval = setInterval(() => void runWidgetUsageSync(), USAGE_RUN_INTERVAL_MS);
}

export async function stopWidgetUsageAutoSync(options: { flush?: boolean } = {}): Promise<void> {
  if (options.flush) await flushWidgetUsageAutoSync();
  if (firstRunTimer !== null) clearTimeout(firstRunTimer);
  if (runInterval !== null) clearInterval(runInterval);
  firstRunTimer = null;
  runInterval = null;
  runInFlight = null;
  if (pageListeners) {
    window.removeEventListener("pagehide", pageListeners.hide);
    document.removeEventListener("visibilitychange", pageListeners.visibility);
    pageListeners = null;
  }
}
