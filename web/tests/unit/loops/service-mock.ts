// The service calls the loops make, as plain mock functions a test scripts per case.
import { vi } from "vitest";

export const service = {
  getSettings: vi.fn(),
  saveUsageSummary: vi.fn(),
  getContext: vi.fn(),
  updateContext: vi.fn(),
  getSummary: vi.fn(),
  reportCurrentApp: vi.fn(),
  getToday: vi.fn(),
  syncEvents: vi.fn(),
  submitAnalysis: vi.fn(),
  listPersonalPage: vi.fn(),
  removeResource: vi.fn(),
  listRooms: vi.fn(),
  getPrivacyConsents: vi.fn(),
  updatePrivacyConsents: vi.fn(),
  getMe: vi.fn(),
};

export function resetService(): void {
  for (const fn of Object.values(service)) fn.mockReset();
  service.getSettings.mockResolvedValue({ bubbles: [] });
  service.saveUsageSummary.mockImplementation(async (body: unknown) => ({ id: "summary", body }));
  service.getContext.mockResolvedValue({ selectedRoomId: null });
  service.updateContext.mockResolvedValue(null);
  service.getSummary.mockResolvedValue({ context: {}, bubbles: [] });
  service.reportCurrentApp.mockImplementation(async () => ({ id: `log-${service.reportCurrentApp.mock.calls.length}` }));
  service.getToday.mockResolvedValue([]);
  service.syncEvents.mockResolvedValue({ results: [] });
  service.submitAnalysis.mockResolvedValue({ id: "job" });
  service.listPersonalPage.mockResolvedValue({ items: [], hasNext: false });
  service.removeResource.mockResolvedValue(null);
  service.listRooms.mockResolvedValue({ items: [], hasNext: false });
  service.getPrivacyConsents.mockResolvedValue(consents(true, true));
  service.updatePrivacyConsents.mockImplementation(async (patch: { localFolderEnabled?: boolean }) => consents(false, patch.localFolderEnabled ?? false));
  service.getMe.mockResolvedValue({ id: "user-1" });
}

export function consents(activity: boolean, folder: boolean) {
  return { activityDetectionEnabled: activity, localFolderEnabled: folder, personalAgentLocalMemoryEnabled: false, widgetUsageLocalEventEnabled: false };
}

export const familiesMock = () => ({
  widgetApi: {
    getSettings: service.getSettings,
    saveUsageSummary: service.saveUsageSummary,
    getContext: service.getContext,
    updateContext: service.updateContext,
    getSummary: service.getSummary,
  },
  widgetContextApi: { updateContext: service.updateContext },
  activityApi: { reportCurrentApp: service.reportCurrentApp, getToday: service.getToday },
  managedFolderApi: { syncEvents: service.syncEvents },
  localFileAnalysisApi: { submit: service.submitAnalysis },
  resourcesApi: { listPersonalPage: service.listPersonalPage, remove: service.removeResource },
  projectRoomApi: { list: service.listRooms },
});

export const settingsMock = () => ({
  settingsApi: { getPrivacyConsents: service.getPrivacyConsents, updatePrivacyConsents: service.updatePrivacyConsents },
});

export const authMock = () => ({ authApi: { getMe: service.getMe } });
