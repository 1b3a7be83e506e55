// The preferences and notifications tabs: each change is shown at once and sends only its field;
// a failed save keeps what the user chose and says so.
import { useI18n } from "@/i18n/i18n-provider";
import { StatusSpot } from "@/desktop-settings/status-spot";
import type { TabProps } from "./tab-props";

export function PreferencesTab({ data, ready, services, update, say }: TabProps) {
  const { t } = useI18n();
  const preferences = data.preferences;
  const change = async (field: "defaultHomeType" | "defaultProjectRoomId", value: string | null) => {
    update((current) => ({ ...current, preferences: { ...current.preferences, [field]: value } }));
    try {
      await services.updatePreferences({ [field]: value });
      say({ text: t("settings.msg.preferencesSaved"), tone: "approved", at: `preference:${field}` });
    } catch {
      say({ text: t("settings.msg.preferencesSaveFailed"), tone: "warning", at: `preference:${field}` });
    }
  };
  return (
    <section class="settings-section" aria-labelledby="settings-preferences-title">
      <header class="settings-section-head">
        <h2 id="settings-preferences-title">{t("settings.nav.preferences")}</h2>
        <p>{t("settings.preferences.desc")}</p>
      </header>
      <div class="settings-form">
        <label class="settings-field">
          <span>{t("settings.preferences.defaultHome")}</span>
          <select
            class="settings-select"
            disabled={!ready}
            value={preferences.defaultHomeType === "PROJECT_ROOM" ? "PROJECT_ROOM" : "PERSONAL"}
            onChange={(event) => void change("defaultHomeType", (event.currentTarget as HTMLSelectElement).value)}
          >
            <option value="PERSONAL">{t("settings.preferences.homePersonal")}</option>
            <option value="PROJECT_ROOM">{t("settings.preferences.homeRoom")}</option>
          </select>
        </label>
        <StatusSpot at="preference:defaultHomeType" />
        <label class="settings-field">
          <span>{t("settings.preferences.defaultRoom")}</span>
          <select
            class="settings-select"
            disabled={!ready}
            value={typeof preferences.defaultProjectRoomId === "string" ? preferences.defaultProjectRoomId : ""}
            onChange={(event) => void change("defaultProjectRoomId", (event.currentTarget as HTMLSelectElement).value || null)}
          >
            <option value="">{t("settings.preferences.noRoom")}</option>
            {data.rooms.map((room) => (
              <option key={room.id} value={room.id}>
                {room.name?.trim() || room.id}
              </option>
            ))}
          </select>
        </label>
        <StatusSpot at="preference:defaultProjectRoomId" />
      </div>
    </section>
  );
}

export const NOTIFICATION_KEYS = ["agentEnabled", "capacityEnabled", "commentEnabled", "messageEnabled", "resourceVersionEnabled"] as const;

export function NotificationsTab({ data, ready, services, update, say }: TabProps) {
  const { t } = useI18n();
  const toggle = async (key: (typeof NOTIFICATION_KEYS)[number]) => {
    const value = data.notificationPreferences[key] !== true;
    update((current) => ({ ...current, notificationPreferences: { ...current.notificationPreferences, [key]: value } }));
    try {
      await services.updateNotificationPreferences({ [key]: value });
      say({ text: t("settings.msg.notificationsSaved"), tone: "approved", at: `notification:${key}` });
    } catch {
      say({ text: t("settings.msg.notificationsSaveFailed"), tone: "warning", at: `notification:${key}` });
    }
  };
  return (
    <section class="settings-section" aria-labelledby="settings-notifications-title">
      <header class="settings-section-head">
        <h2 id="settings-notifications-title">{t("settings.nav.notifications")}</h2>
        <p>{t("settings.notifications.desc")}</p>
      </header>
      <ul class="settings-list">
        {NOTIFICATION_KEYS.map((key) => {
          const label = t(`settings.notifications.${key}`);
          return (
            <li key={key} class="settings-row">
              <span class="settings-row-text">{label}</span>
              <button
                type="button"
                role="switch"
                class="settings-switch"
                aria-checked={data.notificationPreferences[key] === true}
                aria-label={label}
                disabled={!ready}
                onClick={() => void toggle(key)}
              >
                <span class="settings-switch-knob" aria-hidden="true" />
              </button>
              <StatusSpot at={`notification:${key}`} />
            </li>
          );
        })}
      </ul>
    </section>
  );
}
