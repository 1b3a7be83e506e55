// What the user has completed of the introduction and how the widget windows start after sign-in,
// kept in localStorage for the signed-in user. Storage failures are ignored.
import { STORAGE_KEYS } from "@/config/storage-keys";

export const ONBOARDING_ROLES = ["developer", "designer", "pm", "marketer", "writer", "etc"] as const;
export type OnboardingRole = (typeof ONBOARDING_ROLES)[number];
export const STARTUP_MODES = ["bar", "board", "cascade"] as const;
export type DesktopWidgetStartupMode = (typeof STARTUP_MODES)[number];

export interface DesktopWidgetStartup {
  mode: DesktopWidgetStartupMode;
  updatedAt: string;
}

export interface StoredOnboarding {
  completedAt: string;
  desktopWidgetStartup: DesktopWidgetStartup | null;
  role: OnboardingRole | null;
  tutorialCompletedAt: string | null;
  widgetTutorialCompletedAt: string | null;
  userId: string;
}

const nowText = () => new Date().toISOString();
const nonEmpty = (value: unknown): value is string => typeof value === "string" && value.length > 0;
const textOrNull = (value: unknown) => (typeof value === "string" ? value : null);

function readStartup(value: unknown): DesktopWidgetStartup | null {
  const record = value as { mode?: unknown; updatedAt?: unknown } | null;
  if (!record || typeof record !== "object") return null;
  if (!(STARTUP_MODES as readonly unknown[]).includes(record.mode)) return null;
  return { mode: record.mode as DesktopWidgetStartupMode, updatedAt: nonEmpty(record.updatedAt) ? record.updatedAt : nowText() };
}

export function readStoredOnboarding(): StoredOnboarding | null {
  try {
    const raw = window.localStorage.getItem(STORAGE_KEYS.onboarding);
    if (!raw) return null;
    const record = JSON.parse(raw) as Record<string, unknown> | null;
    if (!record || typeof record !== "object" || !nonEmpty(record.userId) || !nonEmpty(record.completedAt)) return null;
    return {
      completedAt: record.completedAt,
      desktopWidgetStartup: readStartup(record.desktopWidgetStartup),
      role: (ONBOARDING_ROLES as readonly unknown[]).includes(record.role) ? (record.role as OnboardingRole) : null,
      tutorialCompletedAt: textOrNull(record.tutorialCompletedAt),
      widgetTutorialCompletedAt: textOrNull(record.widgetTutorialCompletedAt),
      userId: record.userId,
    };
  } catch {
    return null;
  }
}

function write(record: StoredOnboarding): void {
  try {
    window.localStorage.setItem(STORAGE_KEYS.onboarding, JSON.stringify(record));
  } catch {
    // ignored
  }
}

function sameUsers(userId: string): StoredOnboarding | null {
  const stored = readStoredOnboarding();
  return stored && stored.userId === userId ? stored : null;
}

export function hasCompletedOnboarding(userId: string): boolean {
  return sameUsers(userId) !== null;
}

export function completeOnboarding(userId: string, role: OnboardingRole | null): void {
  const kept = sameUsers(userId);
  write({
    completedAt: nowText(),
    desktopWidgetStartup: kept?.desktopWidgetStartup ?? null,
    role,
    tutorialCompletedAt: kept?.tutorialCompletedAt ?? null,
    widgetTutorialCompletedAt: kept?.widgetTutorialCompletedAt ?? null,
    userId,
  });
}

// Sets one field of the user's record, keeping the rest; a user without a record gets one.
function update(userId: string, change: Partial<StoredOnboarding>): void {
  const kept = sameUsers(userId);
  write({
    completedAt: kept?.completedAt ?? nowText(),
    desktopWidgetStartup: kept?.desktopWidgetStartup ?? null,
    role: kept?.role ?? null,
    tutorialCompletedAt: kept?.tutorialCompletedAt ?? null,
    widgetTutorialCompletedAt: kept?.widgetTutorialCompletedAt ?? null,
    userId,
    ...change,
  });
}

export function completeTutorial(userId: string): void {
  update(userId, { tutorialCompletedAt: nowText() });
}

export function completeWidgetTutorial(userId: string): void {
  update(userId, { widgetTutorialCompletedAt: nowText() });
}

export function saveDesktopWidgetStartupPreference(userId: string, mode: DesktopWidgetStartupMode): void {
  update(userId, { desktopWidgetStartup: { mode, updatedAt: nowText() } });
}

export function readDesktopWidgetStartupPreference(userId?: string | null): DesktopWidgetStartup {
  const stored = readStoredOnboarding();
  const startup = stored && (!userId || stored.userId === userId) ? stored.desktopWidgetStartup : null;
  return startup ?? { mode: "bar", updatedAt: nowText() };
}
