// Loading the settings page: everything at once. Inside the shell under the "windows" start-up
// profile the slow, optional reads (bubbles, folders, the calendar connection, project rooms) are
// given up after the profile's settings limit and fetched once more in the background.
import { capLookup } from "@/startup/startup-profiles";
import type { PrivacyConsents } from "@/service/settings-api";
import type { ActivityLog } from "@/activity/activity-groups";
import { toBubbles, type BubbleSetting } from "@/desktop-settings/desktop-format";
import { toFolderRows, type FolderRow } from "@/desktop-settings/folder-rows";
import type { SettingsRoom, SettingsServices, SettingsUser } from "./settings-services";

export interface SettingsData {
  user: SettingsUser;
  rooms: SettingsRoom[];
  preferences: Record<string, unknown>;
  notificationPreferences: Record<string, unknown>;
  consents: PrivacyConsents;
  googleConnection: Record<string, unknown> | null;
  activities: ActivityLog[];
  bubbles: BubbleSetting[];
  folders: FolderRow[];
}

export type OptionalPart = "bubbles" | "folders" | "googleConnection" | "rooms";

const TIMED_OUT = "settings-load-timed-out";

interface Loaders {
  bubbles(): Promise<BubbleSetting[]>;
  folders(): Promise<FolderRow[]>;
  googleConnection(): Promise<Record<string, unknown> | null>;
  rooms(): Promise<SettingsRoom[]>;
}

function optionalLoaders(services: SettingsServices, inShell: boolean): Loaders {
  return {
    bubbles: async () => (inShell ? toBubbles(await services.getWidgetSettings()) : []),
    folders: async () => (inShell ? toFolderRows(await services.listFolders()) : []),
    googleConnection: () => services.getGoogleConnection(),
    rooms: () => services.listRooms(),
  };
}

export interface SettingsLoad {
  data: SettingsData;
  missing: OptionalPart[];
  // Settles when the user record the service gave arrives after the stored one was shown.
  lateUser: Promise<SettingsUser> | null;
}

export async function loadSettings(services: SettingsServices, inShell: boolean): Promise<SettingsLoad> {
  const profile = inShell ? await services.readProfile() : null;
  const cap = <T>(lookup: Promise<T>) => (profile ? capLookup(profile, lookup, TIMED_OUT) : lookup);
  const loaders = optionalLoaders(services, inShell);
  const missing: OptionalPart[] = [];
  const optional = <T>(part: OptionalPart, fallback: T) =>
    cap(loaders[part]() as Promise<T>).catch((error: unknown) => {
      if ((error as Error)?.message !== TIMED_OUT) throw error;
      missing.push(part);
      return fallback;
    });

  const me = services.getMe();
  let lateUser: Promise<SettingsUser> | null = null;
  const user = cap(me).catch((error: unknown) => {
    const stored = services.storedUser();
    if ((error as Error)?.message !== TIMED_OUT || !stored) return me;
    lateUser = me;
    return stored;
  });

  const [userRecord, rooms, preferences, notificationPreferences, consents, googleConnection, activities, bubbles, folders] =
    await Promise.all([
      user,
      optional<SettingsRoom[]>("rooms", []),
      services.getPreferences(),
      services.getNotificationPreferences(),
      services.getPrivacyConsents(),
      optional<Record<string, unknown> | null>("googleConnection", null),
      services.todayActivities(),
      optional<BubbleSetting[]>("bubbles", []),
      optional<FolderRow[]>("folders", []),
    ]);
  return {
    data: {
      user: userRecord ?? {},
      rooms,
      preferences: preferences ?? {},
      notificationPreferences: notificationPreferences ?? {},
      consents,
      googleConnection,
      activities,
      bubbles,
      folders,
    },
    missing,
    lateUser,
  };
}

// The parts given up at load, fetched once more without a limit; each arrives on its own.
export function fetchMissingParts(
  services: SettingsServices,
  inShell: boolean,
  missing: readonly OptionalPart[],
  merge: (part: Partial<SettingsData>) => void,
): void {
  const loaders = optionalLoaders(services, inShell);
  for (const part of missing) {
    (loaders[part]() as Promise<unknown>).then(
      (value) => merge({ [part]: value } as Partial<SettingsData>),
      () => {},
    );
  }
}
