// A settings page over scripted services and desktop operations, each a spy.
import { vi } from "vitest";
import { render } from "@testing-library/preact";
import { I18nProvider } from "@/i18n/i18n-provider";
import { SettingsPage } from "@/app-pages/settings/SettingsPage";
import type { SettingsServices } from "@/app-pages/settings/settings-services";
import type { DesktopOperations } from "@/desktop-settings/desktop-operations";
import type { DesktopLoops } from "@/desktop-settings/desktop-loops";
import { STARTUP_PROFILES } from "@/startup/startup-profiles";

const ready = (data: unknown, commandName = "cmd") => ({ status: "ready" as const, commandName, data, environment: "tauri" as const });
export { ready };

export function fakeLoops(overrides: Partial<DesktopLoops> = {}): DesktopLoops {
  return {
    recordCurrentActivityContext: vi.fn(async () => ready({ todayActivities: [], appName: "Editor", windowTitle: "plan.md" })),
    subscribeActivityAutoCaptureStatus: vi.fn((listener) => {
      listener({ lastStatus: "recorded", running: true, lastAppName: "Editor", lastWindowTitle: "plan.md" });
      return () => {};
    }),
    notifyActivityConsentChanged: vi.fn(),
    notifyManagedFolderConsentChanged: vi.fn(),
    syncPersonalLocalFileEventsToServer: vi.fn(async () => ({ ...ready({ analysisFailedCount: 0 }), message: "synced 0" })),
    deletePersonalFolderResourcesOnServer: vi.fn(async () => ready({ deletedCount: 2, failedCount: 0 })),
    ...overrides,
  } as DesktopLoops;
}

export function fakeServices(overrides: Partial<SettingsServices> = {}): SettingsServices {
  return {
    readProfile: vi.fn(async () => STARTUP_PROFILES.balanced),
    getMe: vi.fn(async () => ({ id: "user-1", name: "Sample User", email: "sample@example.com", locale: "en" })),
    storedUser: vi.fn(() => ({ id: "user-1", name: "Stored User" })),
    updateMe: vi.fn(async (patch) => patch),
    listRooms: vi.fn(async () => [{ id: "room-1", name: "Launch" }]),
    getPreferences: vi.fn(async () => ({ defaultHomeType: "PERSONAL" })),
    updatePreferences: vi.fn(async () => null),
    getNotificationPreferences: vi.fn(async () => ({ agentEnabled: true })),
    updateNotificationPreferences: vi.fn(async () => null),
    getPrivacyConsents: vi.fn(async () => consents(false, false)),
    getGoogleConnection: vi.fn(async () => ({ connected: false })),
    connectGoogle: vi.fn(async () => ({ status: "ACTIVE" })),
    disconnectGoogle: vi.fn(async () => null),
    todayActivities: vi.fn(async () => []),
    getWidgetSettings: vi.fn(async () => ({ bubbles: [] })),
    listFolders: vi.fn(async () => ready({ folders: [] })),
    signOut: vi.fn(async () => {}),
    withdraw: vi.fn(async () => {}),
    navigate: vi.fn(),
    ...overrides,
  };
}

export function consents(localFolderEnabled: boolean, activityDetectionEnabled: boolean) {
  return { localFolderEnabled, activityDetectionEnabled, personalAgentLocalMemoryEnabled: false as const, widgetUsageLocalEventEnabled: false as const };
}

export function fakeOps(overrides: Partial<DesktopOperations> = {}, loops = fakeLoops()): DesktopOperations {
  const monitors = {
    monitors: [
      { id: "m1", isPrimary: true, name: "DP-1", position: { x: 0, y: 0 }, scaleFactor: 1, size: { width: 1920, height: 1080 } },
      { id: "m2", isPrimary: false, name: "", position: { x: 1920, y: 0 }, scaleFactor: 1, size: { width: 1280, height: 1024 } },
    ],
    preferredMonitorId: "m1",
  };
  return {
    inShell: () => true,
    activeRoomId: () => "room-1",
    listAppMonitors: vi.fn(async () => monitors),
    setPreferredAppMonitor: vi.fn(async (monitorId: string) => ({ ...monitors, preferredMonitorId: monitorId })),
    openWidgetWindow: vi.fn(async () => null),
    closeWidgetWindow: vi.fn(async () => null),
    watchAllManagedFolders: vi.fn(async () => true),
    listenWatchEvents: vi.fn(async () => () => {}),
    listFolders: vi.fn(async () => ready({ folders: [] })),
    selectFolder: vi.fn(async () => ready({ localFolderId: "f-new", name: "Docs", path: "/home/u/Docs" })),
    scanFolder: vi.fn(async () => ready({ changedCount: 3 })),
    watchFolder: vi.fn(async () => ready({ watching: true })),
    setFolderSync: vi.fn(async (scope) => ready({ syncEnabled: scope?.enabled, pendingEventCount: 4, updatedAt: "2026-03-02T10:00:00.000Z" })),
    folderProgress: vi.fn(async () => ready({ progressPercent: 50, pendingEventCount: 1, indexedFiles: 5, totalFiles: 10 })),
    removeFolder: vi.fn(async () => ready(null)),
    analysisStatus: vi.fn(async () => ready({ pendingCount: 1, failedCount: 0, retryableFailedCount: 0, syncedCount: 2 })),
    listBackups: vi.fn(async () => ready({ backups: [], latestBackupId: null })),
    checkIntegrity: vi.fn(async () => ready({ quickCheck: "ok", recoveryRequired: false })),
    backup: vi.fn(async () => ready({ backupId: "b-1", fileName: "teroa-1.sqlite" })),
    restore: vi.fn(async () => ready({ backupId: "b-1", requiresRestart: true })),
    updateWidgetSettings: vi.fn(async (input) => input),
    updatePrivacyConsents: vi.fn(async (patch) => ({ ...consents(false, false), ...patch })),
    todayActivities: vi.fn(async () => []),
    deleteActivity: vi.fn(async () => null),
    loops: () => loops,
    readDownloadManifest: vi.fn(async (address: string) => (address.includes("windows") ? { file: "/downloads/windows/Teroa-Windows-0.2.0.exe" } : null)),
    ...overrides,
  } as DesktopOperations;
}

export function mountSettings(hash: string, services: SettingsServices, ops: DesktopOperations) {
  window.history.replaceState(null, "", `/app/settings/${hash}`);
  return render(
    <I18nProvider>
      <SettingsPage services={services} ops={ops} />
    </I18nProvider>,
  );
}
