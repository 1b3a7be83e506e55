// What only a signed-in user has inside the shell: the authenticated-surfaces flag, the widget
// windows and the background loops. A launch opens them for the chosen room once the main window's
// frame is ready with a user; a stop closes them when the session is gone. Launches and stops
// follow one another through a generation number: a launch that sees the number move on closes
// what it opened and ends quietly.
import { authApi } from "@/service/auth-api";
import { widgetApi } from "@/service/families";
import { getAuthAccessToken, getStoredAuthSession, setStoredAuthSessionAndWaitForTauriMirror } from "@/session/session-store";
import { tauriCommands } from "@/shell/bridge/commands";
import { isRecoveredLoad, isTauriRuntime } from "@/shell/bridge/runtime";
import { clearActiveProjectRoomId } from "@/startup/active-project-room";
import { readTauriStartupOptimizationConfig, type TauriStartupOptimizationConfig } from "@/startup/startup-profiles";
import { readWidgetSummary } from "@/widget/data/summary";
import { isActivityAutoCaptureRunning, startActivityAutoCapture, stopActivityAutoCapture } from "@/loops/activity-capture";
import { isManagedFolderAutoSyncRunning, startManagedFolderAutoSync, stopManagedFolderAutoSync } from "@/loops/folder-sync-loop";
import { isWidgetUsageAutoSyncRunning, startWidgetUsageAutoSync, stopWidgetUsageAutoSync } from "@/loops/widget-usage-sync";
import { chooseLaunchRoom } from "./room-choice";
import { PLAN_BUBBLES, planBubbles, readStartupMode, windowPlanFor, type WindowPlanEntry } from "./window-plan";

export const NO_STORED_SESSION = "Tauri authenticated surfaces require a stored auth session";
export const SOME_WIDGETS_FAILED = "Some Tauri widgets failed to open after login";
export const LAUNCH_CANCELLED = "Tauri widget launch cancelled";
export const OPEN_TIMED_OUT = "Tauri widget open timed out";
export const LAUNCH_COOLDOWN_MS = 15_000;

export interface LaunchOptions {
  selectedRoomId?: string | null;
  sessionAlreadyValidated?: boolean;
  retryPolicy?: "cooldown";
}

const launcher = {
  active: false,
  current: null as Promise<void> | null,
  requestedRoom: null as string | null,
  generation: 0,
  queuedOptions: null as LaunchOptions | null,
  queuedRelaunch: null as Promise<void> | null,
  surfacesLive: false,
  lastFailure: null as { key: string; failedAtMs: number } | null,
  // The newest launch until it settles, even once a stop has forgotten it: a fresh launch waits for
  // it, so an old launch giving up can never close the windows of a new one.
  unsettled: null as Promise<void> | null,
  // Whether this page has launched before: only its first launch can be the recovery of windows
  // that the shell kept while the page's web process was gone.
  launchedBefore: false,
};

const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

const quietly = (run: () => Promise<unknown>) =>
  Promise.resolve()
    .then(run)
    .then(
      () => {},
      () => {},
    );

function capped<T>(promise: Promise<T>, ms: number, text: string): Promise<T> {
  if (!(ms > 0)) return promise;
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(text)), ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

const trimmedRoom = (value: unknown) => (typeof value === "string" && value.trim() ? value.trim() : null);

function failureKey(room: string | null): string {
  const user = getStoredAuthSession()?.user as { id?: unknown } | null | undefined;
  const id = user?.id !== undefined && user?.id !== null && String(user.id) ? String(user.id) : "anonymous";
  return `${id}:${room ?? "personal"}`;
}

function startLoops(): void {
  startActivityAutoCapture();
  startWidgetUsageAutoSync();
  startManagedFolderAutoSync();
}

const withRoom = (entry: WindowPlanEntry, room: string | null) => ({ ...entry, selectedRoomId: room, clearSelectedRoomId: room === null });

// The shell kept the widget windows open when the page's web process ended: the flag is on and the
// bar is there. They are the user's as they were, bubbles and all.
async function keptThroughRecovery(flagOn: boolean): Promise<boolean> {
  if (!flagOn) return false;
  try {
    const bar = (await tauriCommands.getWidgetWindowState({ bubbleType: "bar", windowId: "bar" })) ?? {};
    return bar.windowVisible === true;
  } catch {
    return false;
  }
}

async function passesReuseCheck(plan: WindowPlanEntry[], profile: TauriStartupOptimizationConfig): Promise<boolean> {
  const entries = plan.filter((entry) => entry.bubbleType !== "menu" || profile.requireMenuWindowDuringStartupReuse);
  const stateOf = (type: string, windowId: string) => tauriCommands.getWidgetWindowState({ bubbleType: type, windowId });
  try {
    for (const entry of entries) {
      const state = (await stateOf(entry.bubbleType, entry.windowId)) ?? {};
      const shown = state.windowVisible === true && (entry.bubbleType === "bar" || state.mode !== "MINIMIZED");
      if (!shown) return false;
    }
    if (profile.profile !== "windows") return true;
    for (const type of PLAN_BUBBLES) {
      const state = (await stateOf(type, type)) ?? {};
      if (state.windowVisible === true && state.mode !== "MINIMIZED") return false;
    }
    return true;
  } catch {
    return false;
  }
}

type Opened = { ok: true } | { ok: false; error: unknown };

async function withRetries(profile: TauriStartupOptimizationConfig, isCurrent: () => boolean, attempt: () => Promise<void>): Promise<Opened> {
  let last: unknown = new Error(LAUNCH_CANCELLED);
  for (let tried = 0; tried <= profile.retryAttempts; tried += 1) {
    if (!isCurrent()) return { ok: false, error: new Error(LAUNCH_CANCELLED) };
    try {
      await attempt();
      return { ok: true };
    } catch (error) {
      last = error;
    }
    if (tried < profile.retryAttempts && isCurrent()) await sleep(profile.retryDelayMs);
  }
  return { ok: false, error: last };
}

function openGroup(entries: WindowPlanEntry[], room: string | null, profile: TauriStartupOptimizationConfig, isCurrent: () => boolean) {
  return withRetries(profile, isCurrent, async () => {
    if (profile.bubbleOpenStaggerMs > 0) {
      for (const entry of entries) {
        if (!isCurrent()) throw new Error(LAUNCH_CANCELLED);
        await capped(tauriCommands.openWidgetWindow(withRoom(entry, room)), profile.openCommandTimeoutMs, OPEN_TIMED_OUT);
        await sleep(profile.bubbleOpenStaggerMs);
      }
    } else {
      const windows = entries.map((entry) => withRoom(entry, room));
      await capped(tauriCommands.openWidgetWindows({ windows }), profile.openCommandTimeoutMs, OPEN_TIMED_OUT);
    }
  });
}

function afterOpening(plan: WindowPlanEntry[], room: string | null): void {
  void quietly(() => tauriCommands.seedWidgetBarItems({ selectedRoomId: room }));
  const bubbles = planBubbles(plan);
  const mode = readStartupMode();
  if (bubbles.length && (mode === "board" || mode === "cascade")) void quietly(() => tauriCommands.arrangeWidgetWindows({ layout: mode }));
  for (const bubble of bubbles)
    void quietly(() =>
      tauriCommands.recordWidgetUsageEvent({ bubbleType: bubble.bubbleType, eventType: "open:auto-login", occurredAt: new Date().toISOString() }),
    );
}

function prewarmSummary(room: string | null, profile: TauriStartupOptimizationConfig): void {
  if (!(profile.summaryPrewarmTimeoutMs > 0)) return;
  const read = readWidgetSummary({
    selectedRoomId: room,
    preferLocalCache: false,
    accessToken: getAuthAccessToken(),
    fetchServerSummary: (roomId) => widgetApi.getSummary(roomId),
  });
  void quietly(() => capped(read, profile.summaryPrewarmTimeoutMs, "Tauri widget summary prewarm timed out"));
}

async function runLaunch(options: LaunchOptions, mine: number, recovery: boolean): Promise<void> {
  const isCurrent = () => launcher.generation === mine;
  const giveUp = async () => {
    await quietly(() => tauriCommands.closeAllWidgetWindows());
    await quietly(() => tauriCommands.setAuthenticatedSurfacesEnabled({ enabled: false }));
  };
  try {
    const session = getStoredAuthSession();
    if (!session) throw new Error(NO_STORED_SESSION);
    if (!options.sessionAlreadyValidated) await authApi.getMe();
    await setStoredAuthSessionAndWaitForTauriMirror(getStoredAuthSession() ?? session);

    const profile = await readTauriStartupOptimizationConfig();
    if (profile.preloadWidgetSettingsDuringStartup)
      void quietly(() => capped(widgetApi.getSettings(), profile.settingsTimeoutMs, "Tauri widget startup settings timed out"));
    const [plan, room] = await Promise.all([
      Promise.resolve().then(() => windowPlanFor(readStartupMode())),
      "selectedRoomId" in options ? Promise.resolve(trimmedRoom(options.selectedRoomId)) : chooseLaunchRoom(profile),
    ]);
    if (room && isCurrent()) launcher.requestedRoom = room;

    const key = failureKey(room);
    if (options.retryPolicy === "cooldown" && launcher.lastFailure?.key === key && Date.now() - launcher.lastFailure.failedAtMs < LAUNCH_COOLDOWN_MS) {
      if (isCurrent()) launcher.active = false;
      return;
    }
    if (!isCurrent()) return giveUp();

    const flagOn = await tauriCommands.getAuthenticatedSurfacesEnabled().then(
      (value) => value === true,
      () => false,
    );
    if (launcher.surfacesLive || flagOn) {
      if ((recovery && (await keptThroughRecovery(flagOn))) || (await passesReuseCheck(plan, profile))) {
        await quietly(() => tauriCommands.setAuthenticatedSurfacesEnabled({ enabled: true }));
        if (!isCurrent()) return giveUp();
        startLoops();
        launcher.surfacesLive = true;
        return;
      }
      launcher.surfacesLive = false;
      await quietly(() => tauriCommands.closeAllWidgetWindows());
    }

    await tauriCommands.setAuthenticatedSurfacesEnabled({ enabled: true });
    if (!isCurrent()) return giveUp();
    const [bar, ...rest] = plan;
    const barOpened = await withRetries(profile, isCurrent, () =>
      capped(tauriCommands.openWidgetWindow(withRoom(bar, room)), profile.openCommandTimeoutMs, OPEN_TIMED_OUT),
    );
    if (room || planBubbles(plan).length) prewarmSummary(room, profile);
    if (!isCurrent()) return giveUp();
    const restOpened: Opened = rest.length ? await openGroup(rest, room, profile, isCurrent) : { ok: true };
    if (!isCurrent()) return giveUp();

    const openedCount = (barOpened.ok ? 1 : 0) + (restOpened.ok ? rest.length : 0);
    if (openedCount < plan.length) {
      if (options.retryPolicy === "cooldown") launcher.lastFailure = { key, failedAtMs: Date.now() };
      launcher.surfacesLive = false;
      await giveUp();
      const first = !barOpened.ok ? barOpened.error : !restOpened.ok ? restOpened.error : null;
      throw first ?? new Error(SOME_WIDGETS_FAILED);
    }

    afterOpening(plan, room);
    if (!isCurrent()) return giveUp();
    startLoops();
    launcher.surfacesLive = true;
    launcher.lastFailure = null;
  } catch (error) {
    if (isCurrent()) launcher.active = false;
    await quietly(() => tauriCommands.setAuthenticatedSurfacesEnabled({ enabled: false }));
    throw error;
  }
}

export function launchTauriAuthenticatedSurfaces(options: LaunchOptions = {}): Promise<void> {
  if (!isTauriRuntime()) return Promise.resolve();
  const requested = trimmedRoom(options.selectedRoomId);

  if (launcher.active) {
    if (!requested || requested === launcher.requestedRoom) return launcher.current ?? Promise.resolve();
    launcher.queuedOptions = options;
    if (launcher.queuedRelaunch) return launcher.queuedRelaunch;
    launcher.generation += 1;
    const running = launcher.current;
    const relaunch = (running ?? Promise.resolve())
      .catch(() => {})
      .then(() => {
        const next = launcher.queuedOptions ?? options;
        launcher.queuedOptions = null;
        launcher.queuedRelaunch = null;
        if (launcher.current === running) {
          launcher.active = false;
          launcher.current = null;
          launcher.requestedRoom = null;
        }
        return launchTauriAuthenticatedSurfaces(next);
      });
    launcher.queuedRelaunch = relaunch;
    return relaunch;
  }

  launcher.active = true;
  launcher.generation += 1;
  const mine = launcher.generation;
  launcher.requestedRoom = requested;
  const recovery = !launcher.launchedBefore && isRecoveredLoad();
  launcher.launchedBefore = true;
  const before = launcher.unsettled;
  const run: Promise<void> = (before ? before.catch(() => {}) : Promise.resolve())
    .then(() => runLaunch(options, mine, recovery))
    .finally(() => {
      if (launcher.current === run) {
        launcher.current = null;
        launcher.requestedRoom = null;
      }
      if (launcher.unsettled === run) launcher.unsettled = null;
    });
  launcher.current = run;
  launcher.unsettled = run;
  return run;
}

let stopping: { run: Promise<void>; generation: number } | null = null;

// A sign-out asks twice at once (the menu's action and the sign-in gate): they share one stop, so
// the final flushes run once. A launch since the stop began needs a stop of its own.
export function stopTauriAuthenticatedSurfaces(): Promise<void> {
  if (stopping && stopping.generation === launcher.generation) return stopping.run;
  const run = stopSurfaces().finally(() => {
    if (stopping?.run === run) stopping = null;
  });
  stopping = { run, generation: launcher.generation };
  return run;
}

// The final flushes come first, for the loops this page runs; whatever they do, the room is cleared,
// the flag switched off and every widget window closed, so a sign-out never leaves widgets behind.
// A page that never ran the loops (a signed-out page at its start) has nothing of its own to send:
// it closes the widgets at once and only then tidies the loops (the shell's capture consent off,
// the folder watchers stopped).
async function stopSurfaces(): Promise<void> {
  launcher.generation += 1;
  launcher.active = false;
  launcher.current = null;
  launcher.requestedRoom = null;
  launcher.queuedOptions = null;
  launcher.queuedRelaunch = null;
  launcher.lastFailure = null;
  launcher.surfacesLive = false;

  const ran = isActivityAutoCaptureRunning() || isManagedFolderAutoSyncRunning() || isWidgetUsageAutoSyncRunning();
  const stopLoops = async (flush: boolean) => {
    const stops: [string, () => Promise<void>][] = [
      ["activity capture", () => stopActivityAutoCapture({ flush })],
      ["managed-folder sync", () => stopManagedFolderAutoSync({ flush })],
      ["widget usage sync", () => stopWidgetUsageAutoSync({ flush })],
    ];
    for (const [name, stop] of stops) {
      try {
        await stop();
      } catch (error) {
        console.warn(`Final flush of the ${name} failed; signing out regardless.`, error);
      }
    }
  };

  if (ran) await stopLoops(true);
  if (isTauriRuntime()) {
    // Clearing the page's room also tells the shell's store and the widgets; after the flushes that
    // is waited for, at a page's start it is not.
    clearActiveProjectRoomId();
    if (ran) {
      await quietly(() => tauriCommands.clearActiveProjectRoom());
      await quietly(() => tauriCommands.setWidgetRoomContext({ selectedRoomId: null }));
    }
    await quietly(() => tauriCommands.setAuthenticatedSurfacesEnabled({ enabled: false }));
    await quietly(() => tauriCommands.closeAllWidgetWindows());
  }
  if (!ran) await stopLoops(false);
}
