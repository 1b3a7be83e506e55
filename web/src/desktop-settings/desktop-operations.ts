// Everything the desktop tab and the privacy tab reach outside the page, in one record: the shell's
// commands and adapters, the loops, and the service. Tests pass a record of their own.
import type { LocalAdapterResult } from "@/shell/bridge/adapters";
import { tauriCommands } from "@/shell/bridge/commands";
import { listenManagedFolderWatchEvents } from "@/shell/bridge/events";
import * as folders from "@/shell/bridge/folder-adapters";
import type { ManagedFolderScope } from "@/shell/bridge/folder-adapters";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { activityApi, widgetApi } from "@/service/families";
import { settingsApi, type PrivacyConsents } from "@/service/settings-api";
import { getActiveProjectRoomId } from "@/startup/active-project-room";
import type { ActivityLog } from "@/activity/activity-groups";
import { desktopLoops, type DesktopLoops } from "./desktop-loops";
import type { MonitorList } from "./desktop-format";
import * as localData from "./local-data";
import { readDownloadManifest } from "./DownloadPanel";

type Adapter<T = any> = (scope?: ManagedFolderScope) => Promise<LocalAdapterResult<T>>;

export interface DesktopOperations {
  inShell(): boolean;
  activeRoomId(): string | null;
  listAppMonitors(): Promise<MonitorList>;
  setPreferredAppMonitor(monitorId: string): Promise<MonitorList>;
  openWidgetWindow(input: Record<string, unknown>): Promise<unknown>;
  closeWidgetWindow(input: Record<string, unknown>): Promise<unknown>;
  // True when the shell watches every folder, false when it could not.
  watchAllManagedFolders(): Promise<boolean>;
  listenWatchEvents(handler: (event: { changedCount?: number; localFolderId?: string }) => void): Promise<() => void>;
  listFolders: Adapter;
  selectFolder: Adapter;
  scanFolder: Adapter;
  watchFolder: Adapter;
  setFolderSync: Adapter;
  folderProgress: Adapter;
  removeFolder: Adapter;
  analysisStatus: Adapter;
  listBackups: typeof localData.listLocalSqliteBackups;
  checkIntegrity: typeof localData.checkLocalSqliteIntegrity;
  backup: typeof localData.backupLocalSqlite;
  restore: typeof localData.restoreLocalSqliteBackup;
  updateWidgetSettings(input: Record<string, unknown>): Promise<any>;
  updatePrivacyConsents(patch: Partial<Pick<PrivacyConsents, "activityDetectionEnabled" | "localFolderEnabled">>): Promise<PrivacyConsents>;
  todayActivities(): Promise<ActivityLog[]>;
  deleteActivity(id: string): Promise<unknown>;
  loops(): DesktopLoops;
  readDownloadManifest(address: string): Promise<unknown>;
}

const listOf = <T>(value: unknown): T[] => {
  if (Array.isArray(value)) return value as T[];
  const items = (value as { items?: unknown } | null)?.items;
  return Array.isArray(items) ? (items as T[]) : [];
};

export const defaultDesktopOperations: DesktopOperations = {
  inShell: isTauriRuntime,
  activeRoomId: getActiveProjectRoomId,
  listAppMonitors: () => tauriCommands.listAppMonitors(),
  setPreferredAppMonitor: (monitorId) => tauriCommands.setPreferredAppMonitor({ monitorId }),
  openWidgetWindow: (input) => tauriCommands.openWidgetWindow(input),
  closeWidgetWindow: (input) => tauriCommands.closeWidgetWindow(input),
  watchAllManagedFolders: () => tauriCommands.watchAllManagedFolders().then(() => true, () => false),
  listenWatchEvents: listenManagedFolderWatchEvents,
  listFolders: () => folders.listPersonalManagedFolders(),
  selectFolder: folders.selectPersonalManagedFolder,
  scanFolder: folders.scanPersonalManagedFolder,
  watchFolder: folders.watchPersonalManagedFolder,
  setFolderSync: folders.setPersonalManagedFolderSync,
  folderProgress: folders.getPersonalManagedFolderIndexProgress,
  removeFolder: folders.removePersonalManagedFolder,
  analysisStatus: folders.getPersonalLocalFileAnalysisStatus,
  listBackups: localData.listLocalSqliteBackups,
  checkIntegrity: localData.checkLocalSqliteIntegrity,
  backup: localData.backupLocalSqlite,
  restore: localData.restoreLocalSqliteBackup,
  updateWidgetSettings: (input) => widgetApi.updateSettings(input),
  updatePrivacyConsents: (patch) => settingsApi.updatePrivacyConsents(patch),
  todayActivities: async () => listOf<ActivityLog>(await activityApi.getToday()),
  deleteActivity: (id) => activityApi.remove(id),
  loops: desktopLoops,
  readDownloadManifest,
};
