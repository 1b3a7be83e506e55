// The user's settings at the service: preferences, notification preferences, privacy consents and
// storage use. The consents travel as a list; the pages read them as named switches.
import { apiRequest } from "./api-client";
import { buildQuery } from "./query";
import { startRead, type StartReader } from "./start-reads";

export interface PrivacyConsents {
  activityDetectionEnabled: boolean;
  localFolderEnabled: boolean;
  personalAgentLocalMemoryEnabled: false;
  widgetUsageLocalEventEnabled: false;
}

type ConsentList = { items?: { consentType?: string; enabled?: boolean }[] } | null;

const CONSENTS_PATH = "/api/me/privacy-consents";
const CONSENT_TYPES = { activityDetectionEnabled: "ACTIVITY_CONTEXT", localFolderEnabled: "MANAGED_FOLDER" } as const;

export function toPrivacyConsents(list: ConsentList): PrivacyConsents {
  const enabled = (type: string) => Boolean(list?.items?.find((item) => item.consentType === type)?.enabled);
  return {
    activityDetectionEnabled: enabled(CONSENT_TYPES.activityDetectionEnabled),
    localFolderEnabled: enabled(CONSENT_TYPES.localFolderEnabled),
    personalAgentLocalMemoryEnabled: false,
    widgetUsageLocalEventEnabled: false,
  };
}

export const settingsApi = {
  getPreferences: () => apiRequest("/api/me/preferences"),
  updatePreferences: (patch: Record<string, unknown>) => apiRequest("/api/me/preferences", { method: "PATCH", body: patch }),
  getNotificationPreferences: () => apiRequest("/api/me/notification-preferences"),
  updateNotificationPreferences: (patch: Record<string, unknown>) =>
    apiRequest("/api/me/notification-preferences", { method: "PATCH", body: patch }),
  // `by`: a read at the document's start, which the other readers of the consents there share.
  async getPrivacyConsents(by?: StartReader): Promise<PrivacyConsents> {
    const read = () => apiRequest<ConsentList>(CONSENTS_PATH);
    return toPrivacyConsents(await (by ? startRead(by, CONSENTS_PATH, read) : read()));
  },
  // Sends only the consents given; with none given it only reads them again.
  async updatePrivacyConsents(patch: Partial<Pick<PrivacyConsents, "activityDetectionEnabled" | "localFolderEnabled">>): Promise<PrivacyConsents> {
    const items = (Object.keys(CONSENT_TYPES) as (keyof typeof CONSENT_TYPES)[])
      .filter((key) => typeof patch[key] === "boolean")
      .map((key) => ({ consentType: CONSENT_TYPES[key], enabled: patch[key] as boolean }));
    if (!items.length) return settingsApi.getPrivacyConsents();
    return toPrivacyConsents(await apiRequest<ConsentList>("/api/me/privacy-consents", { method: "PATCH", body: { items } }));
  },
  getStorageUsage: (roomId?: string) => apiRequest(`/api/storage/usage${buildQuery({ roomId })}`),
};
