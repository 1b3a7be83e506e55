// The start-up profile's fields that the widget page reads, and the page's one read of the active
// profile. "windows" is the build's default profile; a stored preference may name another.
import { isTauriRuntime, tauriCommands } from "@/shell/bridge";

export const startupProfileNames = ["aggressive", "balanced", "fast", "windows"] as const;
export type StartupProfileName = (typeof startupProfileNames)[number];
export const DEFAULT_STARTUP_PROFILE: StartupProfileName = "windows";

export interface WidgetDisplayProfile {
  profile: StartupProfileName;
  displayRefreshThrottleMs: number;
  displayRequestTimeoutMs: number;
  initialDisplayPageSize: number;
  initialNotificationScanPages: number;
  deferBarFullDisplayUntilAfterFirstPaint: boolean;
  deferredBarFullDisplayDelayMs: number;
  deferBarAgentCollectionsOnInitialDisplay: boolean;
  deferredBarCollectionRefreshDelayMs: number;
  menuOrbBadgeRefreshIntervalMs: number;
  widgetContextRefreshIntervalMs: number;
}

const untuned = {
  displayRefreshThrottleMs: 0,
  displayRequestTimeoutMs: 0,
  initialDisplayPageSize: 0,
  initialNotificationScanPages: 0,
  deferBarAgentCollectionsOnInitialDisplay: false,
  deferredBarCollectionRefreshDelayMs: 0,
  menuOrbBadgeRefreshIntervalMs: 8000,
  widgetContextRefreshIntervalMs: 15000,
};

const profiles: Record<StartupProfileName, WidgetDisplayProfile> = {
  aggressive: { profile: "aggressive", ...untuned, deferBarFullDisplayUntilAfterFirstPaint: true, deferredBarFullDisplayDelayMs: 1200 },
  balanced: { profile: "balanced", ...untuned, deferBarFullDisplayUntilAfterFirstPaint: false, deferredBarFullDisplayDelayMs: 0 },
  fast: { profile: "fast", ...untuned, deferBarFullDisplayUntilAfterFirstPaint: true, deferredBarFullDisplayDelayMs: 750 },
  windows: {
    profile: "windows",
    displayRefreshThrottleMs: 200,
    displayRequestTimeoutMs: 650,
    initialDisplayPageSize: 30,
    initialNotificationScanPages: 2,
    deferBarFullDisplayUntilAfterFirstPaint: true,
    deferredBarFullDisplayDelayMs: 120,
    deferBarAgentCollectionsOnInitialDisplay: true,
    deferredBarCollectionRefreshDelayMs: 1800,
    menuOrbBadgeRefreshIntervalMs: 20000,
    widgetContextRefreshIntervalMs: 30000,
  },
};

export function widgetDisplayProfile(name: StartupProfileName): WidgetDisplayProfile {
  return profiles[name];
}

function isProfileName(value: unknown): value is StartupProfileName {
  return typeof value === "string" && (startupProfileNames as readonly string[]).includes(value);
}

// The stored choice {profile, platform}; a Windows shell runs "windows" unless the choice was made
// for Windows. Any failure gives the default.
export async function readStartupProfileName(): Promise<StartupProfileName> {
  if (!isTauriRuntime()) return DEFAULT_STARTUP_PROFILE;
  try {
    const reply = await tauriCommands.readWidgetPref({ cacheKey: "tauri-runtime", kind: "startup_optimization_profile" });
    if (!reply || typeof reply.valueJson !== "string") return DEFAULT_STARTUP_PROFILE;
    const stored = JSON.parse(reply.valueJson) as { profile?: unknown; platform?: unknown };
    const onWindows = /windows/i.test(navigator.userAgent);
    if (onWindows && stored.platform !== "windows") return "windows";
    return isProfileName(stored.profile) ? stored.profile : DEFAULT_STARTUP_PROFILE;
  } catch {
    return DEFAULT_STARTUP_PROFILE;
  }
}
