// Start-up tuning: time limits, page sizes and deferrals of the first loads inside the shell. One
// profile is active per page; "windows" unless a stored preference names another.
import { tauriCommands } from "@/shell/bridge/commands";
import { isTauriRuntime } from "@/shell/bridge/runtime";

export type StartupProfileName = "aggressive" | "balanced" | "fast" | "windows";

export interface TauriStartupOptimizationConfig {
  bubbleOpenStaggerMs: number;
  deferredBarCollectionRefreshDelayMs: number;
  deferredBarFullDisplayDelayMs: number;
  deferBarAgentCollectionsOnInitialDisplay: boolean;
  deferBarFullDisplayUntilAfterFirstPaint: boolean;
  displayRefreshThrottleMs: number;
  displayRequestTimeoutMs: number;
  initialDisplayPageSize: number;
  initialNotificationScanPages: number;
  menuOrbBadgeRefreshIntervalMs: number;
  openCommandTimeoutMs: number;
  preloadWidgetSettingsDuringStartup: boolean;
  profile: StartupProfileName;
  requireMenuWindowDuringStartupReuse: boolean;
  retryAttempts: number;
  retryDelayMs: number;
  settingsTimeoutMs: number;
  summaryPrewarmTimeoutMs: number;
  widgetContextRefreshIntervalMs: number;
}

// Columns: aggressive, balanced, fast, windows.
const COLUMNS: { [Field in keyof TauriStartupOptimizationConfig]: [TauriStartupOptimizationConfig[Field], TauriStartupOptimizationConfig[Field], TauriStartupOptimizationConfig[Field], TauriStartupOptimizationConfig[Field]] } = {
  bubbleOpenStaggerMs: [180, 0, 90, 0],
  deferredBarCollectionRefreshDelayMs: [0, 0, 0, 1800],
  deferredBarFullDisplayDelayMs: [1200, 0, 750, 120],
  deferBarAgentCollectionsOnInitialDisplay: [false, false, false, true],
  deferBarFullDisplayUntilAfterFirstPaint: [true, false, true, true],
  displayRefreshThrottleMs: [0, 0, 0, 200],
  displayRequestTimeoutMs: [0, 0, 0, 650],
  initialDisplayPageSize: [0, 0, 0, 30],
  initialNotificationScanPages: [0, 0, 0, 2],
  menuOrbBadgeRefreshIntervalMs: [8000, 8000, 8000, 20000],
  openCommandTimeoutMs: [6000, 10000, 8000, 8000],
  preloadWidgetSettingsDuringStartup: [true, true, true, false],
  profile: ["aggressive", "balanced", "fast", "windows"],
  requireMenuWindowDuringStartupReuse: [false, false, false, true],
  retryAttempts: [1, 2, 2, 2],
  retryDelayMs: [450, 650, 550, 500],
  settingsTimeoutMs: [650, 2500, 1200, 1000],
  summaryPrewarmTimeoutMs: [900, 0, 1400, 1800],
  widgetContextRefreshIntervalMs: [15000, 15000, 15000, 30000],
};

const NAMES: StartupProfileName[] = ["aggressive", "balanced", "fast", "windows"];

function profileAt(column: number): TauriStartupOptimizationConfig {
  return Object.freeze(
    Object.fromEntries(Object.entries(COLUMNS).map(([field, values]) => [field, values[column]])),
  ) as unknown as TauriStartupOptimizationConfig;
}

export const STARTUP_PROFILES: Readonly<Record<StartupProfileName, TauriStartupOptimizationConfig>> = Object.freeze(
  Object.fromEntries(NAMES.map((name, column) => [name, profileAt(column)])) as Record<StartupProfileName, TauriStartupOptimizationConfig>,
);

export const DEFAULT_STARTUP_PROFILE: StartupProfileName = "windows";
export const STARTUP_PROFILE_PREF = { cacheKey: "tauri-runtime", kind: "startup_optimization_profile" } as const;

export function defaultTauriStartupOptimizationConfig(): TauriStartupOptimizationConfig {
  return STARTUP_PROFILES[DEFAULT_STARTUP_PROFILE];
}

function isProfileName(value: unknown): value is StartupProfileName {
  return typeof value === "string" && (NAMES as string[]).includes(value);
}

async function lookUpProfile(): Promise<TauriStartupOptimizationConfig> {
  if (!isTauriRuntime()) return defaultTauriStartupOptimizationConfig();
  try {
    const row = await tauriCommands.readWidgetPref({ ...STARTUP_PROFILE_PREF });
    if (!row || typeof row.valueJson !== "string") return defaultTauriStartupOptimizationConfig();
    const value: { platform?: unknown; profile?: unknown } = JSON.parse(row.valueJson) ?? {};
    // A preference made on another platform does not apply on Windows.
    if (/windows/i.test(navigator.userAgent) && value.platform !== "windows") return STARTUP_PROFILES.windows;
    return isProfileName(value.profile) ? STARTUP_PROFILES[value.profile] : defaultTauriStartupOptimizationConfig();
  } catch {
    return defaultTauriStartupOptimizationConfig();
  }
}

let firstLookup: Promise<TauriStartupOptimizationConfig> | null = null;

export function readTauriStartupOptimizationConfig(): Promise<TauriStartupOptimizationConfig> {
  if (!isTauriRuntime()) return Promise.resolve(defaultTauriStartupOptimizationConfig());
  firstLookup ??= lookUpProfile();
  return firstLookup;
}

// Under "windows" a capped lookup gives up after settingsTimeoutMs (it is not cancelled, only no
// longer awaited); under the other profiles it runs to its end.
export function capLookup<T>(profile: TauriStartupOptimizationConfig, lookup: Promise<T>, timeoutText: string): Promise<T> {
  if (profile.profile !== "windows" || !(profile.settingsTimeoutMs > 0)) return lookup;
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(timeoutText)), profile.settingsTimeoutMs);
    lookup.then(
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
