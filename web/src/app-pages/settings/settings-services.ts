// The settings page's road to the service and the session, in one record; tests pass their own.
import { authApi } from "@/service/auth-api";
import { calendarApi, projectRoomApi, widgetApi } from "@/service/families";
import { settingsApi, type PrivacyConsents } from "@/service/settings-api";
import { startRead } from "@/service/start-reads";
import { getStoredAuthSession } from "@/session/session-store";
import { startGoogleCalendarConnect } from "@/session/calendar-connect";
import { stopTauriAuthenticatedSurfaces } from "@/launch/authenticated-surfaces";
import { readTauriStartupOptimizationConfig, type TauriStartupOptimizationConfig } from "@/startup/startup-profiles";
import { listPersonalManagedFolders } from "@/shell/bridge/folder-adapters";
import type { LocalAdapterResult } from "@/shell/bridge/adapters";
import { activityApi } from "@/service/families";
import type { ActivityLog } from "@/activity/activity-groups";
import { navigate } from "@/routing/history";

export interface SettingsUser {
  id?: string;
  name?: string | null;
  email?: string | null;
  locale?: string | null;
  timezone?: string | null;
  [key: string]: unknown;
}

export interface SettingsRoom {
  id: string;
  name?: string | null;
}

export interface SettingsServices {
  readProfile(): Promise<TauriStartupOptimizationConfig>;
  getMe(): Promise<SettingsUser>;
  storedUser(): SettingsUser | null;
  updateMe(patch: Record<string, unknown>): Promise<SettingsUser>;
  listRooms(): Promise<SettingsRoom[]>;
  getPreferences(): Promise<Record<string, unknown>>;
  updatePreferences(patch: Record<string, unknown>): Promise<unknown>;
  getNotificationPreferences(): Promise<Record<string, unknown>>;
  updateNotificationPreferences(patch: Record<string, unknown>): Promise<unknown>;
  getPrivacyConsents(): Promise<PrivacyConsents>;
  getGoogleConnection(): Promise<Record<string, unknown> | null>;
  connectGoogle(): Promise<unknown>;
  disconnectGoogle(): Promise<unknown>;
  todayActivities(): Promise<ActivityLog[]>;
  getWidgetSettings(): Promise<Record<string, unknown> | null>;
  listFolders(): Promise<LocalAdapterResult<any>>;
  signOut(): Promise<void>;
  withdraw(): Promise<void>;
  navigate(path: string): void;
}

const listOf = <T>(value: unknown): T[] => {
  if (Array.isArray(value)) return value as T[];
  const items = (value as { items?: unknown } | null)?.items;
  return Array.isArray(items) ? (items as T[]) : [];
};

export const defaultSettingsServices: SettingsServices = {
  readProfile: readTauriStartupOptimizationConfig,
  getMe: () => startRead("page", "/api/me", authApi.getMe),
  storedUser: () => (getStoredAuthSession()?.user as SettingsUser | undefined) ?? null,
  updateMe: (patch) => authApi.updateMe(patch),
  listRooms: async () => listOf<SettingsRoom>(await startRead("page", "/api/project-rooms", projectRoomApi.list)),
  getPreferences: () => settingsApi.getPreferences(),
  updatePreferences: (patch) => settingsApi.updatePreferences(patch),
  getNotificationPreferences: () => settingsApi.getNotificationPreferences(),
  updateNotificationPreferences: (patch) => settingsApi.updateNotificationPreferences(patch),
  getPrivacyConsents: () => settingsApi.getPrivacyConsents("page"),
  getGoogleConnection: () => calendarApi.getConnection(),
  connectGoogle: () => startGoogleCalendarConnect(),
  disconnectGoogle: () => calendarApi.disconnect(),
  todayActivities: async () => listOf<ActivityLog>(await activityApi.getToday()),
  getWidgetSettings: () => widgetApi.getSettings(),
  listFolders: () => listPersonalManagedFolders(),
  // The session is gone whatever the service answers; the widgets go with it.
  async signOut() {
    await authApi.logout().catch(() => {});
    await stopTauriAuthenticatedSurfaces().catch(() => {});
  },
  async withdraw() {
    await authApi.withdrawMe();
    await stopTauriAuthenticatedSurfaces().catch(() => {});
  },
  navigate: (path) => navigate(path),
};
